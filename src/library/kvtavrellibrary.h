#pragma once

#include "library/documentreaderror.h"
#include "library/duplicatecache.h"
#include "library/librarylifecycle.h"
#include "library/librarywebserver.h"
#include "library/librarywindow.h"
#include "library/loadingstatus.h"

#include "foundation/debouncer.h"
#include "foundation/notificationcenter.h"
#include "foundation/userlog.h"
#include "model/context/appworkspace.h"
#include "model/context/librarycontext.h"
#include "storage/qzmodelglue.h"
#include "storage/qzstoragelibrary.h"
#include "storage/syncinfofile.h"
#include "sync/synclibrary.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavrel::foundation {
class QzAlertPresenter;
class QzDebouncerTimer;
class QzUserDefaults;
} // namespace tavrel::foundation
namespace tavrel::model {
class LocalSchema;
class ManagedObjectContext;
class QzCoreDataManager;
class SettingsSchema;
} // namespace tavrel::model
namespace tavrel::storage {
class QzLibraryAssets;
class QzModelLibraryAssets;
class QzStorageFileCoordinator;
class QzSyncPresenter;
} // namespace tavrel::storage
namespace tavrel::sync {
class LibrarySyncTriggers;
class ModelSyncSession;
class SyncFileStore;
} // namespace tavrel::sync

namespace tavrel::library {

class CloudDownload;
class ImportJournal;
class LibrarySession;
class StatusAssetIndexSource;
class UnlockSession;

// What the application hands every library it opens.
struct LibraryEnvironment
{
    // Root of the per-device data folders ("data" of the private support folder).
    QString dataFolder;
    QString deviceId;
    tavrel::foundation::QzUserDefaults *defaults = nullptr;        // the standard ones when null
    tavrel::foundation::QzDebouncerTimer *debounceTimer = nullptr; // the continuous clock when null
    // Opens a library (the document controller); the full rebuild reopens through it.
    std::function<void(const QUrl &)> openLibrary;
    // Asks whether to migrate a library of the older format (the migration
    // subsystem); reading fails with shouldNotOpen either way.
    std::function<void(const QUrl &)> askToMigrate;
    // Makes the import, observed-folder, export and report modules.
    std::function<std::unique_ptr<LibraryModules>(class KVTavrelLibrary &)> makeModules;
    // Work a library left for its first opening (a demo library's document
    // files): run once per opening, after the first sync was asked for and
    // while the import queue is still suspended.
    std::function<void(class KVTavrelLibrary &)> processPendingContent;
    ReferenceRenderer referenceRenderer;
    // Reads the text of PDFs stored in the library; without one their
    // documents get no text from it.
    std::shared_ptr<const tavrel::model::PdfTextReader> pdfText;
    // Renders its documents' export file names; without one every name is
    // the default export name.
    std::shared_ptr<const tavrel::model::ExportNameRenderer> exportNames;
    // Refreshes its foreign-currency documents' exchange rates; without one
    // (no exchange-rate service) none are refreshed.
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRates;
    // Who answers its questions and shows its errors; without one, a
    // presenter that shows nothing and agrees to nothing.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
    // How long closing waits for the import queue and for store operations.
    // Makes the library's local web server on the first export that hands
    // out file addresses; without one no server is started.
    std::function<std::unique_ptr<LibraryWebServer>(class KVTavrelLibrary &)> makeWebServer;
    std::chrono::milliseconds importDeadline{2000};
    std::chrono::milliseconds storeDeadline{10000};
};

// An open library: the document that owns its record store, storage, file
// presenter, sync engine, modules and caches for as long as it is open.
//
// Life: create() → read() → (sealed: unlock through the window's prompt) →
// loading (finishRead(), whose steps are listed there in order) → first sync
// → ready → close() (its steps likewise). The stages and the transitions
// allowed between them are LibraryLifecycle's. Everything runs on the main
// thread unless a member says otherwise. Held by shared pointer; the current
// library and the engine's runs hold it weakly or for the length of a run.
class KVTavrelLibrary final : public QObject,
                              public sync::SyncLibrary,
                              public tavrel::model::LibraryContext
{
    Q_OBJECT

public:
    static std::shared_ptr<KVTavrelLibrary> create(LibraryEnvironment environment);
    ~KVTavrelLibrary() override;

    // --- Identity
    std::int64_t libInstanceCount() const { return m_libInstanceCount; }
    const QString &uid() const { return m_uid; }
    QString logName() const override;
    QString displayName() const;

    // --- Reading. Reads and checks the location's info file; on success
    // schedules the unlock (sealed) or the loading (plain) for the next turn
    // of the main loop, after the window controller has been set.
    void read(const QUrl &location);
    void setWindowController(std::shared_ptr<LibraryWindowController> controller);
    LibraryWindowController *windowController() const { return m_windowController.get(); }

    // --- Unlocking: shows the prompt in the window controller.
    void unlockLibrary();
    const std::optional<tavrel::storage::SyncEncryptionInfo> &pendingEncryption() const { return m_pendingEncryption; }

    // --- Loading
    void continueWithFinishRead();
    LoadingStatus &loadingStatus() { return m_loadingStatus; }

    // --- State
    bool isReady() const override { return m_life.isReady(); }
    bool hasUnsavedChanges() const;
    std::shared_ptr<tavrel::storage::QzStorage> storage() const;
    tavrel::model::QzCoreDataManager *core() const { return m_core.get(); }
    std::shared_ptr<tavrel::storage::QzLibraryAssets> libraryAssets() const { return m_libraryAssets; }
    DuplicateCache &duplicatesCache() { return *m_duplicates; }
    // This installation's imports under way; null until the library was read.
    ImportJournal *importJournal() const { return m_importJournal.get(); }
    // The sources of imports a previous run left unfinished, whose half-made
    // documents the opening removed; handed out once, after the first sync.
    QList<QUrl> takeInterruptedImportSources();
    tavrel::foundation::UserLogStore &userLog() { return m_userLog; }
    LibraryModules *modules() const { return m_modules.get(); }
    // What its import, windows and scripting work with (librarysession.h):
    // made while it loads, before its modules; null until then.
    std::shared_ptr<LibrarySession> session() const { return m_openSession; }
    sync::LibrarySyncTriggers *syncTriggers() const { return m_triggers.get(); }

    // --- Settings records (main thread on first use)
    tavrel::model::SettingsSchema *settingsShare();
    tavrel::model::LocalSchema *settingsLocal();

    // --- Currencies
    QString currency() const;
    QStringList usedCurrencies();
    void invalidateUsedCurrenciesCache();
    QList<QVariantMap> supportedCurrencies();
    // The choice a currency field offers with the given used currencies
    // first; with none, it needs no read of every document.
    QList<QVariantMap> currencyChoice(const QStringList &used) const;

    // --- Actions
    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count);
    void handleDocumentsCount();
    // handleDocumentsCount() a moment from now, once for every save asking
    // for it meanwhile.
    void scheduleDocumentsCount();
    // A new empty document dated now; its uid, nothing while not ready.
    std::optional<QString> doNewEntry();
    // Removes the documents in the trash for good, on every installation.
    int doTrashDeletePermanentlyAll();
    // A sync run now, asked for by the user; and the full rebuild, which
    // closes the library and opens it again from its sync files.
    void doSync();
    void doSyncFull();
    QString description() const;
    QString libraryInfo() const;

