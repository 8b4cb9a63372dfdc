#pragma once

#include "storage/assetinfo.h"
#include "storage/qzassetcache.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <functional>
#include <optional>

namespace tavrel::storage {

class QzStorage;

// What the asset store needs of the sync manager: this installation's client
// id and its asset counter, which lives in the sync status and only grows.
class QzAssetIndexSource
{
public:
    virtual ~QzAssetIndexSource() = default;
    virtual QString localClientId() const = 0;
    virtual QString workspaceId() const = 0;
    // Returns the next index and advances the counter, under the status lock.
    virtual qint64 takeNextAssetIndex() = 0;
};

// A document file written in its stored form to this library's staging
// folder and not yet in the library: nobody else sees it until it is put in
// place.
struct QzStagedAsset
{
    QString file;
    AssetContent content;
    // The plain bytes, cached under the address once in place.
    QByteArray data;
    // The index reserved for it, -1 while none is: reserved (and its address
    // noted) while it is staged, the file needs nothing but its move once kept.
    qint64 index = -1;
};

// The open library's asset operations: storing new document bytes under this
// installation's next index, reading them back verified, and handing out plain
// copies in a private temporary folder.
//
// When an asset may be deleted: never by this class. An asset file is
// written once and is referenced from transaction files forever; only the
// plain temporary copies are removed, when the library closes and at start-up.
// Nor is one replaced: a new asset goes only where no file is yet, whatever
// the counter says, since the counter may lag behind the files after a crash.
class QzLibraryAssets
{
public:
    explicit QzLibraryAssets(std::optional<QString> libraryPath);
    ~QzLibraryAssets();

    void setStorage(std::shared_ptr<QzStorage> storage);
    std::shared_ptr<QzStorage> storage() const;
    void setIndexSource(std::shared_ptr<QzAssetIndexSource> source);
    std::shared_ptr<QzAssetIndexSource> indexSource() const;
    const std::optional<QString> &libraryPath() const { return m_libraryPath; }
    QzAssetCache &assetCache() { return m_cache; }

    std::optional<QString> qzAssetStoreInLibrary(const QByteArray &data, const std::optional<QString> &name,
                                                 const std::optional<QString> &type,
                                                 const std::optional<QString> &currentAssetUrl,
                                                 const std::function<void(const QString &)> &willWrite = {});
    // What may yet be taken back is staged: the library's folder, which
    // other computers copy, only gains files that stay. With readBack the
    // staged file is read back and checked, as a stored one is by those who
    // keep it; nothing when there is no staging folder or the file could not
    // be staged. A caller that hashed the bytes already hands in their
    // checksum; the read back is checked against it all the same.
    std::optional<QzStagedAsset> qzAssetStage(const QByteArray &data, const std::optional<QString> &name,
                                              const std::optional<QString> &type, bool readBack = true,
                                              const std::optional<QString> &checksum = std::nullopt);
    // Takes this installation's next index for the staged file and tells
    // willWrite its address, as a store does before its write; false when
    // there is no index to take (the library closed).
    bool qzAssetReserveIndex(QzStagedAsset &staged, const std::function<void(const QString &)> &willWrite = {});
    // Puts a staged file in the library under its reserved index, or, with
    // none or a taken one, under this installation's next free index
    // (willWrite told its address first, as by a store), and returns its
    // address; nothing on failure, the staged file left for discardStaged()
    // then.
    std::optional<QString> qzAssetPlaceStaged(const QzStagedAsset &staged,
                                              const std::function<void(const QString &)> &willWrite = {});
    static void discardStaged(const QzStagedAsset &staged);
    std::optional<QByteArray> qzAssetDataForUrl(const QString &assetUrl);
    std::optional<QString> qzAssetLocalFileUrl(const std::optional<QString> &assetUrl);

    std::optional<QString> computeTmpFolderUrl() const;
    // This library's staging folder, made on first use: private, below the
    // temporary folders (so a run that was killed leaves nothing there past
    // the next start) and on the library's file system, so that a staged
    // file moves in by a rename. Nothing when the library lies on another
    // file system.
    std::optional<QString> stagingFolder();
    std::optional<QString> getTmpFolder();
    std::optional<QString> tmpAssetFolderUrl(const QString &clientId, qint64 index) const;
    std::optional<QString> createTmpAssetFolder(const QString &clientId, qint64 index);

    // Removes an asset file this installation stored and no record refers
    // to (an import that failed after storing it, or one a killed run left
    // behind). Files of other installations are never touched, nor a file
    // under the URL's index whose bytes are not the ones the URL describes
    // (the URL was noted before its write, and the index was another's).
    bool discardUnreferencedAsset(const QString &assetUrl);

    // Removes this library's plain copies; called when the library closes.
    void removeTemporaryCopies();

    // Folder below which every library's plain copies lie.
    static QString syncTmpFolderUrl();
    // Folder below which every library's staging folder lies, inside the
    // temporary folders.
    static QString syncStagingFolderUrl();
    // Removes every library's plain copies: at start-up (a previous run may
    // have died before closing) and at termination.
    static void removeAllTemporaryCopies();

private:
    std::optional<QzStagedAsset> stage(const QByteArray &data, const AssetContent &content, bool readBack);
    // Puts the file through put at the reserved index, else (or when a file
    // holds it) at this installation's next free one, willWrite told each
    // address taken here first; the address, nothing on failure.
    std::optional<QString> storeUnderNextIndex(const AssetContent &content, const QByteArray &data,
                                               const std::function<void(const QString &)> &willWrite,
                                               const std::function<void(QzStorage &, const QStringList &)> &put,
                                               qint64 reserved = -1);

    std::optional<QString> m_libraryPath;
    mutable std::mutex m_lock;
    std::shared_ptr<QzStorage> m_storage;
    std::shared_ptr<QzAssetIndexSource> m_indexSource;
    std::optional<QString> m_cachedTmpFolderUrl;
    // Asked once: the answer holds while the library stays where it is.
    std::optional<std::optional<QString>> m_cachedStagingFolder;
    QzAssetCache m_cache;
};

// Names the library's per-device folders (its sync data folder and its
// temporary folder): workspace id, ".", base-32 SHA-256 of the library
// location's URL text, which always ends in "/" here, so a location names one
// folder whether its URL came with the slash or without.
QString qzLocationHash(const QString &workspaceId, const QUrl &libraryUrl);
// The URL text that hash is taken of: the fully encoded URL with its "/".
// The sync status records this text, so that its folder's name is the hash
// of the URL it records.
QString qzLocationUrlText(const QUrl &libraryUrl);

} // namespace tavrel::storage
