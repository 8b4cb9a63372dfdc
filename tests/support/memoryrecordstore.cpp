/*
 * Keeps sync records in a hash keyed by uid, gathers the edits made between saves and persists all
 * records as one JSON object. Insertions, edits with notify set and removals collect in m_pending
 * and m_pendingDeleted. A save turns them into one ChangeSet, passes it to the observers, and then
 * writes the file and calls m_afterSave. The hash has no useful order, so saves and the record
 * visitors sort by uid first.
 */
#include "support/memoryrecordstore.h"

#include "foundation/log.h"
#include "sync/changeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::sync {

namespace {

// A record's values sorted by attribute name (the order of a QVariantMap, so
// rows and snapshots keep their form). A record holds about a dozen values:
// one array and a binary search cost far less than a map node per value.
class RecordValues
{
public:
    using Item = std::pair<QString, QVariant>;

    // The pointer leads into the array, so a later set, remove or assign can leave it dangling.
    // Use it before changing any value.
    const QVariant *find(const QString &attribute) const
    {
        const auto it = lowerBound(m_items, attribute);
        return it != m_items.end() && it->first == attribute ? &it->second : nullptr;
    }
    // Overwrites in place when the attribute is present. Otherwise it inserts where the search
    // ended, which keeps the array sorted and each name unique, as the binary search requires.
    void set(const QString &attribute, const QVariant &value)
    {
        const auto it = lowerBound(m_items, attribute);
        if (it != m_items.end() && it->first == attribute)
            it->second = value;
        else
            m_items.insert(it, Item{attribute, value});
    }
    void remove(const QString &attribute)
    {
        const auto it = lowerBound(m_items, attribute);
        if (it != m_items.end() && it->first == attribute)
            m_items.erase(it);
    }
    // A QVariantMap iterates in ascending key order without duplicates, so the items can be
    // appended as they come and need no sort.
    void assign(const QVariantMap &values)
    {
        m_items.clear();
        m_items.reserve(size_t(values.size()));
        for (auto it = values.begin(); it != values.end(); ++it)
            m_items.emplace_back(it.key(), it.value());
    }
    void reserve(size_t size) { m_items.reserve(size); }
    QVariantMap toMap() const
    {
        QVariantMap map;
        for (const auto &[key, value] : m_items)
            map.insert(key, value);
        return map;
    }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }

private:
    // Templated on the container so that the const find gets a read-only iterator while set and
    // remove get one they can write or erase through. The result may be the end or a greater name,
    // so callers compare the name themselves.
    template <typename Items>
    static auto lowerBound(Items &items, const QString &attribute) -> decltype(items.begin())
    {
        return std::lower_bound(items.begin(), items.end(), attribute,
                                [](const Item &item, const QString &key) { return item.first < key; });
    }
    std::vector<Item> m_items;
};

} // namespace

// One record with its values, sync time and field history, plus the edit state that the store
// gathers for the next save. It keeps a reference to the store and must not outlive it.
class MemoryRecordStore::Record final : public SyncRecord
{
public:
    // The look-up reads m_entity because the entity argument has already been moved from. Members
    // initialise in declaration order, so m_entity must stay declared before m_attributes.
    Record(MemoryRecordStore &store, QString entity, QString uid)
        : m_store(store), m_entity(std::move(entity)), m_uid(std::move(uid)),
          m_attributes(store.m_schema.attributes(m_entity)) {}

    QString entityName() const override { return m_entity; }
    QString uid() const override { return m_uid; }
    QVariant value(const QString &attribute) const override
    {
        const QVariant *value = m_values.find(attribute);
        return value ? *value : QVariant();
    }
    // An invalid QVariant means no value, so setting one removes the attribute. Storing an equal
    // value or clearing an absent one returns early and creates no pending change. With notify
    // false the value still changes and is written by the next save, but this call does not list
    // it for the observers.
    void setValue(const QString &attribute, const QVariant &value, bool notify) override
    {
        if (!m_attributes.contains(attribute)) {
            QZ_LOG_WARNING(QStringLiteral("Warning: Key '") + attribute + QStringLiteral("' is not supported by entity '")
                           + m_entity + QLatin1Char('\''));
            return;
        }
        const QVariant *held = m_values.find(attribute);
        if (held && value.isValid() && *held == value)
            return;
        if (!held && !value.isValid())
            return;
        // Copied before the change, because held points into the array that set and remove may
        // shift or reallocate.
        const QVariant previous = held ? *held : QVariant();
        if (value.isValid())
            m_values.set(attribute, value);
        else
            m_values.remove(attribute);
        if (notify)
            m_store.noteChange(this, attribute, previous);
    }
    std::int64_t syncTime() const override { return m_syncTime; }
    // Like the history setters below, this notes no change, so an observer can stamp a record
    // during a save without listing it as edited again.
    void setSyncTime(std::int64_t version) override { m_syncTime = version; }
    QJsonObject syncHistory() const override { return m_history.toJson(); }
    void setSyncHistory(const QJsonObject &history) override { m_history = FieldHistory::fromJson(history); }
    FieldHistory fieldHistory() const override { return m_history; }
    void setFieldHistory(const FieldHistory &history) override { m_history = history; }

