/*
 * Keeps records in memory, ordered by uid, and persists them as one JSON object keyed by uid.
 * Edits made with notify, insertions and removals collect in pending sets; save() turns these into
 * one ChangeSet, runs the observers on it, writes the whole store and only then frees removed
 * records. Loading from disk bypasses the pending sets, so opening a store reports no changes. The
 * row and snapshot functions read the live records, unsaved edits included.
 */
#include "sync/memoryrecordstore.h"

#include "foundation/log.h"
#include "sync/changeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

namespace tavrel::sync {

// One record, owned by the store it refers back to, so it must not outlive that store. An
// attribute without a value is absent from the map rather than held as an invalid QVariant.
class MemoryRecordStore::Record final : public SyncRecord
{
public:
    Record(MemoryRecordStore &store, QString entity, QString uid)
        : m_store(store), m_entity(std::move(entity)), m_uid(std::move(uid)) {}

    QString entityName() const override { return m_entity; }
    QString uid() const override { return m_uid; }
    QVariant value(const QString &attribute) const override { return m_values.value(attribute); }
    void setValue(const QString &attribute, const QVariant &value, bool notify) override
    {
        // An attribute the schema does not know for this entity is dropped with a warning, so it
        // neither reaches the store file nor counts as a change.
        if (!m_store.m_schema.attributeType(m_entity, attribute)) {
            QZ_LOG_WARNING(QStringLiteral("Warning: Key '") + attribute + QStringLiteral("' is not supported by entity '")
                           + m_entity + QLatin1Char('\''));
            return;
        }
        // Setting an equal value changes nothing and notes nothing. Validity is compared as well,
        // so that unset and set stay distinct whatever QVariant's comparison says.
        const QVariant previous = m_values.value(attribute);
        if (previous == value && previous.isValid() == value.isValid())
            return;
        if (value.isValid())
            m_values.insert(attribute, value);
        else
            m_values.remove(attribute);
        // Without notify the value still changes and the next save() writes it, but this edit adds
        // nothing to the ChangeSet the observers get.
        if (notify)
            m_store.noteChange(this, attribute, previous);
    }
    std::int64_t syncTime() const override { return m_syncTime; }
    // Version and history are set without noting a change, so an observer can stamp a record
    // during save() without making it pending again.
    void setSyncTime(std::int64_t version) override { m_syncTime = version; }
    QJsonObject syncHistory() const override { return m_history; }
    void setSyncHistory(const QJsonObject &history) override { m_history = history; }

    const QVariantMap &values() const { return m_values; }
    // Replaces the whole content with no schema check and no change noted; callers that want the
    // values reported must add the pending entries themselves, as insert() does.
    void load(QVariantMap values, std::int64_t syncTime, QJsonObject history)
    {
        m_values = std::move(values);
        m_syncTime = syncTime;
        m_history = std::move(history);
    }

private:
    MemoryRecordStore &m_store;
    QString m_entity;
    QString m_uid;
    QVariantMap m_values;
    std::int64_t m_syncTime = 0;
    QJsonObject m_history;
};

namespace {

// Must stay the inverse of storedToValue(): days become ISO text, bytes Base64, and instants
// milliseconds, so 1.5 seconds after the epoch is stored as 1500.
QJsonValue valueToStored(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return qint64(value.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray().toBase64());
    default: return QJsonValue::fromVariant(value);
    }
}

// The schema's type decides the reading, as JSON alone cannot tell a timestamp of 1500 from an
// integer. A stored value of the wrong JSON kind gives that conversion's default, such as false or
// 0.
QVariant storedToValue(const QJsonValue &stored, AttributeType type)
{
    switch (type) {
    case AttributeType::boolean: return stored.toBool();
    case AttributeType::integer: return QVariant::fromValue<qint64>(stored.toInteger());
    case AttributeType::real: return stored.toDouble();
    case AttributeType::day: return QDate::fromString(stored.toString(), Qt::ISODate);
    case AttributeType::timestamp: return QDateTime::fromMSecsSinceEpoch(stored.toInteger(), Qt::UTC);
    case AttributeType::data:
    case AttributeType::jsonData: return QByteArray::fromBase64(stored.toString().toLatin1());
    default: return stored.toString();
    }
}

} // namespace

QJsonValue variantToJson(const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    return valueToStored(value);
}

MemoryRecordStore::MemoryRecordStore(const SyncSchema &schema) : m_schema(schema) {}
MemoryRecordStore::~MemoryRecordStore() = default;

