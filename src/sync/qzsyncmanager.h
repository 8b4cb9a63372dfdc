#pragma once

#include "sync/changecollector.h"
#include "sync/syncrecordstore.h"
#include "sync/syncstate.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavrel::sync {

class SyncFileStore;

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

    // One sync run now (on the calling thread, which owns the context).
    int runSync();

    // Triggers.
    void triggerSyncExecute(const QString &reason);
    void presenterDidChange(const QString &eventName, const QString &path);

    // Writes what is still unwritten, then the status; stops every trigger.
    void shutdown();
    bool saveStatusToDisk();

signals:
    void syncCompleted(int appliedChanges);

private:
    void loadOrCreateStatus(const QString &libraryUrlText, std::int64_t apiVersion, bool forceRebuild,
                            const std::function<bool(const QString &)> &databaseExists);
    void repairLocalProgress();

    SyncState m_state;
    std::unique_ptr<ChangeCollector> m_collector;
    SyncContext *m_context = nullptr;
    SyncNotifier m_notifier;
    std::vector<std::pair<std::int64_t, QByteArray>> m_ownReplay;
    QTimer m_lazyTimer;
    QTimer m_intervalTimer;
    bool m_running = false;
    bool m_triggerRequested = false;
    std::optional<QString> m_triggerRequestedMsg;
    bool m_shutDown = false;
    QString m_transactionsPath;
    QString m_localChangesPath;
};

} // namespace tavrel::sync
