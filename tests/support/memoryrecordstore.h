#pragma once

#include "sync/syncrecordstore.h"

#include <QHash>
#include <QString>

#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::sync {

// A record context over records kept in memory, persisted as one file that is
// replaced as a whole on every save. A test double: it stands beside the
// model's store where the engine's own rules are tested in isolation, and
// never ships in a product library.
class MemoryRecordStore final : public SyncContext
{
public:
    using Observer = std::function<void(const ChangeSet &)>;

    explicit MemoryRecordStore(const SyncSchema &schema = SyncSchema::standard());
    ~MemoryRecordStore() override;
    MemoryRecordStore(const MemoryRecordStore &) = delete;
    MemoryRecordStore &operator=(const MemoryRecordStore &) = delete;

    // Loads the file. A file that cannot be read is moved aside (never
    // deleted: it may hold changes not yet sent) and the store starts empty;
    // returns false then. A missing file is an empty store (true).
    bool open(const QString &path);
    std::optional<QString> movedAsidePath() const { return m_movedAside; }

    void addObserver(Observer observer) { m_observers.push_back(std::move(observer)); }
    // Runs after every save once the store is on disk (the engine writes its
    // status then, so the status never runs ahead of the store).
    void setAfterSave(std::function<void()> afterSave) { m_afterSave = std::move(afterSave); }

    // SyncContext
    const SyncSchema &schema() const override { return m_schema; }
    SyncRecord *find(const QString &uid) override;
    SyncRecord *insert(const QString &entityName, const QString &uid) override;
    QSet<QString> allUids() override;
    void reserve(qsizetype records) override;
    bool save(ChangeOrigin origin) override;

    // Removes a record from the store (a hard delete, announced at save).
    void remove(const QString &uid);
    // Edit helper for callers: the notifying setter.
    void set(const QString &uid, const QString &attribute, const QVariant &value);

    // Every record's values for comparisons (instants in whole seconds;
    // dateUpdated and the sync bookkeeping only when asked for).
    QJsonObject snapshot(bool withBookkeeping) const;
    // One row per record as a compact JSON text (what persisting writes).
    void forEachRow(const std::function<void(const QString &uid, const QByteArray &row)> &visit) const;
    void forEachRecord(const std::function<void(const QString &uid, const QJsonObject &values)> &visit,
                       bool withBookkeeping) const;
    qsizetype recordCount() const;

private:
    class Record;
    friend class Record;
    void noteChange(Record *record, const QString &attribute, const QVariant &previous);

    void listPending(Record *record);
    template <typename RecordPointer>
    static void sortByUid(std::vector<RecordPointer> &records);
    std::vector<const Record *> recordsByUid() const;

    const SyncSchema &m_schema;
    // Owned. Hashed: a rebuild inserts every record once and looks each up;
    // the few callers that need uid order sort once.
    QHash<QString, Record *> m_records;
    std::vector<Observer> m_observers;
    std::function<void()> m_afterSave;
    QString m_path;
    std::optional<QString> m_movedAside;
    // Records made or edited since the last save (each keeps its edits).
    std::vector<Record *> m_pending;
    QMap<QString, RecordChange> m_pendingDeleted;
    std::vector<std::unique_ptr<Record>> m_graveyard; // removed records live until the save
};

// The JSON form of a record value by its declared type (snapshots, tests).
QJsonValue variantToJson(const QVariant &value);

} // namespace tavrel::sync
