/*
 * Lets a document reach the files that its two asset URLs name. Reads go through qzAssetToData,
 * which asks the library's cache first, then turns the URL into a numbered path in the storage,
 * reads that file and checks the bytes against the checksum carried in the URL. The copy functions
 * pass those bytes to an atomic write, and the temporary-file functions wrap the copies in a
 * folder chosen by client id and index. Storage exceptions met while reading or copying are caught
 * here and come back as nothing or false.
 */
#include "storage/qzdocumentassets.h"
#include "storage/storagecontract.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "storage/assetinfo.h"
#include "storage/qzfileio.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel::storage {

namespace {

QzLibraryAssets *present(QzLibraryAssets *library)
{
    if (!library)
        QZ_LOG_WARNING(QStringLiteral("#lib nil currentLibrary"));
    return library;
}

// An absent URL passes, which is how a caller clears the attribute. An empty text does not pass,
// since it lacks the prefix; the setters then leave the stored value as it was.
bool setChecked(const std::optional<QString> &url, const char *warning)
{
    if (!url || url->startsWith(QLatin1String("asset:")))
        return true;
    QZ_LOG_WARNING(QLatin1String(warning) + *url);
    return false;
}

// Keeps only the last path component, so that a torso with folders in it does not place the copy
// in a subfolder nobody created: "Invoices/March" gives "March".
QString stemOf(const QzAssetRecord &doc)
{
    const QString torso = doc.promisedFileNameTorso();
    const QString last = QFileInfo(torso).fileName();
    return last.isEmpty() ? torso : last;
}

bool writeCopy(const std::optional<QByteArray> &bytes, const QString &fileUrl, const char *warning)
{
    // Without bytes nothing is opened, so a file already at the target keeps its content.
    if (!bytes)
        return false;
    try {
        qzAtomicWriteFile(fileUrl, *bytes);
        return true;
    } catch (const QzStorageException &e) {
        QZ_LOG_WARNING(QLatin1String(warning) + e.description());
        return false;
    }
}

// Finds or makes the plain copy of an asset. The copy callback runs only when no file of that name
// exists yet, and an existing one is returned without reading the asset again. The folder depends
// on client id and index, so an asset stored under another index gets a folder of its own.
std::optional<QString> temporaryCopy(QzLibraryAssets &library, const std::optional<QString> &assetUrl,
                                     const QString &fileName, const std::function<bool(const QString &)> &copy)
{
    const auto info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const auto folder = library.createTmpAssetFolder(info->clientId, info->index);
    if (!folder)
        return std::nullopt;
    const QString file = QDir(*folder).filePath(fileName);
    if (qzIsExistingFile(file) || copy(file))
        return file;
    // Handing out a name without a file would make the caller open or drag
    // nothing and report success.
    return std::nullopt;
}

// Builds the same path as temporaryCopy but through tmpAssetFolderUrl, which creates nothing. Both
// must be given the same file name, or the promised path and the later copy drift apart.
std::optional<QString> promisedUrl(QzLibraryAssets &library, const std::optional<QString> &assetUrl, const QString &fileName)
{
    const auto info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const auto folder = library.tmpAssetFolderUrl(info->clientId, info->index);
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(fileName);
}

} // namespace

void QzDocumentAssets::setQzAsset(QzAssetRecord &doc, const std::optional<QString> &url)
{
    if (setChecked(url, "Invalid qzAsset URL: "))
        doc.storeAsset(url);
}

void QzDocumentAssets::setQzAssetOriginal(QzAssetRecord &doc, const std::optional<QString> &url)
{
    if (setChecked(url, "Invalid qzAssetOriginal URL: "))
        doc.storeAssetOriginal(url);
}