// A missing file is a new, empty store and counts as success. On false the store is empty but
// usable: the path is already set, so the next save() writes a new file there.
bool MemoryRecordStore::open(const QString &path)
{
    m_path = path;
    QFile file(path);
    if (!file.exists())
        return true;
    bool ok = file.open(QIODevice::ReadOnly);
    QJsonObject root;
    if (ok) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        // Valid JSON whose top level is an array is refused like a parse error, and so is an empty
        // file.
        ok = error.error == QJsonParseError::NoError && doc.isObject();
        root = doc.object();
    }
    file.close();
    if (!ok) {
        const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
        QFile::rename(path, aside);
        m_movedAside = aside;
        QZ_LOG_WARNING(QStringLiteral("#sync Local store could not be read, moved aside to ") + aside);
        return false;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject r = it.value().toObject();
        const QString entity = r.value(QLatin1String("_type")).toString();
        QVariantMap values;
        const QJsonObject stored = r.value(QLatin1String("values")).toObject();
        // Attributes the schema no longer lists for the entity are left out here, so the next
        // save() writes the record without them.
        for (auto v = stored.begin(); v != stored.end(); ++v)
            if (const auto type = m_schema.attributeType(entity, v.key()))
                values.insert(v.key(), storedToValue(v.value(), *type));
        auto record = std::make_unique<Record>(*this, entity, it.key());
        record->load(std::move(values), r.value(QLatin1String("syncTime")).toInteger(),
                     r.value(QLatin1String("syncHistory")).toObject());
        m_records.emplace(it.key(), std::move(record));
    }
    return true;
}

// The pointer stays owned by the store. It survives other insertions and removals, and after
// remove() of its own uid it lasts until the end of the next save().
SyncRecord *MemoryRecordStore::find(const QString &uid)
{
    const auto it = m_records.find(uid);
    return it == m_records.end() ? nullptr : it->second.get();
}