    const QString &uidRef() const { return m_uid; }

    // Edits since the last save: attribute → value before the first of them.
    QVariantMap pendingChanged;
    bool pendingInsert = false; // made since the last save
    bool pendingListed = false; // in the store's list of records to report
    // Set when the store drops the record, so that the next save can skip it in the pending list.
    bool removed = false;
    const RecordValues &values() const { return m_values; }
    void insertDefaults(std::initializer_list<RecordValues::Item> values)
    {
        // Room for a typical record's values, so applying them seldom moves the array.
        m_values.reserve(8);
        // Goes past setValue, so there is neither a schema check nor a noted change. The save adds
        // the default keys to the report itself.
        for (const auto &[key, value] : values)
            m_values.set(key, value);
    }
    const FieldHistory &history() const { return m_history; }
    // Replaces the whole state without checks or change notes. The values must already be typed
    // and limited to the schema's attributes, as open prepares them.
    void load(const QVariantMap &values, std::int64_t syncTime, FieldHistory history)
    {
        m_values.assign(values);
        m_syncTime = syncTime;
        m_history = std::move(history);
    }

private:
    MemoryRecordStore &m_store;
    QString m_entity;
    QString m_uid;
    // The kind's attributes, shared with the schema: one look-up per value set.
    QHash<QString, AttributeType> m_attributes;
    RecordValues m_values;
    std::int64_t m_syncTime = 0;
    FieldHistory m_history;
};

namespace {

// Gives the form used in the store file: dates as ISO text, instants as milliseconds since the
// epoch and bytes as base64. An instant 1.5 seconds after the epoch becomes 1500. The type itself
// is not stored, so reading back needs the schema.
QJsonValue valueToStored(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return qint64(value.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray().toBase64());
    default: return QJsonValue::fromVariant(value);
    }
}

// A JSON string may have been text, a date or bytes, so the schema's type picks the conversion. A
// value of the wrong JSON kind raises no error but turns into a default, such as false for a
// boolean or 0 for an integer.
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

// The text QDate::toString(Qt::ISODate) gives, without its formatter: a
// row holds a date or two and there is one row per record.
void appendIsoDate(QByteArray &out, const QDate &date)
{
    const int year = date.year();
    // The fixed layout below has room for exactly four year digits, so invalid dates and years
    // outside 0 to 9999 take Qt's formatter instead.
    if (!date.isValid() || year < 0 || year > 9999) {
        appendJsonString(out, date.toString(Qt::ISODate));
        return;
    }
    // Ten date characters and two quotes fill the twelve bytes with no terminating zero, so the
    // append passes the size. For the year 2024 the four divisions give 2, 0, 2 and 4.
    char text[12] = {'"', char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                     char('0' + year % 10), '-', char('0' + date.month() / 10), char('0' + date.month() % 10), '-',
                     char('0' + date.day() / 10), char('0' + date.day() % 10), '"'};
    out.append(text, sizeof text);
}

} // namespace

QJsonValue variantToJson(const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    return valueToStored(value);
}

MemoryRecordStore::MemoryRecordStore(const SyncSchema &schema) : m_schema(schema) {}
MemoryRecordStore::~MemoryRecordStore()
{
    // The hash holds plain pointers that the store owns. Removed records have already left it, so
    // they are not deleted here.
    qDeleteAll(m_records);
}

