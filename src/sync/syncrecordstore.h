#pragma once

#include "sync/syncschema.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrel::sync {

inline constexpr const char *kWritersKey = "_writers";

// Per history key (an internal attribute name, or "field.subkey" for an
// entry of a merged field; writer and reader use the same keys): the version
// at which the value held here was set, and which installation set it when
// that is not this one. Stored in the record as a JSON object of key →
// version with the writers under "_writers".
//
// Kept as one small array sorted by key in code-point order: a record has a
// handful of keys, so a binary search beats hashing, one allocation holds
// them all, copies share it until written, and the stored text comes out in
// the writer's member order without sorting.
class FieldHistory
{
public:
    struct Stamp
    {
        std::int64_t version = 0;
        QString writer; // empty: this installation
    };
    static FieldHistory fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The bytes writeChangeLine(toJson()) gives, without the JSON object.
    void appendJson(QByteArray &out) const;

    // Only integral versions count; anything else is no history.
    const Stamp *find(const QString &key) const;
    void set(const QString &key, std::int64_t version, const QString &writer, const QString &localClientId);
    bool contains(const QString &key) const { return find(key) != nullptr; }
    // The keys that begin with `prefix` (the entries of one merged field),
    // with their stamps.
    std::vector<std::pair<QString, Stamp>> startingWith(const QString &prefix) const;
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    struct Entry
    {
        QString key;
        Stamp stamp;
    };
    qsizetype lowerBound(QStringView key) const;
    QList<Entry> m_entries;
};

// What the sync engine needs of a record and of a record context. The
// record store of the model satisfies it through a thin adapter; the engine
// never reaches past it, so it can be tested and simulated on its own store.
//
// Values by declared type (SyncSchema): bool, qint64, double, decimal text
// (QString), QString, QDate (day), QDateTime, QByteArray, uid text
// (reference), JSON text (QString) or JSON bytes (QByteArray). An invalid
// QVariant is "no value".
class SyncRecord
{
public:
    virtual ~SyncRecord() = default;
    virtual QString entityName() const = 0;
    virtual QString uid() const = 0;
    virtual QVariant value(const QString &attribute) const = 0;
    // notify=false changes the value without it counting as a local change
    // (sync bookkeeping, values applied during a rebuild).
    virtual void setValue(const QString &attribute, const QVariant &value, bool notify) = 0;

    virtual std::int64_t syncTime() const = 0;
    virtual void setSyncTime(std::int64_t version) = 0;
    virtual QJsonObject syncHistory() const = 0;
    virtual void setSyncHistory(const QJsonObject &history) = 0;
    // The same history in its working form. The defaults go through the JSON
    // object; a store that keeps the working form skips that round trip,
    // which a rebuild would otherwise pay on every line.
    virtual FieldHistory fieldHistory() const { return FieldHistory::fromJson(syncHistory()); }
    virtual void setFieldHistory(const FieldHistory &history) { setSyncHistory(history.toJson()); }
};

// Who made a saved change set: the engine writes transaction files only for
// local ones, so changes it applied itself never travel back.
enum class ChangeOrigin { local, remote };

struct RecordChange
{
    QString entityName;
    QString uid;
    // attribute → value before the change (invalid: none before).
    QVariantMap changedValues;
    SyncRecord *record = nullptr; // null for removed records
};

struct ChangeSet
{
    ChangeOrigin origin = ChangeOrigin::local;
    std::vector<RecordChange> inserted;
    std::vector<RecordChange> updated;
    // Removed from the store; changedValues holds the committed values.
    std::vector<RecordChange> deleted;
    // The store's journal entry of this set (0: the store keeps none): it
    // stays until the file that carries the set is stored.
    std::int64_t journalEntry = 0;
    // uid → keys of its updated changedValues touched since the last save
    // whose value is the stored one again (an undone edit): announced like
    // any change, written into no line.
    QHash<QString, QSet<QString>> takenBack;
};

class SyncContext
{
public:
    virtual ~SyncContext() = default;
    virtual const SyncSchema &schema() const = 0;
    // Any kind, soft-deleted records included.
    virtual SyncRecord *find(const QString &uid) = 0;
    // A new record of a kind the schema knows, with the insertion defaults
    // (dateUpdated 0 s, deleted_ false); null for any other kind.
    virtual SyncRecord *insert(const QString &entityName, const QString &uid) = 0;
    // As insert(), for a uid the caller found in none of this run's records
    // nor in allUids() taken during it: the store need not look for it again.
    virtual SyncRecord *insertUnlisted(const QString &entityName, const QString &uid)
    {
        return insert(entityName, uid);
    }
    virtual QSet<QString> allUids() = 0;
    // Removes the record from the store at the next save, as the change of
    // another installation (it travels nowhere). False when this context
    // cannot remove records; the caller then marks the record deleted.
    virtual bool remove(SyncRecord *record)
    {
        (void)record;
        return false;
    }
    // A hint before many insertions (a rebuild): room for about this many
    // records in all, so the store need not grow step by step.
    virtual void reserve(qsizetype records) { (void)records; }
    // Saves pending edits and announces them to the observers as one set.
    virtual bool save(ChangeOrigin origin) = 0;
};

} // namespace tavrel::sync
