#pragma once

#include "sync/changecollector.h"
#include "sync/syncrecordstore.h"
#include "sync/syncrunkeeper.h"
#include "sync/syncscheduler.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswriter.h"
#include "sync/synctransaction.h"

#include "foundation/debouncertimer.h"
#include "foundation/operationqueue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::sync {

class ModelRecordStore;
struct StampSet;
class SyncFileStore;
class SyncLibrary;
class SyncOperation;

// The sync engine of one open library on this device.
//
// Durability order, which every crash case below relies on:
//   local save:  change lines built → transaction file stored (on the write
//                queue: the coordinated storage refuses writes on the main
//                thread) → store persisted (the versions stamped on the
//                saved records) → status written;
//   sync run:    remote lines applied → store persisted → status written.
// So the status on disk never runs ahead of the store. A status behind the
// store only makes a run re-apply remote files (the version rule makes that
// idempotent), and a status behind this client's own folder is repaired at
// set-up: the index moves past every own file found and those files are
// applied again, so an index is never used twice.
//
// The model's store commits a user's edit before its lines are built, so it
// keeps each local save's changes in a journal, in the save's own commit;
// the index of the file about to carry them is noted on them before that
// file is written, and they are dropped with the stamps. An edit the process
// did not live to send goes out at the next opening, and one whose file was
// stored (its index is below the repaired local index) not again.
//
// Runs apply off the main thread while the user keeps saving, so while a run
// applies (and when its save did not reach the store) the status written
// keeps the remote progress of the last run whose changes are stored.
//
// The manager joins three parts: the status writer holds the rule for when
// the status may be written (SyncStatusWriter, where it is stated), the run
// keeper the progress of the run applying (SyncRunKeeper), and the scheduler
// when the next run starts (SyncScheduler: one run at a time on syncQueue).
class QzSyncManager : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QUrl libraryUrl;
        SyncFileStore *files = nullptr;
        // Root of the per-device data folders (the "data" folder of the
        // application's private support folder).
        QString dataFolder;
        QString deviceId;
        bool forceRebuild = false;
        SyncDuplicates *duplicates = nullptr;
        // True when the local store file exists and opened.
        std::function<bool(const QString &databasePath)> databaseExists;
        // The clock of the schedule (the continuous one when null).
        tavrel::foundation::QzDebouncerTimer *debounceTimer = nullptr;
        // The user's preferences (the standard ones when null).
        tavrel::foundation::QzUserDefaults *defaults = nullptr;
        // Told once for each transaction file of another installation a run
        // has processed, on the sync queue (the loading overlay's count).
        std::function<void()> transactionFileProcessed;
    };

    // Throws tavrel::foundation::QzThrowException when the library cannot be used.
    explicit QzSyncManager(const Options &options, QObject *parent = nullptr);
    ~QzSyncManager() override;

    const SyncConfig &config() const { return m_state.config; }
    SyncState &state() { return m_state; }
    bool freshBuild() const { return m_state.freshBuild; }
    QString localDatabasePath() const;
    static QString statusFileName();
    static QString databaseFileName();

    // Connects the record context: its saved change sets become transaction
    // files, and own files the status had not recorded are applied to it.
    // The owner calls handleChangeSet() from the context's observer and
    // storeSaved() once each save is on disk (connectStore() does both for
    // the model's store).
    void attach(SyncContext &context);
    // Makes `store` report its saves to this manager, for as long as the
    // manager lives: saves made after shutdown() still travel, a store that
    // outlives the manager calls nothing. The store journals each save's
    // local changes until their file is stored; what an earlier process left
    // there is sent once the store is attached too.
    void connectStore(ModelRecordStore &store);
    // The engine's notifications go to the default notification centre
    // unless another receiver is set.
    void setNotifier(SyncNotifier notifier) { m_notifier = std::move(notifier); }

    // Observer of the context's saved change sets (the context's thread).
    // Lines to send are stored on the write queue; once stored, the context
    // is saved again on the main thread for the versions stamped on the
    // records, and then the status is written.
    void handleChangeSet(const ChangeSet &changes);
    // A save of the context reached the store (and nothing was left to
    // stamp): writes the status unless a file is still being stored or a run
    // is applying (its finish, or abandoning it, writes the status then).
    void storeSaved();
    // True while a file of this client is queued or being stored: the
    // versions stamped for it must not reach the store before it does.
    bool holdsStamps() const { return m_statusWriter.fileInFlight(); }
    // Stores every queued file, then saves the context and writes the status.
    // Main thread; blocks until the writes are done.
    void waitForWrites();

    // The library whose runs this manager starts; held weakly, the library
    // owns the manager.
    void setLibrary(std::weak_ptr<SyncLibrary> library) { m_library = std::move(library); }

    // Reads the other installations' new files into `context` (any thread;
    // the context's own). The caller saves the context, then reports with
    // finishApply(), or calls abandonApply() when it drops the changes.
    // A rebuild calls saveApplied now and then to have the context's changes
    // stored so far; the status claims nothing of them before finishApply().
    int applyRemoteChanges(SyncContext &context, const std::function<void()> &saveApplied = {});
    // The context's changes were saved; `stored`: the store holds them all.
    void finishApply(bool stored);
    // The applied changes were dropped: what the run read is forgotten, so
    // the next opening reads those files again.
    void abandonApply();
    // Raised while a run's changes are saved into the main context.
    std::atomic<int> isRemoteChangesMode{0};

    // One sync run now, on the calling thread, into the attached context.
    int runSync();

    // Triggers; main thread.
    void triggerSyncExecute(const QString &reason);
    void triggerSyncImmediate(const std::optional<QString> &reason = std::nullopt);
    // Any thread (the presenter's queue): a change at a path or file URL.
    void presenterDidChange(const QString &eventName, const std::optional<QString> &url);
    void addObservers();

    tavrel::foundation::QzOperationQueue &syncQueue() { return m_syncQueue; }
    tavrel::foundation::QzOperationQueue &writeQueue() { return m_writeQueue; }
    // The device folder a rebuild moved aside, until removeReplacedStores().
    const QStringList &replacedFolders() const { return m_replacedFolders; }
    // Deletes the folders of earlier stores moved aside by rebuilds (any
    // left by earlier openings too). Called once the rebuilt store opened:
    // they hold the old records in clear, also for a sealed library.
    void removeReplacedStores();
    bool triggerRequested() const { return m_scheduler->requested(); }
    std::optional<QString> triggerRequestedMsg() const { return m_scheduler->requestedReason(); }

    // Finishes the run in progress, what is still unwritten and the status;
    // stops every trigger. Main thread.
    void shutdown();
    bool saveStatusToDisk();