    // --- Saving and reference numbers
    // False when the edits could not be committed or stored: the document
    // then stays unsaved and the failure is reported.
    bool saveDocument();
    QString nextReferenceNumber();
    void updateNextReferenceNumber();

    // --- Closing
    bool windowShouldClose();
    bool canClose();
    // Once, before anything of closing is let go: willClose() is sent while
    // the store still takes edits. close() announces itself; a window that
    // is about to take its views down announces the close first.
    void announceClose();
    void close();
    bool isClosed() const { return m_life.isClosed(); }
    // Any thread: work queued for the library stops once this is true.
    bool isClosing() const override { return m_life.isClosing(); }
    LibraryLifecycle::Stage stage() const { return m_life.stage(); }

    static std::shared_ptr<KVTavrelLibrary> currentLibrary();

    // --- sync::SyncLibrary
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc() const override;
    sync::ModelRecordStore *recordStore() const override;
    sync::QzSyncManager *sync() const override;
    tavrel::storage::QzSyncPresenter *presenter() const override;
    std::optional<QUrl> fileUrl() const override { return m_fileUrl; }
    std::optional<QString> settingsCurrency() const override;
    bool directoryNeedsCloudDownload(const QUrl &url) const override;
    void showCloudDownloadDialog() override;
    void closeDocument() override { close(); }

    // --- tavrel::model::LibraryContext
    std::optional<int> webServerPort() const override;
    std::optional<QString> webServerAddress() const override;
    tavrel::model::LibraryAssets *assets() override;
    std::optional<bool> paymentDateSignificant() const override;
    QString pdfText(const QByteArray &pdf) const override;
    std::optional<QString> exportFileStem(const tavrel::model::DocumentSchema &doc) const override;
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRateUpdater() const override { return m_env.exchangeRates; }
    // The presenter of its questions and errors, for the modules that work on it.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts() const;
    // This installation, as its transaction files name it.
    QString deviceId() const { return m_env.deviceId; }

    // Starts the local web server unless it already runs; false and *error
    // set when it cannot listen (also when an earlier start failed).
    bool startWebServer(QString *error);

