#pragma once

#include "foundation/log.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncrecordstore.h"

#include "model/context/managedobjectcontext.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tavrel::model {
class AppWorkspace;
class BaseSchema;
class ManagedObjectContext;
struct SaveNotification;
} // namespace tavrel::model

namespace tavrel::sync {

// Version stamps taken out of the context's changes until they are stored
// (ModelRecordStore::detachStamps()).
struct StampSet
{
    std::shared_ptr<tavrel::model::ManagedObjectContext::DetachedValues> values;
    std::vector<tavrel::model::BaseSchema *> records;
    // The engine's notes of the stamps, freed by the write, off the
    // context's queue.
    mutable QHash<QString, QVariantMap> notes;
};

// The engine's record context over the model's main context.
//
// The model announces a save only after it reached the store, and it cannot
// tell who made a change. So every write the engine makes through this
// adapter is remembered (key and value written), and when the save is
// announced each changed key is sorted by origin: a key still holding the
// value the engine wrote is remote, everything else is local. A user edit
// made after an applied remote value turns that key local again. Change sets
// are therefore marked by origin, and applied remote changes never come back
// as local ones however the saves of the context interleave.
//
// The engine stamps the versions of saved local records after their file is
// stored; those stamps are saved right away in a follow-up save, which
// consists of engine writes only and so travels nowhere.
class ModelRecordStore final : public QObject, public SyncContext
{
    Q_OBJECT

public:
    using Observer = std::function<void(const ChangeSet &)>;

    explicit ModelRecordStore(std::shared_ptr<tavrel::model::ManagedObjectContext> moc,
                              const SyncSchema &schema = SyncSchema::standard());
    ~ModelRecordStore() override;

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    // Runs once each announced save has been handled (and when a save had
    // nothing to write), so the engine's status never runs ahead of the store.
    void setAfterSave(std::function<void()> afterSave) { m_afterSave = std::move(afterSave); }
    // While it answers true, the versions the engine stamped are left for a
    // later save: the file that carries them is not stored yet.
    void setHoldStamps(std::function<bool()> hold) { m_holdStamps = std::move(hold); }
    tavrel::model::ManagedObjectContext &context() const { return *m_moc; }

    // SyncContext
    const SyncSchema &schema() const override { return m_schema; }
    SyncRecord *find(const QString &uid) override;
    SyncRecord *insert(const QString &entityName, const QString &uid) override;
    SyncRecord *insertUnlisted(const QString &entityName, const QString &uid) override;
    QSet<QString> allUids() override;
    bool remove(SyncRecord *record) override;
    bool save(ChangeOrigin origin) override;

    // Whether the context holds changes of its user: the engine's own writes
    // (applied values, and the version stamps that wait for their file) are
    // left out. Context queue.
    bool hasLocalChanges() const;

    // Engine writes made in a child context reach this context only when the
    // child saves into it. The child's store hands its writes over (its
    // context's queue), this store expects them (main thread) before the
    // child saves: a merged key holding the value the engine wrote counts as
    // the engine's, so the applied changes keep their origin. endMerge()
    // once the child has saved.
    struct EngineWrites
    {
        QHash<QString, QVariantMap> values; // uid → model key → value
        QSet<QString> inserted;
        QSet<QString> removed;
    };
    EngineWrites takeEngineWrites();
    void expectMerge(const EngineWrites &writes);
    void endMerge();

    // The local part of every save is journalled in the store, in the save's
    // own transaction, until the file that carries it is stored: a process
    // that ends in between leaves it for the next opening to send. Announced
    // sets name their entry (ChangeSet::journalEntry).
    void enableJournal();
    struct JournalEntry
    {
        std::int64_t id = 0;
        // The index of the own file noted to carry it; -1: none yet.
        std::int64_t mark = -1;
        ChangeSet changes;
    };
    // What the journal holds, in the order saved, with the records as the
    // store holds them now.
    std::vector<JournalEntry> journalEntries();
    // Any thread: committed before it returns.
    void markJournal(const std::vector<std::int64_t> &entries, std::int64_t index);
    // Dropped with the next save, which runs for them alone if need be.
    void forgetJournal(const std::vector<std::int64_t> &entries);

