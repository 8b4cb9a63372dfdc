#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QObject;

namespace tavrel::foundation {
class QzAlertPresenter;
class UserLogStore;
}
namespace tavrel::model {
class ExchangeRateUpdater;
class LibraryAssets;
class LocalSchema;
class ManagedObjectContext;
class SettingsSchema;
} // namespace tavrel::model
namespace tavrel::storage {
class QzLibraryAssets;
class QzStorage;
} // namespace tavrel::storage
namespace tavrel::sync {
class QzSyncManager;
}

namespace tavrel::library {

class DuplicateCache;
class ImportJournal;
class KVTavrelLibrary;
class LibraryModules;
class SessionViews;

// What the import, the windows and the scripting work with of one open
// library: its record context, storage, assets, duplicates cache, import
// journal and presenter, and on the main thread its engine and modules.
// The library makes it once its record store is open, before its modules,
// and hands it to them when they are made.
//
// Invariants:
// 1. The parts are set when the session is made and never change; any
//    thread may read them without a lock.
// 2. The session owns the parts jointly with the library: work that holds
//    the session (an import the close stopped waiting for) may outlive the
//    library's close, and no part goes from under it. The session holds
//    the library document itself only weakly, so such work never keeps the
//    document, its window or its engine alive.
// 3. From the moment the library begins to close, isOpen() is false for
//    good. What the close let go then refuses late work on its own: the
//    record store is closed (a late save stores nothing), the asset counter
//    is detached (a late file is not stored) and the engine and modules are
//    no longer handed out. Work that finds the session closed stops before
//    its next step that stores.
class LibrarySession final
{
public:
    struct Parts
    {
        std::shared_ptr<tavrel::model::ManagedObjectContext> context;
        std::shared_ptr<tavrel::storage::QzStorage> storage;
        std::shared_ptr<tavrel::storage::QzLibraryAssets> libraryAssets;
        std::shared_ptr<tavrel::model::LibraryAssets> assets;
        std::shared_ptr<DuplicateCache> duplicates;
        std::shared_ptr<ImportJournal> importJournal;
        std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
        std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRates;
    };

    // Made by the library on the main thread; every part but the exchange
    // rates is required. The last holder may be an import thread: the parts
    // are let go on the main thread, where the record context lives.
    static std::shared_ptr<LibrarySession> create(std::weak_ptr<KVTavrelLibrary> library, Parts parts);
    ~LibrarySession();
    LibrarySession(const LibrarySession &) = delete;
    LibrarySession &operator=(const LibrarySession &) = delete;

    // Any thread.
    bool isOpen() const { return m_open.load(); }
    const std::shared_ptr<tavrel::model::ManagedObjectContext> &context() const { return m_parts.context; }
    const std::shared_ptr<tavrel::storage::QzStorage> &storage() const { return m_parts.storage; }
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> &libraryAssets() const { return m_parts.libraryAssets; }
    tavrel::model::LibraryAssets &assets() const { return *m_parts.assets; }
    DuplicateCache &duplicates() const { return *m_parts.duplicates; }
    ImportJournal &importJournal() const { return *m_parts.importJournal; }
    // Who asks the user and shows errors for work on this library: the
    // library's presenter while the library is there, else the one it had.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts() const;
    const std::shared_ptr<tavrel::model::ExchangeRateUpdater> &exchangeRates() const { return m_parts.exchangeRates; }
    // The port of the library's own web server, when one runs.
    std::optional<int> webServerPort() const;

    // Main thread; none once the session closed.
    std::shared_ptr<KVTavrelLibrary> library() const;
    sync::QzSyncManager *engine() const;
    LibraryModules *modules() const;
    // What a window shows of the library: its name and where it lives.
    QString displayName() const;
    std::optional<QUrl> fileUrl() const;

    // The library, as its close begins (main thread).
    void close() { m_open.store(false); }

    // ---- For the windows (main thread). What a window reads of the library
    // and the few calls it makes on it, so it needs no more of the library
    // than its session. Each answers for the library while the library is
    // there, closing or not, as a window reads it until the window goes; once
    // the library is gone each answers empty and each call does nothing.
    // The changes a window follows; owned by the session.
    SessionViews &views() const { return *m_views; }
    // The record context while the library holds its store open; null once
    // the close let it go (a window stops there, as it did on the library's).
    std::shared_ptr<tavrel::model::ManagedObjectContext> liveContext() const;
    bool isReady() const;
    bool isClosed() const;
    // The shared and this installation's settings records, or null.
    tavrel::model::SettingsSchema *settingsShare() const;
    tavrel::model::LocalSchema *settingsLocal() const;
    // The library's log for the user (its changed() signal follows it), or null.
    tavrel::foundation::UserLogStore *userLog() const;
    // The reference the next confirmed document takes (views().nextReferenceNumberChanged).
    QString nextReferenceNumber() const;
    // This installation's id, which a window's unlock records.
    QString deviceId() const;
    // The library's default currency, the currencies its documents use and the
    // choice a currency field offers (those first, a separator, the rest).
    QString currency() const;
    QStringList usedCurrencies() const;
    QList<QVariantMap> supportedCurrencies() const;
    // The store's count of active documents (views().countChanged).
    std::int64_t count() const;
    // A line for the log that describes the library.
    QString description() const;
    // The library as the kit's screens name it: an object they hand back to
    // what looks its settings up, never to be cast by a window.
    QObject *kitLibrary() const;
    // Removes the trashed documents for good; the count removed.
    int emptyTrash() const;
    // The session of a library a window was handed by a part that still
    // names the library, or null before its store opened.
    static std::shared_ptr<LibrarySession> of(const std::shared_ptr<KVTavrelLibrary> &library);

private:
    LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts);

    const std::weak_ptr<KVTavrelLibrary> m_library;
    const Parts m_parts;
    std::atomic<bool> m_open{true};
    std::unique_ptr<SessionViews> m_views;
};

} // namespace tavrel::library
