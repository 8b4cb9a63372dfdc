#include "web/librarywebservers.h"

#include "web/qzwebserver.h"

#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"

namespace tavrel::web {

std::unique_ptr<tavrel::library::LibraryWebServer> startLibraryWebServer(const tavrel::library::SessionLink &library)
{
    // The server goes before the library lets go of its store (it is
    // stopped first thing when the library closes).
    const std::shared_ptr<tavrel::library::LibrarySession> session = library.session();
    auto find = [weak = std::weak_ptr(session)](const QString &uid, bool original) -> std::optional<QString> {
        const std::shared_ptr<tavrel::library::LibrarySession> open = weak.lock();
        const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = open ? open->storeContext() : nullptr;
        if (!moc || open->isClosing())
            return std::nullopt;
        const tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzGetRecord(moc.get(), uid);
        // A document in the trash is hidden from the scripting clients its
        // address was handed to, as from the list.
        if (!doc || doc->qzIsArchived())
            return std::nullopt;
        const QString asset = original ? doc->assetOriginal() : doc->asset();
        return asset.isEmpty() ? std::nullopt : std::optional(asset);
    };
    auto load = [assets = session ? std::weak_ptr(session->libraryAssets()) : std::weak_ptr<tavrel::storage::QzLibraryAssets>()](const QString &assetUrl) -> std::optional<QByteArray> {
        const std::shared_ptr<tavrel::storage::QzLibraryAssets> store = assets.lock();
        return store ? store->qzAssetDataForUrl(assetUrl) : std::nullopt;
    };
    return std::make_unique<QzWebServer>(std::move(find), std::move(load));
}

} // namespace tavrel::web
