#pragma once

#include "sync/syncschema.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrel::sync {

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
    virtual QSet<QString> allUids() = 0;
    // Saves pending edits and announces them to the observers as one set.
    virtual bool save(ChangeOrigin origin) = 0;
};

} // namespace tavrel::sync
