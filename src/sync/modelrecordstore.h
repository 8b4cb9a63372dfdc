#pragma once

#include "sync/qzsyncmanager.h"
#include "sync/syncrecordstore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <unordered_map>

namespace model {
class AppWorkspace;
class BaseSchema;
class ManagedObjectContext;
struct SaveNotification;
} // namespace model

namespace tavrel::sync {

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

    explicit ModelRecordStore(std::shared_ptr<model::ManagedObjectContext> moc,
                              const SyncSchema &schema = SyncSchema::standard());
    ~ModelRecordStore() override;

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    // Runs once each announced save has been handled (and when a save had
    // nothing to write), so the engine's status never runs ahead of the store.
    void setAfterSave(std::function<void()> afterSave) { m_afterSave = std::move(afterSave); }
    // While it answers true, the versions the engine stamped are left for a
    // later save: the file that carries them is not stored yet.
    void setHoldStamps(std::function<bool()> hold) { m_holdStamps = std::move(hold); }
    model::ManagedObjectContext &context() const { return *m_moc; }

    // SyncContext
    const SyncSchema &schema() const override { return m_schema; }
    SyncRecord *find(const QString &uid) override;
    SyncRecord *insert(const QString &entityName, const QString &uid) override;
    QSet<QString> allUids() override;
    bool save(ChangeOrigin origin) override;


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
    };
    EngineWrites takeEngineWrites();
    void expectMerge(const EngineWrites &writes);
    void endMerge();

private:
    class Record;
    friend class Record;

    Record *wrap(model::BaseSchema *record);
    bool isUidTaken(const QString &uid);
    void noteEngineWrite(model::BaseSchema *record, const QString &modelKey);
    void noteUserChange(model::BaseSchema *record, const QString &modelKey);
    void handleDidSave(const model::SaveNotification &notification);

    std::shared_ptr<model::ManagedObjectContext> m_moc;
    const SyncSchema &m_schema;
    Observer m_observer;
    std::function<void()> m_afterSave;
    std::function<bool()> m_holdStamps;
    int m_observerToken = -1;
    std::unordered_map<model::BaseSchema *, std::unique_ptr<Record>> m_records;
    // Since the last announced save: uid → model key → value the engine wrote.
    QHash<QString, QVariantMap> m_engineWrites;
    QSet<QString> m_engineInserted;
    // Engine writes of a child context while it saves into this one.
    QHash<QString, QVariantMap> m_incoming;
    // Since the last announced save: uid → the committed values (store row)
    // of a record the user changed, for the values before the change.
    QHash<QString, QVariantMap> m_committed;
    QSet<QString> m_reportedKeys;
    bool m_engineWriting = false;
    int m_saveDepth = 0;
    bool m_announced = false;
};

// An open library's engine with its model store, set up in the order the
// engine expects: the manager first (it decides whether to rebuild), then the
// store at the manager's path. A store the model cannot open is not deleted:
// the manager is made again with a forced rebuild, which moves the whole
// device folder aside, and a fresh store is rebuilt from the transactions.
struct ModelSyncSession
{
    std::shared_ptr<model::ManagedObjectContext> moc;
    std::unique_ptr<ModelRecordStore> store;
    std::unique_ptr<QzSyncManager> manager;
    bool rebuiltDamagedStore = false;

    // Throws foundation::QzThrowException when the library or a fresh store
    // cannot be used.
    static std::unique_ptr<ModelSyncSession> open(QzSyncManager::Options options,
                                                  std::shared_ptr<model::AppWorkspace> workspace = nullptr);
    ModelSyncSession() = default;
    ModelSyncSession(const ModelSyncSession &) = delete;
    ModelSyncSession &operator=(const ModelSyncSession &) = delete;
    // Finishes the engine's writes, then lets the store go.
    ~ModelSyncSession();
};

} // namespace tavrel::sync