// A missing file counts as a new, empty store and returns true. A file that cannot be opened, or
// does not hold a JSON object, returns false and loads nothing. The path is kept in both cases, so
// the next save writes there.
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
        ok = error.error == QJsonParseError::NoError && doc.isObject();
        root = doc.object();
    }
    // Closed before the rename below, since Windows can refuse to rename a file that is still
    // open.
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
        // Attributes that the schema does not list for this entity are skipped, so the next save
        // writes the record without them.
        for (auto v = stored.begin(); v != stored.end(); ++v)
            if (const auto type = m_schema.attributeType(entity, v.key()))
                values.insert(v.key(), storedToValue(v.value(), *type));
        auto record = std::make_unique<Record>(*this, entity, it.key());
        record->load(std::move(values), r.value(QLatin1String("syncTime")).toInteger(),
                     FieldHistory::fromJson(r.value(QLatin1String("syncHistory")).toObject()));
        // A uid already in the store keeps its present record, and the unique_ptr frees the one
        // just built. Ownership passes to the hash only when the slot was empty.
        if (Record *&slot = m_records[it.key()]; !slot)
            slot = record.release();
    }
    return true;
}

// Gives null for an unknown uid. A removed uid counts as unknown at once, although its record
// object lives on until the end of the next save.
SyncRecord *MemoryRecordStore::find(const QString &uid)
{
    return m_records.value(uid);
}

namespace {

// What a new record holds before anything is set. An insertion reports each
// of them as changed from no value.
const std::array<QString, 3> &insertionDefaultKeys()
{
    // The order matters, because insert pairs each default value with its key by index.
    static const std::array<QString, 3> keys{QStringLiteral("dateCreated"), QStringLiteral("dateUpdated"),
                                             QStringLiteral("deleted_")};
    return keys;
}

} // namespace

SyncRecord *MemoryRecordStore::insert(const QString &entityName, const QString &uid)
{
    // Checked before the look-up, because operator[] adds an entry for a uid it does not know. A
    // refused insertion would otherwise leave a null record in the hash.
    if (!m_schema.hasEntity(entityName) || uid.isEmpty())
        return nullptr;
    // One search finds both whether the uid is taken and where it goes.
    Record *&slot = m_records[uid];
    if (slot)
        return nullptr;
    slot = new Record(*this, entityName, uid);
    // slot refers into the hash and may go stale once the hash changes, while the record's own
    // address stays the same.
    Record *record = slot;
    const auto &keys = insertionDefaultKeys();
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    record->insertDefaults({{keys[0], QDateTime::currentDateTimeUtc()},
                            {keys[1], epoch},
                            {keys[2], false}});
    // The defaults are added to the change at the save.
    record->pendingInsert = true;
    // Listed right away, so that a record which gets no further edit is still reported as
    // inserted.
    listPending(record);
    return record;
}

void MemoryRecordStore::reserve(qsizetype records)
{
    // Only ever grows the table. A count within the present capacity does nothing.
    if (records > m_records.capacity())
        m_records.reserve(records);
}

QSet<QString> MemoryRecordStore::allUids()
{
    QSet<QString> uids;
    uids.reserve(qsizetype(m_records.size()));
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        uids.insert(it.key());
    return uids;
}

template <typename RecordPointer>
void MemoryRecordStore::sortByUid(std::vector<RecordPointer> &records)
{
    // UTF-16 unit order, as QString's operator<. The first twelve units ride
    // along with each record as three numbers, so most comparisons are
    // settled without reaching the records or their text.
    struct Key
    {
        // Each number packs four units with the first in the top 16 bits, so comparing numbers
        // compares text from its start. "ab" packs to 0x0061006200000000 and "abc" to
        // 0x0061006200630000, which is larger, just as "abc" sorts after "ab".
        std::uint64_t head[3];
        // A view into the record's own uid, not a copy. The records must stay alive and unchanged
        // while the sort runs.
        std::u16string_view uid;
        RecordPointer record;
    };
    std::vector<Key> keys;
    keys.reserve(records.size());
    for (RecordPointer record : records) {
        const QString &uid = record->uidRef();
        Key key{{0, 0, 0}, {reinterpret_cast<const char16_t *>(uid.constData()), size_t(uid.size())}, record};
        // Units past the end count as 0, below every unit, as a shorter uid
        // sorts before a longer one it begins.
        for (size_t i = 0; i < 12 && i < key.uid.size(); ++i)
            key.head[i / 4] |= std::uint64_t(key.uid[i]) << (48 - 16 * (i % 4));
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        for (int i = 0; i < 3; ++i)
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i];
        // Reached when the first twelve units tie. The full text then decides, and if one uid
        // begins the other, the shorter comes first.
        return a.uid < b.uid;
    });
    // Writes the sorted pointers back into the caller's vector. The records themselves do not
    // move.
    for (size_t i = 0; i < keys.size(); ++i)
        records[i] = keys[i].record;
}

