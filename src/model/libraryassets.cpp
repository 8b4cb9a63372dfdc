/*
 * Provides two look-ups that the record model needs from elsewhere: the export file name of a
 * document and the description of an asset URL. The file name comes from a provider installed at
 * run time, the description from the reader of the context's workspace. Both give a defined result
 * when their source is absent.
 */
#include "model/libraryassets.h"
#include "foundation/qzhooks.h"
#include "model/appworkspace.h"
#include "model/managedobjectcontext.h"

#include <mutex>

namespace tavrel::model {

namespace {
// Guards the provider slot, which one thread may replace while another reads it.
std::mutex parserLock;
PromisedFileNameProvider &providerSlot()
{
    // A function-local static is built on first use, so installing a provider does not depend on
    // the order of static initialisation.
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
    // The provider is copied under the lock and called after its release, so a slow provider, or
    // one that installs another, does not block on this lock.
    PromisedFileNameProvider provider;
    {
        std::lock_guard guard(parserLock);
        provider = providerSlot();
    }
    if (!provider)
        tavrel::foundation::qzWarnHookMissing("promisedFileNameProvider");
    return provider ? provider(doc) : QStringLiteral("tavrel-export.pdf");
}

std::optional<AssetDescription> qzDescribeAssetUrl(const ManagedObjectContext *context,
                                                   const std::optional<QString> &assetUrl)
{
    if (!context || !assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    // The local shared pointer keeps the workspace alive while its reader is in use.
    const std::shared_ptr<AppWorkspace> workspace = context->workspace();
    const AssetUrlReader *reader = workspace ? workspace->assetUrls() : nullptr;
    return reader ? reader->describe(*assetUrl) : std::nullopt;
}

} // namespace tavrel::model
