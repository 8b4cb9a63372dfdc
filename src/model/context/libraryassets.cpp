#include "model/context/libraryassets.h"
#include "foundation/qzhooks.h"

#include <mutex>

namespace tavrel::model {

namespace {
std::mutex parserLock;
AssetUrlParser &parserSlot()
{
    static AssetUrlParser parser;
    return parser;
}
PromisedFileNameProvider &providerSlot()
{
    static PromisedFileNameProvider provider;
    return provider;
}
} // namespace

void qzSetPromisedFileNameProvider(PromisedFileNameProvider provider)
{
    std::lock_guard guard(parserLock);
    tavrel::foundation::qzNoteHookInstalled("promisedFileNameProvider", provider != nullptr);
    providerSlot() = std::move(provider);
}

QString qzPromisedFileName(const DocumentSchema &doc)
{
    PromisedFileNameProvider provider;
    {
        std::lock_guard guard(parserLock);
        provider = providerSlot();
    }
    if (!provider)
        tavrel::foundation::qzWarnHookMissing("promisedFileNameProvider");
    return provider ? provider(doc) : QStringLiteral("tavrel-export.pdf");
}

void qzSetAssetUrlParser(AssetUrlParser parser)
{
    std::lock_guard guard(parserLock);
    tavrel::foundation::qzNoteHookInstalled("assetUrlParser", parser != nullptr);
    parserSlot() = std::move(parser);
}

std::optional<AssetDescription> qzDescribeAssetUrl(const std::optional<QString> &assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    AssetUrlParser parser;
    {
        std::lock_guard guard(parserLock);
        parser = parserSlot();
    }
    if (!parser)
        tavrel::foundation::qzWarnHookMissing("assetUrlParser");
    return parser ? parser(*assetUrl) : std::nullopt;
}

} // namespace tavrel::model