// Here doc may be null, as it serves only the download check and the loading state; the wrappers
// below dereference theirs and need a real one. Bytes read from the storage are returned without
// being added to the cache.
std::optional<QByteArray> QzDocumentAssets::qzAssetToData(QzLibraryAssets *libraryAssets,
                                                          const std::shared_ptr<QzAssetRecord> &doc,
                                                          const std::optional<QString> &asset, bool lazy)
{
    if (!asset || asset->isEmpty())
        return std::nullopt;
    QzLibraryAssets *const library = present(libraryAssets);
    if (!library)
        return std::nullopt;
    // The key is the whole URL text, checksum included. A hit skips the storage, the checksum test
    // and the loading state.
    if (auto cached = library->assetCache().data(*asset))
        return cached;
    const auto info = assetInfoFromAssetUrl(asset);
    if (!info) {
        QZ_LOG_USER_WARNING(QStringLiteral("Invalid asset info for asset: ") + *asset);
        return std::nullopt;
    }
    const auto storage = library->storage();
    // Stays empty when the id and index give no valid path, so that this case and a missing
    // storage share the one error report further down.
    std::optional<QStringList> path;
    if (storage) {
        try {
            path = storage->numberedPath(QString(contract::assetsFolder), info->clientId, info->index);
        } catch (const QzStorageException &) {
            // A client id or index that names no stored file.
        }
    }
    // A true result means the file is not here yet: the call ends with nothing and without an
    // error message. If the check throws, the ordinary read below still gets its try.
    if (lazy && storage && path) {
        try {
            if (QzAssetLoading::checkAndStartICloudDownload(doc, storage->fileUrl(*path), *asset))
                return std::nullopt;
        } catch (const QzStorageException &) {
        }
    }
    if (!storage || !path) {
        QZ_LOG_USER_WARNING_HELP(QStringLiteral("Error reading asset data for asset: ") + *asset, "errnotfound");
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    try {
        bytes = storage->read(*path, false, true);
    } catch (const std::exception &e) {
        QZ_LOG_USER_WARNING_HELP(QStringLiteral("Error reading data for asset: ") + *asset + QStringLiteral(", error: ")
                                     + QString::fromUtf8(e.what()) + QLatin1Char('.'),
                                 "errnotfound");
        return std::nullopt;
    }
    if (!bytes) {
        QZ_LOG_USER_WARNING_HELP(QStringLiteral("Error reading asset data for asset: ") + *asset, "errnotfound");
        return std::nullopt;
    }
    // The storage finds a file by client id and index alone, so this test is what ties the bytes
    // to the URL that was asked for.
    if (!verifyAssetChecksum(*bytes, info->checksum)) {
        QZ_LOG_USER_WARNING_HELP(QStringLiteral("Checksum mismatch for asset: ") + *asset, "errchecksum");
        return std::nullopt;
    }
    // Reached only with verified bytes. An asset that has no loading entry is left alone, so plain
    // reads do not create state for it.
    if (doc && QzAssetLoading::hasEntry(*asset))
        QzAssetLoading::setStateOf(*doc, QzAssetLoadingState::idle);
    return bytes;
}

std::optional<QByteArray> QzDocumentAssets::qzAssetData(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc)
{
    return qzAssetToData(library, doc, doc->asset(), false);
}

// Nothing as a result may mean that a download was started, not that the asset is lost;
// qzAssetData never starts one.
std::optional<QByteArray> QzDocumentAssets::qzAssetDataLazy(QzLibraryAssets *library,
                                                            const std::shared_ptr<QzAssetRecord> &doc)
{
    return qzAssetToData(library, doc, doc->asset(), true);
}

bool QzDocumentAssets::qzAssetCopyTo(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc,
                                     const QString &fileUrl)
{
    return writeCopy(qzAssetData(library, doc), fileUrl, "copyFile Error copying file (copyFile): ");
}

bool QzDocumentAssets::qzAssetOriginalCopyTo(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc,
                                             const QString &fileUrl)
{
    return writeCopy(qzAssetToData(library, doc, doc->assetOriginal(), false), fileUrl,
                     "copyOriginalFile Error copying file (copyOriginalFile): ");
}

QString QzDocumentAssets::qzPdfAssetFileName(const std::optional<QString> &name)
{
    const QString fileName = name.value_or(QStringLiteral("unnamed"));
    return fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".pdf");
}

void QzDocumentAssets::qzSetAsset(QzLibraryAssets *libraryAssets, QzAssetRecord &doc, const QByteArray &data, const std::optional<QString> &name,
                                  const std::optional<QString> &type)
{
    const QString fileName = qzPdfAssetFileName(name);
    QzLibraryAssets *const library = present(libraryAssets);
    if (!library)
        return;
    // The current URL goes along so that unchanged bytes keep it instead of using up a new index.
    // When storing fails, the document keeps its former asset.
    if (const auto url = library->qzAssetStoreInLibrary(data, fileName, type, doc.asset()))
        setQzAsset(doc, url);
}

// There are two fallbacks: a URL that does not parse gives "bin" here, while a type without a
// known extension gives nothing, which the callers below also turn into "bin".
std::optional<QString> QzDocumentAssets::qzAssetOriginalFileExtension(const QzAssetRecord &doc)
{
    const auto info = assetInfoFromAssetUrl(doc.assetOriginal());
    if (!info)
        return QStringLiteral("bin");
    return qzExtensionForMime(info->type);
}

std::optional<QString> QzDocumentAssets::qzAssetTemporaryFileUrl(QzLibraryAssets &library,
                                                                 const std::shared_ptr<QzAssetRecord> &doc)
{
    // Uses the blocking read, not the lazy one, because the caller needs a finished file when this
    // returns.
    return temporaryCopy(library, doc->asset(), stemOf(*doc) + QStringLiteral(".pdf"),
                         [&](const QString &file) { return qzAssetCopyTo(&library, doc, file); });
}

std::optional<QString> QzDocumentAssets::qzAssetOriginalTemporaryFileUrl(QzLibraryAssets &library,
                                                                         const std::shared_ptr<QzAssetRecord> &doc)
{
    const QString name = stemOf(*doc) + QLatin1Char('.') + qzAssetOriginalFileExtension(*doc).value_or(QStringLiteral("bin"));
    return temporaryCopy(library, doc->assetOriginal(), name,
                         [&](const QString &file) { return qzAssetOriginalCopyTo(&library, doc, file); });
}

std::optional<QString> QzDocumentAssets::qzAssetPromisedFileUrl(QzLibraryAssets &library, const QzAssetRecord &doc)
{
    return promisedUrl(library, doc.asset(), stemOf(doc) + QStringLiteral(".pdf"));
}

std::optional<QString> QzDocumentAssets::qzAssetOriginalPromisedFileUrl(QzLibraryAssets &library, const QzAssetRecord &doc)
{
    return promisedUrl(library, doc.assetOriginal(),
                       stemOf(doc) + QLatin1Char('.') + qzAssetOriginalFileExtension(doc).value_or(QStringLiteral("bin")));
}

// Computes the path without checking that a file is there. The URL is parsed before the library is
// looked at, so a malformed URL returns quietly even when the library is null.
std::optional<QString> assetFileUrl(QzLibraryAssets *libraryAssets, const std::optional<QString> &assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    const auto info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    QzLibraryAssets *const library = present(libraryAssets);
    const auto storage = library ? library->storage() : nullptr;
    if (!storage)
        return std::nullopt;
    try {
        return storage->fileUrl(storage->numberedPath(QString(contract::assetsFolder), info->clientId, info->index));
    } catch (const QzStorageException &) {
        return std::nullopt;
    }
}

} // namespace tavrel::storage