    // Called by the unlock session on its worker thread.
    bool tryUnlock(const QString &password, const tavrel::storage::SyncEncryptionInfo &encryption);
    // Called by the download when every file is present (or time ran out).
    void cloudDownloadFinished(const CloudDownload *download);
    void cloudDownloadCancelled(const CloudDownload *download);

signals:
    void readFailed(const tavrel::library::LibraryError &error);
    void loadFailed(const tavrel::library::LibraryError &error);
    void becameReady();
    void countChanged(std::int64_t count);
    void nextReferenceNumberChanged();
    // A new empty document was made on the user's command (doNewEntry).
    void entryCreated(const QString &documentUid);
    // Closing begins: what the windows still hold (page edits being stored)
    // is finished within the deadline.
    void willClose(std::chrono::milliseconds deadline);
    void closed();

private:
    explicit KVTavrelLibrary(LibraryEnvironment environment);

    void readLocation(const QUrl &location);
    void finishRead();
    void checkWritable(const QString &prefix);
    void openRecordStore(const QString &prefix);
    void connectEngine(const QString &prefix);
    void observeCommands();
    void makeModules();
    void requestFirstSync(const QString &prefix);
    void finishLoadingWindows();
    void didFinishFirstSync();
    void releaseInterruptedImports(tavrel::model::ManagedObjectContext &context);
    void removePartialAssetFiles();
    void startDuplicatesFill();
    void failAndClose(const LibraryError &error, const QString &logLine);
    bool actionsAllowed() const;
    template <class F>
    void onMain(F &&f);
    template <class Record, class Fetch>
    Record *cachedSettings(Record *&slot, const char *name, Fetch fetch);

    LibraryEnvironment m_env;
    const std::int64_t m_libInstanceCount;
    const QString m_uid;
    std::optional<QUrl> m_fileUrl;
    LibraryLifecycle m_life;
    bool m_closeAnnounced = false;
    bool m_saveFailed = false;
    // Set while saveDocument() saves: it shows its own failure.
    bool m_savingForUser = false;
    std::optional<std::int64_t> m_referenceCounterInUse;

    std::shared_ptr<tavrel::storage::QzSyncPresenter> m_presenter;
    std::shared_ptr<tavrel::storage::QzLibraryHandle> m_storageHandle;
    std::shared_ptr<tavrel::storage::QzStorageFileCoordinator> m_storage;
    std::unique_ptr<sync::SyncFileStore> m_files;
    std::shared_ptr<tavrel::storage::QzLibraryAssets> m_libraryAssets;
    std::unique_ptr<LibraryWebServer> m_webServer;
    std::shared_ptr<tavrel::storage::QzModelLibraryAssets> m_modelAssets;
    std::shared_ptr<ImportJournal> m_importJournal;
    QList<QUrl> m_interruptedImportSources;
    std::shared_ptr<StatusAssetIndexSource> m_assetIndex;
    std::optional<tavrel::storage::SyncEncryptionInfo> m_pendingEncryption;
    std::optional<tavrel::storage::SyncInfoFile> m_info;

    std::shared_ptr<tavrel::model::AppWorkspace> m_workspace =
        std::make_shared<tavrel::model::AppWorkspace>(tavrel::storage::qzAssetUrlReader());
    std::unique_ptr<sync::ModelSyncSession> m_session;
    std::unique_ptr<tavrel::model::QzCoreDataManager> m_core;
    std::unique_ptr<sync::LibrarySyncTriggers> m_triggers;
    std::shared_ptr<LibrarySession> m_openSession;
    std::unique_ptr<LibraryModules> m_modules;
    std::shared_ptr<LibraryWindowController> m_windowController;
    std::shared_ptr<CloudDownload> m_download;
    std::atomic<bool> m_cloudDownloadDone{false};

    // Shared with the session: an import that outlives the close still finds them.
    std::shared_ptr<DuplicateCache> m_duplicates = std::make_shared<DuplicateCache>();
    std::thread m_fillThread;
    tavrel::foundation::UserLogStore m_userLog;
    std::shared_ptr<tavrel::foundation::UserLogHandler> m_userLogHandler;
    LoadingStatus m_loadingStatus;
    std::vector<tavrel::foundation::QzNotificationCenter::Token> m_observers;

    mutable std::mutex m_settingsLock;
    tavrel::model::SettingsSchema *m_shared = nullptr;
    tavrel::model::LocalSchema *m_local = nullptr;

    std::optional<QStringList> m_usedCurrencies;
    std::int64_t m_count = 0;
    // A count asked for by a save and not yet made (see scheduleDocumentsCount()).
    bool m_countScheduled = false;
};

// Shows an error to the user (critical alert with help and support) and
// logs it with its domain and code. Any thread; the alert always comes later,
// on the main thread, never inside the caller's stack.
void qzPresentError(std::shared_ptr<tavrel::foundation::QzAlertPresenter> presenter, const LibraryError &error);
// "Domain: <domain>, Code: <code>\n<message>", the text the support link carries.
QString qzErrorDetail(const LibraryError &error);
// The support page with the detail as its "error" query value.
QUrl qzSupportUrl(const QUrl &site, const QString &detail);

} // namespace tavrel::library
