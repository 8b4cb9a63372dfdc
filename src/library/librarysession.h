#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tavrel::foundation {
class QzAlertPresenter;
class UserLogStore;
} // namespace tavrel::foundation
namespace tavrel::model {
class ExchangeRateUpdater;
class LibraryAssets;
class LibraryContext;
class LocalSchema;
class ManagedObjectContext;
class QzCoreDataManager;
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

    // --- For the headless libraries above this one (documents, sidebar,
    // detail, export, web, import, create), which work on the library
    // without holding its document. Each answers as the library does for as
    // long as it is there, closing or closed, and as a library that is gone
    // (nothing, false, closed) once it was let go.
    // Any thread:
    QString uid() const;
    QString logName() const;
    bool isClosing() const;
    // Main thread:
    bool isClosed() const;
    bool isReady() const;
    // The record context while the library's store is open; none once the
    // close let the store go (context() stays the session's own).
    std::shared_ptr<tavrel::model::ManagedObjectContext> storeContext() const;
    tavrel::model::QzCoreDataManager *core() const;
    tavrel::model::SettingsSchema *settingsShare() const;
    tavrel::model::LocalSchema *settingsLocal() const;
    QString currency() const;
    std::optional<QString> settingsCurrency() const;
    tavrel::foundation::UserLogStore *userLog() const;
    // The user's save (see KVTavrelLibrary::saveDocument); false once gone.
    bool saveDocument() const;
    QString nextReferenceNumber() const;
    void updateNextReferenceNumber() const;
    QList<QUrl> takeInterruptedImportSources() const;
    // The library as its records' context; none once the session closed.
    std::shared_ptr<tavrel::model::LibraryContext> libraryContext() const;
    // Calls `call` in `receiver`'s thread when the library becomes ready,
    // or once it closed; no connection once the library is gone.
    QMetaObject::Connection onReady(const QObject *receiver, std::function<void()> call) const;
    QMetaObject::Connection onClosed(const QObject *receiver, std::function<void()> call) const;
    // The library as the parent of what goes exactly when it goes, and as
    // the kit's screens name it (an object they hand back to what looks its
    // settings up, never to be cast); null once it is gone.
    QObject *owner() const;

    // The library, as its close begins (main thread).
    void close() { m_open.store(false); }

    // ---- For the windows (main thread). What a window reads of the library
    // and the few calls it makes on it, so it needs no more of the library
    // than its session. Each answers for the library while the library is
    // there, closing or not, as a window reads it until the window goes; once
    // the library is gone each answers empty and each call does nothing.
    // The changes a window follows; owned by the session.
    SessionViews &views() const { return *m_views; }
    // Windows read the headless callers' views above too (the record context
    // while the store is open, the settings records, the user log, the next
    // reference number, the default currency).
    // This installation's id, which a window's unlock records.
    QString deviceId() const;
    // The currencies the library's documents use and the choice a currency
    // field offers (those first, a separator, the rest).
    QStringList usedCurrencies() const;
    QList<QVariantMap> supportedCurrencies() const;
    // The choice without the used currencies (no read of the documents).
    QList<QVariantMap> supportedCurrenciesWithoutUsed() const;
    // The store's count of active documents (views().countChanged).
    std::int64_t count() const;
    // A line for the log that describes the library.
    QString description() const;
    // Removes the trashed documents for good; the count removed.
    int emptyTrash() const;

private:
    friend class SessionLink;
    LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts);

    const std::weak_ptr<KVTavrelLibrary> m_library;
    const Parts m_parts;
    std::atomic<bool> m_open{true};
    std::unique_ptr<SessionViews> m_views;
};

// A library's session as the headless libraries above this one hold it:
// the session itself or, while a window still hands the library document,
// that document, whose session is looked up each time it is asked for (a
// library makes its session only as it loads). Holds neither strongly.
class SessionLink final
{
public:
    SessionLink() = default;
    SessionLink(std::nullptr_t) {}
    SessionLink(std::weak_ptr<LibrarySession> session) : m_session(std::move(session)) {}
    SessionLink(const std::shared_ptr<LibrarySession> &session) : m_session(session) {}
    SessionLink(std::weak_ptr<KVTavrelLibrary> library) : m_library(std::move(library)) {}
    SessionLink(const std::shared_ptr<KVTavrelLibrary> &library) : m_library(library) {}
    SessionLink(const KVTavrelLibrary &library);

    // None before the library made it and once it is gone.
    std::shared_ptr<LibrarySession> session() const;
    // The document, only to hand on to a window that still takes it.
    std::shared_ptr<KVTavrelLibrary> library() const;

private:
    std::weak_ptr<LibrarySession> m_session;
    std::weak_ptr<KVTavrelLibrary> m_library;
};

} // namespace tavrel::library