signals:
    // After each run started by a trigger, on the main thread.
    void syncCompleted(int appliedChanges);
    // The first run of the library object has applied what it found and set
    // the workspace's default currency: on the main thread, inside the run
    // (which waits for the receivers), before qz_didFinishStartupSync is
    // posted. The library finishes its loading on it.
    void firstRunFinished();

private:
    void loadOrCreateStatus(const QString &libraryUrlText, std::int64_t apiVersion, bool forceRebuild,
                            const std::function<bool(const QString &)> &databaseExists);
    void repairLocalProgress();

    void runCompleted(SyncOperation *operation);
    // Main thread, after queued files were stored: persists their stamps.
    void persistStoredWrites();
    // `stamped`: the local set the lines come from, whose stamps are stored
    // on the write queue right after the file when the connected store is the
    // attached context (`onlyStamps`: see ModelRecordStore::detachStamps()).
    void queueWrite(std::vector<QJsonObject> lines, std::int64_t timestamp, std::vector<std::int64_t> journal = {},
                    const ChangeSet *stamped = nullptr, bool onlyStamps = false);
    // Main thread: the stamps the write queue has dealt with are ended in the
    // store (see ModelRecordStore::endStamps).
    void endStoredStamps();
    ModelRecordStore *journalStore() const;
    // Hands the journal entries whose files are stored to the store, which
    // drops them with its next save (main thread).
    void forgetStoredJournal();
    // Once the store is connected and attached: what it journalled and no
    // stored file carries is sent before anything else.
    void sendJournal();
    // At attach, after a rebuild moved a store aside: the change sets its
    // journal holds and no stored file carries are sent as this client's
    // and applied to the new store, before the old store is removed.
    void sendReplacedJournal(SyncContext &context);
    // Own files a sync client damaged after they were stored: what each
    // carried goes out again in a new file that names it, so the other
    // installations can read on past it.
    void checkOwnFiles();
    void restateDamagedOwnFiles(SyncContext &context, const std::vector<DamagedFile> &damaged);

    class PresenterDelegate;

    SyncState m_state;
    std::unique_ptr<ChangeCollector> m_collector;
    SyncContext *m_context = nullptr;
    SyncNotifier m_notifier;
    std::vector<std::pair<std::int64_t, QByteArray>> m_ownReplay;
    std::weak_ptr<SyncLibrary> m_library;
    tavrel::foundation::QzUserDefaults *m_defaults = nullptr;
    tavrel::foundation::QzOperationQueue m_syncQueue{QString(), 1};
    // One file at a time, in the order the saves were made.
    tavrel::foundation::QzOperationQueue m_writeQueue{QString(), 1};
    SyncStatusWriter m_statusWriter{m_state.config};
    SyncRunKeeper m_runs{m_state};
    bool m_storeHoldsStamps = false;
    // The connected model store, which journals unsent change sets.
    QPointer<QObject> m_journalStore;
    std::mutex m_journalLock;
    std::vector<std::int64_t> m_journalStored;
    // Stamps the write queue wrote (true) or could not write, until
    // endStoredStamps() (under m_journalLock).
    std::vector<std::pair<std::shared_ptr<const StampSet>, bool>> m_stampsEnded;
    bool m_journalReplayed = false;
    QStringList m_replacedFolders;
    // The store a rebuild moved aside, with the client it belonged to when
    // the status still named it.
    struct ReplacedStore
    {
        QString databasePath;
        std::optional<QString> clientId;
    };
    std::optional<ReplacedStore> m_replacedStore;
    std::unique_ptr<SyncScheduler> m_scheduler;
    std::shared_ptr<PresenterDelegate> m_presenterDelegate;
    bool m_shutDown = false;
    QString m_transactionsPath;
    QString m_localChangesPath;
};

} // namespace tavrel::sync
