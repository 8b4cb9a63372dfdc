#pragma once

#include "sync/syncrecordstore.h"
#include "sync/syncstate.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrel::sync {

struct TaxValue
{
    double percent = 0;
    double amount = 0;
};

// Applies one change line of another installation to a record context,
// field by field under the version rule. Lives for one sync run: it holds the
// run's record cache and tax values.
class ChangeApplier
{
public:
    ChangeApplier(SyncState &state, SyncContext &context) : m_state(state), m_context(context) {}

    // True when at least one field or entry took the incoming value.
    bool applySingleChange(const QJsonObject &change, const QString &uid, std::int64_t vtRemote,
                           std::int64_t transactionTimestamp, const QString &remoteClientId, QSet<QString> &affectedKeys);

    // The run's record cache: found or made in this run.
    SyncRecord *cachedRecord(const QString &uid);
    bool uidExistsInDatabase(const QString &uid);
    void rememberRecord(const QString &uid, SyncRecord *record) { m_entityCache.insert(uid, record); }
    bool isCached(const QString &uid) const { return m_entityCache.contains(uid); }
    qsizetype cachedRecordCount() const { return m_entityCache.size(); }
    void clearRecordCaches();
    // Whether the record was removed for good: its lines are dropped.
    bool isPurged(const QString &uid) const;
    // Room for about this many records in the run's cache and the store.
    void reserveRecords(qsizetype records);

private:
    struct Line;
    // Whether the record is in the run's cache or the store.
    bool holdsRecord(const QString &uid);
    // A removal line (see isRemovalLine()): the record leaves the store.
    bool applyPurge(const QString &uid, const QString &remoteClientId, QSet<QString> &affectedKeys);
    // What the per-field rules make of one incoming key of one kind: the same
    // for every line, so worked out once per run.
    struct FieldPlan
    {
        QString name;
        bool skip = false;
        bool merged = false;
        bool amount = false; // read as decimal text whatever its declared type
        bool day = false;    // read as a day number whatever its declared type
        bool flag = false;
        bool instant = false; // "created"/"updated": whole seconds
        bool neverApplied = false;
        std::optional<AttributeType> type;
    };
    using FieldPlans = QHash<QString, FieldPlan>;
    const FieldPlan &planFor(FieldPlans &plans, const QString &entity, const QString &key);
    bool changeNewerAsHistory(Line &line, const QString &key);
    void applyFieldValue(Line &line, const QString &name, const QVariant &value);
    void applyMerged(Line &line, const QString &name, const QJsonObject &object);
    std::optional<QVariant> convertIncoming(const FieldPlan &plan, const QJsonValue &value);
    bool acceptsSourceLine(const QJsonObject &change, SyncRecord *record, const QString &remoteClientId) const;

    SyncState &m_state;
    SyncContext &m_context;
    QHash<QString, SyncRecord *> m_entityCache;
    std::optional<QSet<QString>> m_existingUids;
    QHash<QString, TaxValue> m_taxValues;
    QHash<QString, FieldPlans> m_fieldPlans;
};

} // namespace tavrel::sync