std::vector<const MemoryRecordStore::Record *> MemoryRecordStore::recordsByUid() const
{
    std::vector<const Record *> records(m_records.cbegin(), m_records.cend());
    sortByUid(records);
    return records;
}

// The flag spares a search of the list and keeps a record from being listed twice. Save resets it,
// so the next edit lists the record again.
void MemoryRecordStore::listPending(Record *record)
{
    if (!record->pendingListed) {
        record->pendingListed = true;
        m_pending.push_back(record);
    }
}

void MemoryRecordStore::noteChange(Record *record, const QString &attribute, const QVariant &previous)
{
    listPending(record);
    // Only the first previous value since the last save is kept. Changing "a" to "b" and then to
    // "c" reports "a" as the old value. Setting it back to "a" still leaves the attribute reported
    // as changed.
    if (!record->pendingChanged.contains(attribute))
        record->pendingChanged.insert(attribute, previous);
}

void MemoryRecordStore::set(const QString &uid, const QString &attribute, const QVariant &value)
{
    if (auto *record = find(uid))
        record->setValue(attribute, value, true);
}

void MemoryRecordStore::remove(const QString &uid)
{
    // Taking the record out frees its uid at once, so a new record may be inserted under it before
    // the save. If the old one had been saved, that save reports both a deletion and an insertion.
    Record *record = m_records.take(uid);
    if (!record)
        return;
    RecordChange change;
    change.entityName = record->entityName();
    change.uid = uid;
    // The report carries the last values, sync time and history by copy, because observers can no
    // longer find the record in the store.
    change.changedValues = record->values().toMap();
    change.changedValues.insert(QStringLiteral("uid"), uid);
    change.changedValues.insert(QStringLiteral("syncTime_"), QVariant::fromValue<qint64>(record->syncTime()));
    QByteArray history;
    record->history().appendJson(history);
    change.changedValues.insert(QStringLiteral("syncHistory_"), history);
    // Its pending edits go with it; it stays in the pending list, marked, until the save.
    record->removed = true;
    // Kept alive beyond this call because m_pending may still point to it, and save reads its
    // removed flag before clearing the graveyard.
    m_graveyard.emplace_back(record);
    // A record inserted since the last save was never reported, so its removal is not reported
    // either.
    if (!record->pendingInsert)
        m_pendingDeleted.insert(uid, change);
}

bool MemoryRecordStore::save(ChangeOrigin origin)
{
    ChangeSet set;
    set.origin = origin;
    for (auto it = m_pendingDeleted.begin(); it != m_pendingDeleted.end(); ++it)
        set.deleted.push_back(it.value());
    // In uid order, as the edits are reported and written.
    std::vector<Record *> pending;
    // The swap empties m_pending before the observers run. An edit that one of them makes is
    // listed for the next save and not added to the set being reported.
    pending.swap(m_pending);
    std::erase_if(pending, [](const Record *record) { return record->removed; });
    sortByUid(pending);
    for (Record *record : pending) {
        // std::exchange moves the old values into the report and leaves an empty map, so later
        // edits start a fresh record of previous values.
        RecordChange change{record->entityName(), record->uidRef(), std::exchange(record->pendingChanged, {}), record};
        // Overwrites what an edit after the insertion may have noted. If deleted_ was set to true
        // before this save, the noted previous value was false, but the report must say there was
        // none.
        if (record->pendingInsert)
            for (const QString &key : insertionDefaultKeys())
                change.changedValues.insert(key, QVariant());
        (record->pendingInsert ? set.inserted : set.updated).push_back(std::move(change));
        record->pendingInsert = false;
        record->pendingListed = false;
    }
    // Cleared before the observers run, so a removal made by one of them is kept for the next
    // save.
    m_pendingDeleted.clear();

    // Observers run before the store is persisted: the engine stores the
    // transaction file and stamps the records' versions, and both must be in
    // the persisted store, never a persisted edit without its file.
    if (!set.inserted.empty() || !set.updated.empty() || !set.deleted.empty())
        for (const auto &observer : m_observers)
            observer(set);

    // A store without a path lives in memory alone, and saving it counts as a success.
    bool written = true;
    if (!m_path.isEmpty()) {
        QJsonObject root;
        for (const Record *record : recordsByUid()) {
            QJsonObject values;
            for (const auto &[key, value] : record->values())
                values.insert(key, valueToStored(value));
            root.insert(record->uidRef(), QJsonObject{{QStringLiteral("_type"), record->entityName()},
                                         {QStringLiteral("syncTime"), qint64(record->syncTime())},
                                         {QStringLiteral("syncHistory"), record->syncHistory()},
                                         {QStringLiteral("values"), values}});
        }
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QSaveFile file(m_path);
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
        // QSaveFile replaces the target only at commit, so a failed or short write leaves the
        // earlier file in place. The changes have been reported by then and are not reported
        // again, but a later save writes all records anew.
        written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!written)
            QZ_LOG_WARNING(QStringLiteral("#sync Local store could not be saved: ") + file.errorString());
    }
    if (m_afterSave)
        m_afterSave();
    // Ends the life of the removed records. Pointers that callers got from find before the removal
    // must not be used after this.
    m_graveyard.clear();
    return written;
}