    // The version stamps the engine wrote on the records of a local change
    // set whose file is about to be stored, taken out of the context's
    // changes: they are written into the store on the write queue once the
    // file is (writeStamps()), so no save on the context's queue writes every
    // record of a large set again. Context's queue; null when none.
    using Stamps = std::shared_ptr<const StampSet>;
    // `onlyStamps`: the engine had noted no write of its own before it
    // stamped the set, so every note it holds is of these stamps.
    Stamps detachStamps(const ChangeSet &changes, bool onlyStamps);
    bool holdsEngineWrites() const { return !m_engineWrites.isEmpty(); }
    // Any thread: the stamps, and the journal entries dropped in the same
    // commit as the last of them.
    bool writeStamps(const Stamps &stamps, const std::vector<std::int64_t> &journal, QString *error);
    // Context's queue, after writeStamps (or instead of it): stamps not
    // written are left for the next save.
    void endStamps(const Stamps &stamps, bool written);

private:
    class Record;
    friend class Record;

    Record *wrap(tavrel::model::BaseSchema *record);
    bool isUidTaken(const QString &uid);
    SyncRecord *insertRecord(const QString &entityName, const QString &uid);
    void noteEngineWrite(tavrel::model::BaseSchema *record, const QString &modelKey);
    void noteUserChange(tavrel::model::BaseSchema *record, const QString &modelKey);
    void handleDidSave(const tavrel::model::SaveNotification &notification);
    // A save's changes by origin (see the class comment).
    void splitByOrigin(const tavrel::model::SaveNotification &notification, ChangeSet &local, ChangeSet &remote);
    QByteArray journalData(const tavrel::model::SaveNotification &pending);

    std::shared_ptr<tavrel::model::ManagedObjectContext> m_moc;
    const SyncSchema &m_schema;
    Observer m_observer;
    std::function<void()> m_afterSave;
    std::function<bool()> m_holdStamps;
    int m_observerToken = -1;
    std::unordered_map<tavrel::model::BaseSchema *, std::unique_ptr<Record>> m_records;
    // Since the last announced save: uid → model key → value the engine wrote.
    QHash<QString, QVariantMap> m_engineWrites;
    QSet<QString> m_engineInserted;
    QSet<QString> m_engineRemoved;
    // Engine writes of a child context while it saves into this one.
    QHash<QString, QVariantMap> m_incoming;
    // Since the last announced save: uid → the committed values (store row)
    // of a record the user changed, for the values before the change.
    QHash<QString, QVariantMap> m_committed;
    QSet<QString> m_reportedKeys;
    bool m_engineWriting = false;
    int m_saveDepth = 0;
    bool m_announced = false;
    bool m_journalling = false;
    // The split the journal made of the save being written, for its
    // announcement.
    const tavrel::model::SaveNotification *m_splitFor = nullptr;
    ChangeSet m_splitLocal;
    ChangeSet m_splitRemote;
};

// An open library's engine with its model store, set up in the order the
// engine expects: the manager first (it decides whether to rebuild), then the
// store at the manager's path. A store the model cannot open is not deleted:
// the manager is made again with a forced rebuild, which moves the whole
// device folder aside, and a fresh store is rebuilt from the transactions.
struct ModelSyncSession
{
    // The store could not be set up even after the rebuild: nothing is left
    // to repair on this device.
    struct RebuildFailed : tavrel::foundation::QzThrowException
    {
        using QzThrowException::QzThrowException;
    };

    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    std::unique_ptr<ModelRecordStore> store;
    std::unique_ptr<QzSyncManager> manager;
    bool rebuiltDamagedStore = false;

    // Throws tavrel::foundation::QzThrowException when the library or a fresh store
    // cannot be used; RebuildFailed when it failed once the store was rebuilt
    // (a tavrel::sync::SyncStoreError of the rebuilt engine included).
    static std::unique_ptr<ModelSyncSession> open(QzSyncManager::Options options,
                                                  std::shared_ptr<tavrel::model::AppWorkspace> workspace = nullptr);
    ModelSyncSession() = default;
    ModelSyncSession(const ModelSyncSession &) = delete;
    ModelSyncSession &operator=(const ModelSyncSession &) = delete;
    // Finishes the engine's writes, then lets the store go.
    ~ModelSyncSession();
};

} // namespace tavrel::sync