// Returns null for an unknown entity, an empty uid or a uid already in use. A uid removed since
// the last save can be inserted again; the save then reports both the deletion and the insertion.
SyncRecord *MemoryRecordStore::insert(const QString &entityName, const QString &uid)
{
    if (!m_schema.hasEntity(entityName) || uid.isEmpty())
        return nullptr;
    // One search finds both whether the uid is taken and where it goes.
    const auto slot = m_records.lower_bound(uid);
    if (slot != m_records.end() && slot->first == uid)
        return nullptr;
    auto record = std::make_unique<Record>(*this, entityName, uid);
    QVariantMap defaults;
    defaults.insert(QStringLiteral("dateCreated"), QDateTime::currentDateTimeUtc());
    defaults.insert(QStringLiteral("dateUpdated"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    defaults.insert(QStringLiteral("deleted_"), false);
    // load() notes no change, so the loop below enters each default as changed from an invalid
    // value, meaning there was none before.
    record->load(defaults, 0, {});
    Record *raw = record.get();
    m_records.emplace_hint(slot, uid, std::move(record));
    m_pendingInserted.insert(uid);
    auto &changed = m_pendingChanged[uid];
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        changed.insert(it.key(), QVariant());
    return raw;
}

QSet<QString> MemoryRecordStore::allUids()
{
    QSet<QString> uids;
    for (const auto &[uid, record] : m_records)
        uids.insert(uid);
    return uids;
}

// Keeps only the first previous value since the last save. For edits 1 to 2 to 3 the entry holds
// 1, and it stays even if the value returns to 1, so the record is still reported.
void MemoryRecordStore::noteChange(Record *record, const QString &attribute, const QVariant &previous)
{
    auto &changed = m_pendingChanged[record->uid()];
    if (!changed.contains(attribute))
        changed.insert(attribute, previous);
}

void MemoryRecordStore::set(const QString &uid, const QString &attribute, const QVariant &value)
{
    if (auto *record = find(uid))
        record->setValue(attribute, value, true);
}

void MemoryRecordStore::remove(const QString &uid)
{
    auto it = m_records.find(uid);
    if (it == m_records.end())
        return;
    // Filled before the record is moved out of the map. It carries the last values, unsaved edits
    // included, plus the uid, version and history, so observers need no live record.
    RecordChange change;
    change.entityName = it->second->entityName();
    change.uid = uid;
    change.changedValues = it->second->values();
    change.changedValues.insert(QStringLiteral("uid"), uid);
    change.changedValues.insert(QStringLiteral("syncTime_"), QVariant::fromValue<qint64>(it->second->syncTime()));
    change.changedValues.insert(QStringLiteral("syncHistory_"),
                                QJsonDocument(it->second->syncHistory()).toJson(QJsonDocument::Compact));
    // Parked instead of destroyed, so pointers handed out earlier stay valid until save() clears
    // this list.
    m_graveyard.push_back(std::move(it->second));
    m_records.erase(it);
    m_pendingChanged.remove(uid);
    // A record inserted and removed between two saves leaves no trace, as observers never heard of
    // it.
    if (!m_pendingInserted.remove(uid))
        m_pendingDeleted.insert(uid, change);
}

bool MemoryRecordStore::save(ChangeOrigin origin)
{
    ChangeSet set;
    set.origin = origin;
    for (auto it = m_pendingDeleted.begin(); it != m_pendingDeleted.end(); ++it)
        set.deleted.push_back(it.value());
    for (auto it = m_pendingChanged.begin(); it != m_pendingChanged.end(); ++it) {
        Record *record = static_cast<Record *>(find(it.key()));
        if (!record)
            continue;
        RecordChange change{record->entityName(), record->uid(), it.value(), record};
        (m_pendingInserted.contains(it.key()) ? set.inserted : set.updated).push_back(std::move(change));
    }
    // Cleared before the observers run: an edit they make with notify goes into the next save's
    // ChangeSet, though its value is already written by this one.
    m_pendingChanged.clear();
    m_pendingInserted.clear();
    m_pendingDeleted.clear();

    // Observers run before the store is persisted: the engine stores the
    // transaction file and stamps the records' versions, and both must be in
    // the persisted store, never a persisted edit without its file.
    if (!set.inserted.empty() || !set.updated.empty() || !set.deleted.empty())
        for (const auto &observer : m_observers)
            observer(set);

    bool written = true;
    // An empty path means a store in memory only; save() then still runs the observers and reports
    // success.
    if (!m_path.isEmpty()) {
        QJsonObject root;
        for (const auto &[uid, record] : m_records) {
            QJsonObject values;
            for (auto v = record->values().begin(); v != record->values().end(); ++v)
                values.insert(v.key(), valueToStored(v.value()));
            root.insert(uid, QJsonObject{{QStringLiteral("_type"), record->entityName()},
                                         {QStringLiteral("syncTime"), qint64(record->syncTime())},
                                         {QStringLiteral("syncHistory"), record->syncHistory()},
                                         {QStringLiteral("values"), values}});
        }
        // QSaveFile does not create missing folders. It replaces the target only at commit(), so a
        // failure leaves the previous file as it was, and the next save() writes the full store
        // again.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QSaveFile file(m_path);
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
        written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!written)
            QZ_LOG_WARNING(QStringLiteral("#sync Local store could not be saved: ") + file.errorString());
    }
    // Runs after a failed write too, and before the removed records are freed.
    if (m_afterSave)
        m_afterSave();
    m_graveyard.clear();
    return written;
}

// Visits records in uid order. Without bookkeeping, dateUpdated, version and history are left out,
// so stores with equal content but different sync histories give equal objects.
void MemoryRecordStore::forEachRecord(const std::function<void(const QString &, const QJsonObject &)> &visit,
                                      bool withBookkeeping) const
{
    for (const auto &[uid, record] : m_records) {
        QJsonObject values;
        for (auto v = record->values().begin(); v != record->values().end(); ++v) {
            if (!withBookkeeping && v.key() == QLatin1String("dateUpdated"))
                continue;
            // Instants travel as whole seconds; compare them so.
            if (v.value().typeId() == QMetaType::QDateTime)
                values.insert(v.key(), qint64(v.value().toDateTime().toSecsSinceEpoch()));
            else
                values.insert(v.key(), valueToStored(v.value()));
        }
        values.insert(QStringLiteral("_type"), record->entityName());
        if (withBookkeeping) {
            values.insert(QStringLiteral("_syncTime"), qint64(record->syncTime()));
            values.insert(QStringLiteral("_syncHistory"), record->syncHistory());
        }
        visit(uid, values);
    }
}

// Writes each row's JSON text directly instead of building a QJsonObject. The order is fixed:
// type, version, attributes sorted by name, then history, so equal records give equal bytes.
void MemoryRecordStore::forEachRow(const std::function<void(const QString &, const QByteArray &)> &visit) const
{
    QByteArray row;
    for (const auto &[uid, record] : m_records) {
        // A fresh buffer of about a row's size: the visitor may keep the last one.
        row = QByteArray();
        row.reserve(512);
        row += "{\"_type\":";
        appendJsonString(row, record->entityName());
        row += ",\"_syncTime\":";
        row += QByteArray::number(record->syncTime());
        for (auto v = record->values().begin(); v != record->values().end(); ++v) {
            row += ',';
            appendJsonString(row, v.key());
            row += ':';
            const QVariant &value = v.value();
            switch (value.typeId()) {
            case QMetaType::Bool: row += value.toBool() ? "true" : "false"; break;
            case QMetaType::LongLong:
            case QMetaType::Int: row += QByteArray::number(value.toLongLong()); break;
            // The shortest form that reads back as the same double, so 0.1 is written as 0.1.
            case QMetaType::Double: row += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest); break;
            case QMetaType::QDate: appendJsonString(row, value.toDate().toString(Qt::ISODate)); break;
            case QMetaType::QDateTime: row += QByteArray::number(value.toDateTime().toMSecsSinceEpoch()); break;
            case QMetaType::QByteArray: appendJsonString(row, QString::fromLatin1(value.toByteArray().toBase64())); break;
            default: appendJsonString(row, value.toString()); break;
            }
        }
        row += ",\"_syncHistory\":";
        appendChangeLine(row, record->syncHistory());
        row += '}';
        visit(uid, row);
    }
}

// Holds every record at once; forEachRecord() suits callers that can take them one by one.
QJsonObject MemoryRecordStore::snapshot(bool withBookkeeping) const
{
    QJsonObject root;
    forEachRecord([&](const QString &uid, const QJsonObject &values) { root.insert(uid, values); }, withBookkeeping);
    return root;
}

// Counts unsaved insertions, but not removed records still waiting to be freed.
qsizetype MemoryRecordStore::recordCount() const
{
    return qsizetype(m_records.size());
}

} // namespace tavrel::sync