void MemoryRecordStore::forEachRecord(const std::function<void(const QString &, const QJsonObject &)> &visit,
                                      bool withBookkeeping) const
{
    // Without bookkeeping, dateUpdated, the sync time and the history are left out, so records
    // with equal content can match although they were synced differently. Instants of 1000 ms and
    // 1500 ms both appear as 1.
    for (const Record *record : recordsByUid()) {
        QJsonObject values;
        for (const auto &[key, value] : record->values()) {
            if (!withBookkeeping && key == QLatin1String("dateUpdated"))
                continue;
            // Instants travel as whole seconds; compare them so.
            if (value.typeId() == QMetaType::QDateTime)
                values.insert(key, qint64(value.toDateTime().toSecsSinceEpoch()));
            else
                values.insert(key, valueToStored(value));
        }
        values.insert(QStringLiteral("_type"), record->entityName());
        if (withBookkeeping) {
            values.insert(QStringLiteral("_syncTime"), qint64(record->syncTime()));
            values.insert(QStringLiteral("_syncHistory"), record->syncHistory());
        }
        visit(record->uidRef(), values);
    }
}

void MemoryRecordStore::forEachRow(const std::function<void(const QString &, const QByteArray &)> &visit) const
{
    // Writes the JSON text directly, without building a QJsonObject. The type and sync time come
    // first, then the values in name order, then the history, so equal records give equal bytes.
    QByteArray row;
    for (const Record *record : recordsByUid()) {
        // A fresh buffer of about a row's size: the visitor may keep the last one.
        row = QByteArray();
        row.reserve(512);
        row += "{\"_type\":";
        appendJsonString(row, record->entityName());
        row += ",\"_syncTime\":";
        appendInteger(row, record->syncTime());
        for (const auto &[key, value] : record->values()) {
            row += ',';
            appendJsonString(row, key);
            row += ':';
            // Follows the forms of valueToStored, so instants keep their milliseconds here, unlike
            // in forEachRecord. Types without a case of their own are written as strings.
            switch (value.typeId()) {
            case QMetaType::Bool: row += value.toBool() ? "true" : "false"; break;
            case QMetaType::LongLong:
            case QMetaType::Int: appendInteger(row, value.toLongLong()); break;
            // Uses the fewest digits that read back as the same double, so 0.1 is written as 0.1.
            case QMetaType::Double: row += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest); break;
            case QMetaType::QDate: appendIsoDate(row, value.toDate()); break;
            case QMetaType::QDateTime: appendInteger(row, value.toDateTime().toMSecsSinceEpoch()); break;
            case QMetaType::QByteArray: appendJsonString(row, QString::fromLatin1(value.toByteArray().toBase64())); break;
            // Reads the string inside the variant without copying it. The cast holds because this
            // case has already established the type.
            case QMetaType::QString: appendJsonString(row, *static_cast<const QString *>(value.constData())); break;
            default: appendJsonString(row, value.toString()); break;
            }
        }
        row += ",\"_syncHistory\":";
        record->history().appendJson(row);
        row += '}';
        visit(record->uidRef(), row);
    }
}

QJsonObject MemoryRecordStore::snapshot(bool withBookkeeping) const
{
    QJsonObject root;
    // Collects every visited record into one object keyed by uid, so the whole store is held in
    // memory a second time. The forEach methods hand over one record at a time instead.
    forEachRecord([&](const QString &uid, const QJsonObject &values) { root.insert(uid, values); }, withBookkeeping);
    return root;
}

qsizetype MemoryRecordStore::recordCount() const
{
    return m_records.size();
}

} // namespace tavrel::sync
