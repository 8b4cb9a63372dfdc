#pragma once

#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzAlertPresenter;
}
namespace tavrel::model {
class ExchangeRateUpdater;
class LibraryAssets;
class ManagedObjectContext;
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

private:
    LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts);

    const std::weak_ptr<KVTavrelLibrary> m_library;
    const Parts m_parts;
    std::atomic<bool> m_open{true};
};

} // namespace tavrel::library
