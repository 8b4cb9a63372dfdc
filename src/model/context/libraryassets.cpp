/*
 * Gets a document's export file name from its library, and an asset URL's description from its
 * context's workspace.
 */
#include "model/context/libraryassets.h"
#include "model/records/documentschema.h"
#include "model/context/librarycontext.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

QString qzPromisedFileName(const DocumentSchema &doc)
{
    return qzPromisedFileName(doc, LibraryContext::of(doc.managedObjectContext()).get());
}

QString qzPromisedFileName(const DocumentSchema &doc, LibraryContext *library)
{
    // A missing library and a library without assets both lead to the fixed name.
    LibraryAssets *assets = library ? library->assets() : nullptr;
    return assets ? assets->promisedFileName(doc) : QStringLiteral("tavrel-export.pdf");
}

std::optional<AssetDescription> qzDescribeAssetUrl(const ManagedObjectContext *context,
                                                   const std::optional<QString> &assetUrl)
{
    if (!context || !assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    // Held until describe() returns, so the workspace stays alive while its reader is in use.
    const std::shared_ptr<AppWorkspace> workspace = context->workspace();
    const AssetUrlReader *reader = workspace ? workspace->assetUrls() : nullptr;
    return reader ? reader->describe(*assetUrl) : std::nullopt;
}

} // namespace tavrel::model
