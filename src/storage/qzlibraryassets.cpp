/*
 * Stores asset bytes as numbered files in a library and keeps plain copies of them in private
 * temporary folders. A store takes an index from the index source, builds the URL from client id,
 * index and content, and puts the file under that number, by way of a staging folder when one can
 * be used. Reads go from the URL back to the number and verify the checksum. The storage, the
 * index source and the two cached folder paths are shared between threads under m_lock, which is
 * held just long enough to copy or set them, not during file work.
 */
#include "storage/qzlibraryassets.h"
#include "storage/storagecontract.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"
#include "storage/qzfileio.h"
#include "storage/qzstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

#include <utility>

namespace tavrel::storage {

namespace {

// Plain copies of sealed documents: nobody but the user may list or read them.
void ensurePrivateFolder(const QString &path)
{
    // The mode is set after this call because an existing folder passes through it unchanged; one
    // made earlier with wider rights is narrowed as well. Only the last folder of the path is
    // narrowed, so callers go through the levels from the top down.
    qzEnsureFolder(path);
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
}

} // namespace

QString qzLocationUrlText(const QUrl &libraryUrl)
{
    QString url = libraryUrl.toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// Names the temporary and staging folders of one library at one place. The same workspace at two
// paths gets two names, so their copies do not mix. Changing how this text is built would leave
// existing folders behind under their old names.
QString qzLocationHash(const QString &workspaceId, const QUrl &libraryUrl)
{
    return workspaceId + QLatin1Char('.')
           + tavrel::foundation::qzBase32String(qzSha256(qzLocationUrlText(libraryUrl).toUtf8()));
}

// Without a path there is neither a staging nor a temporary folder; storing then writes straight
// into the storage.
QzLibraryAssets::QzLibraryAssets(std::optional<QString> libraryPath) : m_libraryPath(std::move(libraryPath)) {}

QzLibraryAssets::~QzLibraryAssets() = default;

void QzLibraryAssets::setStorage(std::shared_ptr<QzStorage> storage)
{
    std::lock_guard guard(m_lock);
    m_storage = std::move(storage);
}

// Hands out a shared pointer, so an operation that fetched the storage once keeps it alive even if
// setStorage replaces it meanwhile.
std::shared_ptr<QzStorage> QzLibraryAssets::storage() const
{
    std::lock_guard guard(m_lock);
    return m_storage;
}

void QzLibraryAssets::setIndexSource(std::shared_ptr<QzAssetIndexSource> source)
{
    std::lock_guard guard(m_lock);
    m_indexSource = std::move(source);
}

std::shared_ptr<QzAssetIndexSource> QzLibraryAssets::indexSource() const
{
    std::lock_guard guard(m_lock);
    return m_indexSource;
}

// Returns the URL under which the bytes are stored, or nothing when they are not. The willWrite
// callback hears each URL before its file is written, and may hear several when numbers turn out
// to be taken; the returned URL is the one that counts.
std::optional<QString> QzLibraryAssets::qzAssetStoreInLibrary(const QByteArray &data, const std::optional<QString> &name,
                                                              const std::optional<QString> &type,
                                                              const std::optional<QString> &currentAssetUrl,
                                                              const std::function<void(const QString &)> &willWrite)
{
    const auto source = indexSource();
    if (!source) {
        QZ_LOG_WARNING(QStringLiteral("Error storing"));
        return std::nullopt;
    }
    const AssetContent content(data, name, type);
    if (currentAssetUrl) {
        const auto current = assetInfoFromAssetUrl(currentAssetUrl);
        // Equal bytes keep the current URL even if name or type differ. No index is used and
        // willWrite is not called.
        if (current && current->checksum == content.checksum)
            return currentAssetUrl;
    }
    // Without a storage the asset would live only in memory and its URL would
    // travel to other computers naming a file that never existed.
    const auto store = storage();
    if (!store) {
        QZ_LOG_WARNING(QStringLiteral("Error storing asset ") + qzStorageErrorName(QzStorageError::storageNotAvailable));
        return std::nullopt;
    }
    // Through the staging folder when there is one: even a file that stays
    // never shows the folder a half-written temporary of itself. Callers
    // read a store back themselves.
    if (stagingFolder()) {
        // If staging fails, the store fails; there is no second try by direct writing.
        const auto staged = stage(data, content, false);
        if (!staged)
            return std::nullopt;
        const auto url = qzAssetPlaceStaged(*staged, willWrite);
        // A staged file that found no place would otherwise stay in the staging folder, since
        // nothing else holds its path.
        if (!url)
            discardStaged(*staged);
        return url;
    }
    return storeUnderNextIndex(content, data, willWrite,
                               [&](QzStorage &store, const QStringList &path) { store.create(path, data); });
}

// Shared by direct and staged stores, which differ only in put. The contract for put is that it
// throws fileExists when the number is occupied and never replaces a file; the loop relies on that
// to move on. A reserved index is tried first, and a negative one means none was reserved.
std::optional<QString> QzLibraryAssets::storeUnderNextIndex(const AssetContent &content, const QByteArray &data,
                                                            const std::function<void(const QString &)> &willWrite,
                                                            const std::function<void(QzStorage &, const QStringList &)> &put,
                                                            qint64 reserved)
{
    const auto source = indexSource();
    const auto store = storage();
    if (!source || !store) {
        QZ_LOG_WARNING(QStringLiteral("Error storing asset ") + qzStorageErrorName(QzStorageError::storageNotAvailable));
        return std::nullopt;
    }
    const QString clientId = source->localClientId();
    // A file under the index may already be there, named by a transaction
    // written before the counter reached the disk: it is never replaced, the
    // next index is taken instead. Each pass uses up one index and there are
    // only so many files, so this ends.
    for (;;) {
        const bool taken = reserved < 0;
        // With 7 reserved and its file already there, the first pass uses 7 and sets reserved to
        // -1; the second pass takes a fresh index, say 12, from the source.
        const qint64 index = taken ? source->takeNextAssetIndex() : std::exchange(reserved, -1);
        const QString url = makeAssetUrl(clientId, index, content);
        // Comes before the write so that the caller can note the URL before a file exists under
        // it. A reserved index is skipped because qzAssetReserveIndex has already announced it.
        if (willWrite && taken)
            willWrite(url);
        try {
            put(*store, store->numberedPath(QString(contract::assetsFolder), clientId, index));
        } catch (const QzStorageException &e) {
            if (e.error() == QzStorageError::fileExists) {
                QZ_LOG_WARNING(QStringLiteral("#assets Index %1 is taken by a stored file, using the next").arg(index));
                continue;
            }
            // Any error other than an occupied number would likely meet the next index too, so the
            // loop ends here. The index just taken is not given back.
            QZ_LOG_WARNING(QStringLiteral("Error storing asset ") + e.description());
            return std::nullopt;
        } catch (const std::exception &e) {
            QZ_LOG_WARNING(QStringLiteral("Error storing asset ") + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
        // Only after put has succeeded, so that a failed write does not leave bytes in the cache
        // under a URL without a file.
        m_cache.insert(url, data);
        return url;
    }
}

// A caller that already knows the checksum can pass it and spare the hashing. It is then compared
// with the bytes only if readBack is set.
std::optional<QzStagedAsset> QzLibraryAssets::qzAssetStage(const QByteArray &data, const std::optional<QString> &name,
                                                            const std::optional<QString> &type, bool readBack,
                                                            const std::optional<QString> &checksum)
{
    if (!checksum)
        return stage(data, AssetContent(data, name, type), readBack);
    AssetContent content;
    content.size = data.size();
    content.type = type.value_or(qzDefaultMimeType);
    content.name = name.value_or(QString());
    content.checksum = *checksum;
    return stage(data, content, readBack);
}

std::optional<QzStagedAsset> QzLibraryAssets::stage(const QByteArray &data, const AssetContent &content, bool readBack)
{
    const auto folder = stagingFolder();
    const auto store = storage();
    if (!folder || !store)
        return std::nullopt;
    // The bytes stay in memory beside the file because placing the asset later puts them into the
    // cache.
    QzStagedAsset staged{QString(), content, data};
    try {
        staged.file = store->stage(*folder, data);
    } catch (const std::exception &e) {
        QZ_LOG_WARNING(QStringLiteral("#assets Error staging asset ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (!readBack)
        return staged;
    // Read back as a stored file is, so that what moves in is known whole.
    bool whole = false;
    // A file that cannot be read or opened counts the same as one with a wrong checksum: it is
    // removed and the caller gets nothing.
    try {
        whole = verifyAssetChecksum(store->openStored(qzReadWholeFile(staged.file)), staged.content.checksum);
    } catch (const std::exception &) {
        whole = false;
    }
    if (!whole) {
        QZ_LOG_WARNING(QStringLiteral("#assets A staged asset did not read back whole"));
        discardStaged(staged);
        return std::nullopt;
    }
    return staged;
}

// Fixes the number, and so the URL, before the file moves in. On false the staged asset is
// unchanged and can still be placed under an index taken at that time.
bool QzLibraryAssets::qzAssetReserveIndex(QzStagedAsset &staged, const std::function<void(const QString &)> &willWrite)
{
    const auto source = indexSource();
    if (!source)
        return false;
    const qint64 index = source->takeNextAssetIndex();
    if (index < 0)
        return false;
    if (willWrite)
        willWrite(makeAssetUrl(source->localClientId(), index, staged.content));
    // Set after the callback: if willWrite throws, no reservation is recorded and placing will
    // announce a fresh URL.
    staged.index = index;
    return true;
}

// Moves the staged file in as it is, already in its stored form. If the reserved number is
// occupied, the asset lands under another one, so callers must use the returned URL and not the
// one announced at reservation. On failure the staged file is not removed here; that is left to
// the caller through discardStaged.
std::optional<QString> QzLibraryAssets::qzAssetPlaceStaged(const QzStagedAsset &staged,
                                                           const std::function<void(const QString &)> &willWrite)
{
    return storeUnderNextIndex(
        staged.content, staged.data, willWrite,
        [&](QzStorage &store, const QStringList &path) { store.moveInRaw(path, staged.file); }, staged.index);
}

void QzLibraryAssets::discardStaged(const QzStagedAsset &staged)
{
    // A file that is already gone is no error, so a second call does nothing.
    if (!staged.file.isEmpty() && QFileInfo::exists(staged.file) && !QFile::remove(staged.file))
        QZ_LOG_WARNING(QStringLiteral("#assets A staged file could not be removed"));
}

// Whether anything still refers to the asset is not checked here; the caller must know that. True
// means the file was removed.
bool QzLibraryAssets::discardUnreferencedAsset(const QString &assetUrl)
{
    const auto info = assetInfoFromAssetUrl(assetUrl);
    const auto source = indexSource();
    const auto store = storage();
    // Only files numbered by this client are candidates; those of other client ids are left in
    // place.
    if (!info || !source || !store || info->clientId != source->localClientId())
        return false;
    const auto bytes = qzAssetDataForUrl(assetUrl);
    // Bytes that cannot be had, or whose checksum differs from the one in the URL, leave the file
    // where it is.
    if (!bytes || AssetContent(*bytes, info->name, info->type).checksum != info->checksum)
        return false;
    try {
        const QString path = store->fileUrl(store->numberedPath(QString(contract::assetsFolder), info->clientId, info->index));
        return QFile::remove(path);
    } catch (const std::exception &) {
        return false;
    }
}

// The counterpart of QzDocumentAssets::qzAssetToData without a document: no download check, no
// loading state, and warnings that go to the log only.
std::optional<QByteArray> QzLibraryAssets::qzAssetDataForUrl(const QString &assetUrl)
{
    if (auto cached = m_cache.data(assetUrl))
        return cached;
    const auto info = assetInfoFromAssetUrl(assetUrl);
    if (!info) {
        QZ_LOG_WARNING(QStringLiteral("qzAssetDataForUrl: Invalid asset URL: ") + assetUrl);
        return std::nullopt;
    }
    const auto store = storage();
    std::optional<QByteArray> bytes;
    if (store) {
        try {
            bytes = store->read(store->numberedPath(QString(contract::assetsFolder), info->clientId, info->index), false, true);
        } catch (const std::exception &) {
            // Every exception ends as missing bytes, so a failed read and a missing storage give
            // the same single warning.
            bytes.reset();
        }
    }
    if (!bytes) {
        QZ_LOG_WARNING(QStringLiteral("qzAssetDataForUrl: Error reading asset data for: ") + assetUrl);
        return std::nullopt;
    }
    if (!verifyAssetChecksum(*bytes, info->checksum)) {
        QZ_LOG_WARNING(QStringLiteral("qzAssetDataForUrl: Checksum mismatch for: ") + assetUrl);
        return std::nullopt;
    }
    return bytes;
}

QString QzLibraryAssets::syncTmpFolderUrl()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("tmp"));
}

// Lies inside the temporary folder, so removeAllTemporaryCopies takes it away too, with any staged
// file not yet placed.
QString QzLibraryAssets::syncStagingFolderUrl()
{
    return QDir(syncTmpFolderUrl()).filePath(QStringLiteral("staging"));
}

std::optional<QString> QzLibraryAssets::stagingFolder()
{
    // The outer optional tells whether the question was settled, the inner one holds the answer:
    // outer empty means not yet looked at, inner empty means looked at and not usable. A missing
    // source or path and a failed creation are not recorded, so a later call tries again.
    std::optional<std::optional<QString>> cached;
    {
        std::lock_guard guard(m_lock);
        cached = m_cachedStagingFolder;
    }
    if (!cached) {
        const auto source = indexSource();
        if (!source || !m_libraryPath)
            return std::nullopt;
        const QString folder = QDir(syncStagingFolderUrl())
                                   .filePath(qzLocationHash(source->workspaceId(),
                                                            QUrl::fromLocalFile(QFileInfo(*m_libraryPath).absoluteFilePath())));
        try {
            ensurePrivateFolder(syncTmpFolderUrl());
            ensurePrivateFolder(syncStagingFolderUrl());
            ensurePrivateFolder(folder);
        } catch (const QzStorageException &e) {
            QZ_LOG_WARNING(QStringLiteral("#assets No staging folder: ") + e.description());
            return std::nullopt;
        }
        // Staged files reach the library by a rename or a hard link, and neither works across file
        // systems. On another one the answer is kept as "none" and stores write directly.
        cached = qzOnSameFileSystem(folder, *m_libraryPath) ? std::optional<QString>(folder) : std::nullopt;
        if (!*cached)
            QZ_LOG_INFO(QStringLiteral("#assets The library lies on another file system than its staging folder"));
        // The lock was free during the file work, so two threads may both get here; for the same
        // source and path they store the same answer.
        std::lock_guard guard(m_lock);
        m_cachedStagingFolder = cached;
        return *cached;
    }
    // The temporary folders go at a start and at the end of a run; made
    // again, privately, should another run have taken them meanwhile.
    if (*cached && !QFileInfo(**cached).isDir()) {
        try {
            ensurePrivateFolder(syncTmpFolderUrl());
            ensurePrivateFolder(syncStagingFolderUrl());
            ensurePrivateFolder(**cached);
        } catch (const QzStorageException &) {
            // The cached path is kept, so the next call tries again to make the folder.
            return std::nullopt;
        }
    }
    return *cached;
}

std::optional<QString> QzLibraryAssets::computeTmpFolderUrl() const
{
    const auto source = indexSource();
    if (!source || !m_libraryPath)
        return std::nullopt;
    // Made absolute first, so that a relative and an absolute spelling of the library path hash
    // alike.
    return QDir(syncTmpFolderUrl()).filePath(qzLocationHash(source->workspaceId(), QUrl::fromLocalFile(QFileInfo(*m_libraryPath).absoluteFilePath())));
}

std::optional<QString> QzLibraryAssets::getTmpFolder()
{
    {
        std::lock_guard guard(m_lock);
        if (m_cachedTmpFolderUrl)
            return m_cachedTmpFolderUrl;
    }
    const auto url = computeTmpFolderUrl();
    if (!url)
        return std::nullopt;
    try {
        ensurePrivateFolder(syncTmpFolderUrl());
        ensurePrivateFolder(*url);
    } catch (const QzStorageException &e) {
        QZ_LOG_WARNING(QStringLiteral("getTmpFolder: Error creating tmp folder ") + e.description());
        return std::nullopt;
    }
    std::lock_guard guard(m_lock);
    // Cached only once the folder exists; after a failure the next call starts over.
    m_cachedTmpFolderUrl = url;
    return url;
}

std::optional<QString> QzLibraryAssets::tmpAssetFolderUrl(const QString &clientId, qint64 index) const
{
    const auto base = computeTmpFolderUrl();
    if (!base)
        return std::nullopt;
    // The client id may come from another installation's asset URL.
    if (!qzIsValidClientId(clientId) || index < 0)
        return std::nullopt;
    // The client id becomes part of a folder name, hence the check above. Index 7 gives a name
    // ending in "-7".
    return QDir(*base).filePath(clientId + QLatin1Char('-') + QString::number(index));
}

std::optional<QString> QzLibraryAssets::createTmpAssetFolder(const QString &clientId, qint64 index)
{
    // The base folder is set up first because creating the inner one would make missing parents
    // without narrowing their rights.
    if (!getTmpFolder())
        return std::nullopt;
    const auto folder = tmpAssetFolderUrl(clientId, index);
    if (!folder)
        return std::nullopt;
    try {
        ensurePrivateFolder(*folder);
    } catch (const QzStorageException &e) {
        QZ_LOG_WARNING(QStringLiteral("createTmpAssetFolder: Error creating tmp folder ") + e.description());
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> QzLibraryAssets::qzAssetLocalFileUrl(const std::optional<QString> &assetUrl)
{
    if (!assetUrl)
        return std::nullopt;
    const auto info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    const auto folder = createTmpAssetFolder(info->clientId, info->index);
    if (!folder)
        return std::nullopt;
    // The name comes from the URL, so folder parts are dropped, and a name that is empty or only
    // dots is replaced by the index. The copy thus stays inside its own folder.
    QString stem = QFileInfo(info->name).fileName();
    if (stem.isEmpty() || stem == QLatin1String("..") || stem == QLatin1String("."))
        stem = QString::number(info->index);
    // Stored names mostly carry their extension already ("doc-07.pdf"); the
    // copy keeps it once, not twice.
    const QString extension = QLatin1Char('.') + qzExtensionForMime(info->type).value_or(QStringLiteral("bin"));
    // For "doc-07.pdf" and ".pdf" the stem becomes "doc-07" and the file "doc-07.pdf". A name that
    // is nothing but ".pdf" is not cut, as that would leave an empty stem.
    if (stem.size() > extension.size() && stem.endsWith(extension, Qt::CaseInsensitive))
        stem.chop(extension.size());
    const QString file = QDir(*folder).filePath(stem + extension);
    if (qzIsExistingFile(file))
        return file;
    const auto bytes = qzAssetDataForUrl(*assetUrl);
    if (!bytes)
        return std::nullopt;
    try {
        // The write is atomic, so the existence test above cannot meet a half-written copy of an
        // earlier call.
        qzAtomicWriteFile(file, *bytes);
    } catch (const QzStorageException &e) {
        QZ_LOG_WARNING(QStringLiteral("qzAssetLocalFileUrl: Error writing asset to temp file: ") + e.description());
        return std::nullopt;
    }
    return file;
}

// The folder is computed, not taken from the cache, so copies left by an earlier run are found as
// well. This needs the index source: once it is unset, nothing is removed. The library's staging
// folder lies elsewhere and stays.
void QzLibraryAssets::removeTemporaryCopies()
{
    const auto folder = computeTmpFolderUrl();
    {
        std::lock_guard guard(m_lock);
        // Forgotten before the removal, so that the next getTmpFolder creates the folder again.
        m_cachedTmpFolderUrl.reset();
    }
    if (folder && QFileInfo(*folder).isDir() && !QDir(*folder).removeRecursively())
        QZ_LOG_WARNING(QStringLiteral("#lib Could not remove temporary copies in ") + *folder);
}

// Clears the copies of all libraries, as the path does not depend on one. Cached paths stay set;
// stagingFolder notices a missing folder and makes it again.
void QzLibraryAssets::removeAllTemporaryCopies()
{
    const QString folder = syncTmpFolderUrl();
    if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
        QZ_LOG_WARNING(QStringLiteral("#lib Could not remove temporary copies in ") + folder);
}

} // namespace tavrel::storage
