#pragma once

#include "sync/changecollector.h"
#include "sync/syncrecordstore.h"
#include "sync/syncstate.h"

#include "foundation/debouncer.h"
#include "foundation/operationqueue.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace foundation {
class QzUserDefaults;
}

namespace tavrel::sync {

class SyncFileStore;
class SyncLibrary;
class SyncOperation;

// The sync engine of one open library on this device.
//
// Durability order, which every crash case below relies on:
//   local save:  change lines built → transaction file stored → store
//                persisted → status written;
//   sync run:    remote lines applied → store persisted → status written.
// So the status on disk never runs ahead of the store. A status behind the
// store only makes a run re-apply remote files (the version rule makes that
// idempotent), and a status behind this client's own folder is repaired at
// set-up: the index moves past every own file found and those files are
// applied again, so an index is never used twice.
//
// Runs apply off the main thread while the user keeps saving, so while a run
// applies (and when its save did not reach the store) the status written
// keeps the remote progress of the last run whose changes are stored.
//
// Scheduling: one run at a time on syncQueue; a trigger during a run is
// remembered and answered by one follow-up run 0.5 s after it, otherwise
// the next run follows 8 s after the last. Trigger state lives on the main
// thread.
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
        foundation::QzDebouncerTimer *debounceTimer = nullptr;
        // The user's preferences (the standard ones when null).
        foundation::QzUserDefaults *defaults = nullptr;
    };

    // Throws foundation::QzThrowException when the library cannot be used.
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
    // saveStatusToDisk() once each save is on disk.
    void attach(SyncContext &context);
    void setNotifier(SyncNotifier notifier) { m_notifier = std::move(notifier); }

    // Observer of the context's saved change sets.
    void handleChangeSet(const ChangeSet &changes);

    // The library whose runs this manager starts; held weakly, the library
    // owns the manager.
    void setLibrary(std::weak_ptr<SyncLibrary> library) { m_library = std::move(library); }

    // Reads the other installations' new files into `context` (any thread;
    // the context's own). The caller saves the context, then reports with
    // finishApply(), or calls abandonApply() when it drops the changes.
    int applyRemoteChanges(SyncContext &context);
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

    foundation::QzOperationQueue &syncQueue() { return m_syncQueue; }
    bool triggerRequested() const { return m_triggerRequested; }
    std::optional<QString> triggerRequestedMsg() const { return m_triggerRequestedMsg; }

    // Finishes the run in progress, what is still unwritten and the status;
    // stops every trigger. Main thread.
    void shutdown();
    bool saveStatusToDisk();

signals:
    // After each run started by a trigger, on the main thread.
    void syncCompleted(int appliedChanges);

private:
    void loadOrCreateStatus(const QString &libraryUrlText, std::int64_t apiVersion, bool forceRebuild,
                            const std::function<bool(const QString &)> &databaseExists);
    void repairLocalProgress();

    void runCompleted(SyncOperation *operation);
    SyncStatus statusForDisk() const;

    class PresenterDelegate;

    SyncState m_state;
    std::unique_ptr<ChangeCollector> m_collector;
    SyncContext *m_context = nullptr;
    SyncNotifier m_notifier;
    std::vector<std::pair<std::int64_t, QByteArray>> m_ownReplay;
    std::weak_ptr<SyncLibrary> m_library;
    foundation::QzUserDefaults *m_defaults = nullptr;
    foundation::QzOperationQueue m_syncQueue{QString(), 1};
    std::unique_ptr<foundation::QzDebouncer> m_lazySyncDebouncer;
    std::unique_ptr<foundation::QzDebouncer> m_intervalSyncDebouncer;
    std::shared_ptr<PresenterDelegate> m_presenterDelegate;
    bool m_triggerRequested = false;
    std::optional<QString> m_triggerRequestedMsg;
    bool m_shutDown = false;
    QString m_transactionsPath;
    QString m_localChangesPath;

    // Remote progress of the status as the store holds it, while a run's
    // changes are not yet all stored (none otherwise).
    struct RemoteProgress
    {
        QMap<QString, std::int64_t> remoteClientIndex;
        std::optional<QMap<QString, QString>> remoteClientHash;
        QMap<QString, std::vector<PendingChangeData>> pendingChanges;
        std::optional<bool> initialSyncComplete;
        bool freshBuild = false;
    };
    mutable std::mutex m_progressLock;
    std::optional<RemoteProgress> m_storedProgress;
};

} // namespace tavrel::sync
