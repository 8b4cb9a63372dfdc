#include "model/libraryassets.h"

#include <mutex>

namespace model {

namespace {
std::mutex parserLock;
AssetUrlParser &parserSlot()
{
    static AssetUrlParser parser;
    return parser;
}
} // namespace

void qzSetAssetUrlParser(AssetUrlParser parser)
{
    std::lock_guard guard(parserLock);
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
    return parser ? parser(*assetUrl) : std::nullopt;
}

} // namespace model
