/*
 * Supplies the files behind a copy or drag. Ahead of time, preparePromisedFiles queues one job per
 * document that places plain copies in the library's temporary folder. When a receiver wants a
 * file, writePromise reads the stored asset, falls back on such a copy and writes the destination
 * in one step. The two sides share no state in memory and meet only in the file on disk, so a
 * delivery works whether or not the job has run, as long as the asset itself can be read.
 */
#include "import/paste/pasteboardhelper.h"

#include "import/queue/importmodules.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "storage/assetinfo.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


namespace tavrel::import {

QString PasteboardHelper::fileNameForPromise(const PasteboardItem *item) const
{
    if (!item)
        return QStringLiteral("Untitled");
    // The name becomes a path below the receiver's folder: one name only.
    const QString name = QFileInfo(item->fileName).fileName();
    // fileName() has already cut any folders: "a/../b.pdf" becomes "b.pdf". A name ending in a
    // slash comes out empty, and "." and ".." would name folders, so these get the placeholder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Untitled");
    return name;
}

std::optional<QByteArray>
PasteboardHelper::readAssetData(const QString &assetUrl,
                                const tavrel::library::SessionLink &library) const
{
    const auto lib = library.session();
    // The shared pointer taken above keeps the session alive through the read; a session that has
    // begun closing is treated like an absent one.
    if (!lib || lib->isClosing())
        return std::nullopt;
    const auto assets = lib->libraryAssets();
    if (!assets || !assets->storage())
        return std::nullopt;
    // A verified read: the bytes must match the checksum in the URL.
    auto bytes = assets->qzAssetDataForUrl(assetUrl);
    // Empty bytes count as no data, so that writePromise goes on to the prepared copy instead of
    // delivering a file of zero length.
    if (bytes && bytes->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("readAssetData: No data found for ") + assetUrl);
        return std::nullopt;
    }
    return bytes;
}

PromiseResult PasteboardHelper::writePromise(const PasteboardItem *item, const QString &destination,
                                             const tavrel::library::SessionLink &library) const
{
    if (!item) {
        QZ_LOG_WARNING(QStringLiteral("writePromiseTo: No userInfo found"));
        return {-1, QStringLiteral("No pasteboard item data")};
    }
    std::optional<QByteArray> bytes;
    QString from;
    if (item->assetUrl) {
        bytes = readAssetData(*item->assetUrl, library);
        from = QStringLiteral(" from asset data");
    }
    // Reached with no bytes when the item has no asset URL or its read gave nothing. A prepared
    // copy that exists but cannot be opened ends as -3; -2 is kept for the case where neither
    // source is there.
    if (!bytes && item->tmpFilePath && QFileInfo(*item->tmpFilePath).isFile()) {
        QFile cached(*item->tmpFilePath);
        if (!cached.open(QIODevice::ReadOnly)) {
            QZ_LOG_WARNING(QStringLiteral("writePromiseTo: Failed to write ") + item->fileName + QStringLiteral(": ")
                           + cached.errorString());
            return {-3, cached.errorString()};
        }
        bytes = cached.readAll();
        // The wording matters beyond the log line: the success message further down picks "copied"
        // or "wrote" by this ending.
        from = QStringLiteral(" from cached file");
    }
    if (!bytes) {
        QZ_LOG_WARNING(QStringLiteral("writePromiseTo: No data source available for ") + item->fileName);
        return {-2, QStringLiteral("No data source available")};
    }
    // The receiver's old file stays until the new one is complete.
    QSaveFile file(destination);
    // The order counts: commit runs only after a full write and is what replaces the destination.
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        // Read before cancelWriting, which can set an error of its own and hide the real cause.
        const QString error = file.errorString();
        file.cancelWriting();
        QZ_LOG_WARNING(QStringLiteral("writePromiseTo: Failed to write ") + item->fileName + QStringLiteral(": ")
                       + error);
        return {-3, error};
    }
    // The stored files are read-only; the receiver's copy is its own.
    QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QZ_LOG_INFO((from.endsWith(QLatin1String("cached file")) ? QStringLiteral("writePromiseTo: Successfully copied ")
                                                              : QStringLiteral("writePromiseTo: Successfully wrote "))
                + item->fileName + from);
    return {};
}

namespace {

// The asset's verified bytes as a plain file in the library's temporary
// folder, unless one lies there already. Written whole or not at all: a
// half-written copy would later be handed out as the document.
void placePlainCopy(tavrel::storage::QzLibraryAssets &assets, const std::optional<QString> &assetUrl,
                    const std::optional<QString> &path)
{
    // The cheap checks come first, so dragging the same document again does not read its asset a
    // second time.
    if (!assetUrl || !path || QFileInfo(*path).isFile())
        return;
    const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
    // The folder has to exist before the file is opened, because QSaveFile puts its temporary file
    // beside the target.
    if (!info || !assets.createTmpAssetFolder(info->clientId, info->index))
        return;
    const auto bytes = assets.qzAssetDataForUrl(*assetUrl);
    if (!bytes)
        return;
    QSaveFile file(*path);
    // A failure is only logged. Uncommitted data is discarded with the QSaveFile, so the path
    // stays free and a later call tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        QZ_LOG_WARNING(QStringLiteral("#paste Could not place the plain copy ") + *path);
}

} // namespace

void PasteboardHelper::preparePromisedFiles(const std::vector<tavrel::model::DocumentSchema *> &documents,
                                            const tavrel::library::SessionLink &link)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    if (!library)
        return;
    ImportModules *modules = ImportModules::of(*library);
    if (!modules)
        return;
    for (tavrel::model::DocumentSchema *doc : documents) {
        // The record is read here, on the caller's thread; the job receives only the uid and two
        // flags, never the pointer.
        const QString uid = doc->uid();
        if (uid.isEmpty())
            continue;
        const bool hasAsset = !doc->asset().isEmpty();
        const bool hasOriginal = !doc->assetOriginal().isEmpty();
        if (!hasAsset && !hasOriginal)
            continue;
        // Held weakly so that a waiting job does not keep a closed library alive; the job checks
        // again when its turn comes.
        std::weak_ptr<tavrel::library::LibrarySession> weak = library;
        modules->importModule().importQueue().addOperation([weak, uid, hasAsset, hasOriginal] {
            const auto lib = weak.lock();
            if (!lib || lib->isClosing())
                return;
            const auto moc = lib->storeContext();
            const auto assets = lib->libraryAssets();
            if (!moc || !assets)
                return;
            std::optional<QString> asset;
            std::optional<QString> original;
            std::optional<QString> assetCopy;
            std::optional<QString> originalCopy;
            // The job looks the record up afresh in a private context of its own. performAndWait
            // returns only when the block is done, so the strings it fills by reference are
            // complete for the calls below.
            const auto child = moc->qzNewPrivateContext();
            child->performAndWait([&] {
                auto *record = tavrel::model::DocumentSchema::qzGetRecord(child.get(), uid);
                // A record gone since the job was queued leaves all four optionals empty, and both
                // placePlainCopy calls then return at once.
                if (!record)
                    return;
                const tavrel::storage::QzDocumentRecord adapter(*record);
                if (hasAsset) {
                    asset = record->asset();
                    assetCopy = tavrel::storage::QzDocumentAssets::qzAssetPromisedFileUrl(*assets, adapter);
                }
                if (hasOriginal) {
                    original = record->assetOriginal();
                    originalCopy = tavrel::storage::QzDocumentAssets::qzAssetOriginalPromisedFileUrl(*assets, adapter);
                }
            });
            // File work happens outside the context's block and uses only the copied strings.
            placePlainCopy(*assets, asset, assetCopy);
            placePlainCopy(*assets, original, originalCopy);
        });
    }
}

} // namespace tavrel::import
