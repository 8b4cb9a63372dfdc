#include "sync/modelrecordstore.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzdates.h"
#include "model/records/baseschema.h"
#include "model/store/fetchrequest.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "sync/syncfilestore.h"

#include <QDataStream>
#include <QFile>
#include <QJsonDocument>

#include <utility>

namespace tavrel::sync {

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

// Two values in the engine's form that a line would state alike: a null
// text and an empty one are not the same value.
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QString && a.toString().isNull() != b.toString().isNull())
        return false;
    return a == b;
}

// Model slot → the engine's form of the declared type.
QVariant toEngine(const std::optional<AttributeType> &type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (!type)
        return value;
    switch (*type) {
    case AttributeType::boolean: return value.toBool();
    case AttributeType::integer: return QVariant::fromValue<qint64>(value.toLongLong());
    case AttributeType::real: return value.toDouble();
    case AttributeType::decimal:
        if (value.metaType() == QMetaType::fromType<tavrel::foundation::Decimal>())
            return value.value<tavrel::foundation::Decimal>().toString();
        return value.toString();
    case AttributeType::day:
        // The model keeps a day as an instant of that local day (see its
        // attribute coercion); it reads as the day the model shows.
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        return tavrel::foundation::qzCalendarDay(value.toDateTime());
    case AttributeType::timestamp: return value.toDateTime().toUTC();
    case AttributeType::data:
    case AttributeType::jsonData: return value.toByteArray();
    case AttributeType::string:
    case AttributeType::reference:
    case AttributeType::jsonText: return value.toString();
    }
    return value;
}

// The engine's value → what the model's keyed setter takes (it coerces the
// rest, days included).
QVariant toModel(AttributeType type, const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (type == AttributeType::decimal && value.typeId() == QMetaType::QString) {
        const auto decimal = tavrel::foundation::Decimal::fromString(value.toString());
        return decimal ? QVariant::fromValue(*decimal) : QVariant();
    }
    return value;
}

} // namespace

class ModelRecordStore::Record final : public SyncRecord
{
public:
    Record(ModelRecordStore &store, tavrel::model::BaseSchema *record)
        : m_store(store), m_record(record), m_id(record->objectID()) {}

    tavrel::model::ObjectID objectID() const { return m_id; }
    tavrel::model::BaseSchema *model() const { return m_record; }

    QString entityName() const override { return m_record->entityName(); }
    QString uid() const override { return m_record->uid(); }
    QVariant value(const QString &attribute) const override
    {
        const QString entity = m_record->entityName();
        return toEngine(m_store.m_schema.attributeType(entity, attribute),
                        m_record->value(attribute));
    }
    void setValue(const QString &attribute, const QVariant &value, bool notify) override
    {
        const QString entity = m_record->entityName();
        const auto type = m_store.m_schema.attributeType(entity, attribute);
        const QString &key = attribute;
        if (!type || !m_record->qzEntityKeys().contains(key)) {
            // Fields other installations send but this model keeps no column
            // for: said once, not for every line that carries them.
            if (!m_store.m_reportedKeys.contains(entity + QLatin1Char('.') + attribute)) {
                m_store.m_reportedKeys.insert(entity + QLatin1Char('.') + attribute);
                QZ_LOG_WARNING(QStringLiteral("#sync Key '") + attribute + QStringLiteral("' is not supported by entity '")
                               + entity + QLatin1Char('\''));
            }
            return;
        }
        EngineWrite guard(m_store);
        if (notify)
            m_record->qzSetValue(toModel(*type, value), key);
        else
            m_record->qzSetPrimitiveValue(toModel(*type, value), key);
        m_store.noteEngineWrite(m_record, key);
    }
    std::int64_t syncTime() const override { return m_record->syncTime_(); }
    void setSyncTime(std::int64_t version) override
    {
        m_record->setPrimitiveRawValue(tavrel::model::BaseSchema::a_syncTime_, QVariant(qlonglong(version)));
        m_store.noteEngineWrite(m_record, QStringLiteral("syncTime_"));
    }
    QJsonObject syncHistory() const override
    {
        return QJsonDocument::fromJson(m_record->rawValue(tavrel::model::BaseSchema::a_syncHistory_).toByteArray()).object();
    }
    void setSyncHistory(const QJsonObject &history) override
    {
        m_record->setPrimitiveRawValue(tavrel::model::BaseSchema::a_syncHistory_,
                                       QVariant(QJsonDocument(history).toJson(QJsonDocument::Compact)));
        m_store.noteEngineWrite(m_record, QStringLiteral("syncHistory_"));
    }
    // The engine reads and stamps a record's history on every line it
    // applies: a record not stamped yet has nothing to parse, and the stored
    // text is written straight from the stamps, not through a JSON object.
    FieldHistory fieldHistory() const override
    {
        const QByteArray text = m_record->rawValue(tavrel::model::BaseSchema::a_syncHistory_).toByteArray();
        return text.isEmpty() ? FieldHistory() : FieldHistory::fromJson(QJsonDocument::fromJson(text).object());
    }
    void setFieldHistory(const FieldHistory &history) override
    {
        QByteArray text;
        history.appendJson(text);
        m_record->setPrimitiveRawValue(tavrel::model::BaseSchema::a_syncHistory_, QVariant(text));
        m_store.noteEngineWrite(m_record, QStringLiteral("syncHistory_"));
    }

    // Applied remote values are no user action: nothing to undo, and the
    // value observer must not take them for user edits.
    class EngineWrite
    {
    public:
        explicit EngineWrite(ModelRecordStore &store) : m_store(store), m_undo(store.m_moc->undoManager())
        {
            m_wasWriting = m_store.m_engineWriting;
            m_store.m_engineWriting = true;
            if (m_undo)
                m_undo->disableUndoRegistration();
        }
        ~EngineWrite()
        {
            if (m_undo)
                m_undo->enableUndoRegistration();
            m_store.m_engineWriting = m_wasWriting;
        }
        EngineWrite(const EngineWrite &) = delete;
        EngineWrite &operator=(const EngineWrite &) = delete;

    private:
        ModelRecordStore &m_store;
        tavrel::model::KVUndoManager *m_undo;
        bool m_wasWriting = false;
    };

private:
    ModelRecordStore &m_store;
    tavrel::model::BaseSchema *m_record;
    tavrel::model::ObjectID m_id;
};

ModelRecordStore::ModelRecordStore(std::shared_ptr<tavrel::model::ManagedObjectContext> moc, const SyncSchema &schema)
    : m_moc(std::move(moc)), m_schema(schema)
{
    connect(m_moc.get(), &tavrel::model::ManagedObjectContext::didSave, this, &ModelRecordStore::handleDidSave,
            Qt::DirectConnection);
    m_observerToken = m_moc->addValueObserver([this](tavrel::model::BaseSchema *record, const QString &key) {
        if (m_engineWriting)
            return;
        if (!m_incoming.isEmpty()) {
            const auto incoming = m_incoming.find(record->uid());
            if (incoming != m_incoming.end() && incoming->contains(key)
                && sameValue(incoming->value(key), record->value(key))) {
                incoming->remove(key);
                noteEngineWrite(record, key);
                return;
            }
        }
        noteUserChange(record, key);
    });
}

ModelRecordStore::~ModelRecordStore()
{
    m_moc->removeValueObserver(m_observerToken);
    if (m_journalling)
        m_moc->setSaveJournal({});
}

ModelRecordStore::Record *ModelRecordStore::wrap(tavrel::model::BaseSchema *record)
{
    if (!record)
        return nullptr;
    auto &slot = m_records[record];
    if (!slot)
        slot = std::make_unique<Record>(*this, record);
    return slot.get();
}

SyncRecord *ModelRecordStore::find(const QString &uid)
{
    return wrap(tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(m_moc.get(), uid));
}

bool ModelRecordStore::isUidTaken(const QString &uid)
{
    // Callers insert only after find() came back empty, so this guard meets
    // a taken uid only by mistake. It asks the stored rows and this store's
    // own unsaved insertions, not find(): a find weighs every unsaved record
    // of the context, so asking it for each new record made a rebuild grow
    // with the square of its lines.
    // The rows are asked straight, not through a parsed predicate and a
    // fetch: a rebuild asks once for every record it makes.
    if (m_engineInserted.contains(uid))
        return true;
    const std::shared_ptr<tavrel::model::RecordStore> store = m_moc->persistentStoreCoordinator();
    return store && store->containsUid(uid);
}

SyncRecord *ModelRecordStore::insert(const QString &entityName, const QString &uid)
{
    if (isUidTaken(uid))
        return nullptr;
    return insertRecord(entityName, uid);
}

SyncRecord *ModelRecordStore::insertUnlisted(const QString &entityName, const QString &uid)
{
    // While a rebuild saves what it has applied so far, the store is busy
    // writing on the main thread; a look-up here would wait for that write.
    if (m_engineInserted.contains(uid))
        return nullptr;
    return insertRecord(entityName, uid);
}

SyncRecord *ModelRecordStore::insertRecord(const QString &entityName, const QString &uid)
{
    if (!m_schema.hasEntity(entityName) || uid.isEmpty())
        return nullptr;
    Record::EngineWrite guard(*this);
    tavrel::model::BaseSchema *record = m_moc->insertNewObject(entityName, uid);
    if (!record)
        return nullptr;
    m_engineInserted.insert(uid);
    return wrap(record);
}

QSet<QString> ModelRecordStore::allUids()
{
    QSet<QString> uids;
    for (tavrel::model::BaseSchema *record : m_moc->qzFetch(tavrel::model::BaseSchema::staticEntityName()))
        uids.insert(record->uid());
    return uids;
}

bool ModelRecordStore::remove(SyncRecord *record)
{
    tavrel::model::BaseSchema *model = static_cast<Record *>(record)->model();
    const QString uid = model->uid();
    Record::EngineWrite guard(*this);
    m_engineWrites.remove(uid);
    m_committed.remove(uid);
    m_engineInserted.remove(uid);
    m_engineRemoved.insert(uid);
    m_moc->deleteObject(model);
    return true;
}

void ModelRecordStore::noteEngineWrite(tavrel::model::BaseSchema *record, const QString &key)
{
    // A record the engine inserted is announced as the engine's whatever
    // its keys hold, so its values need no note; a rebuild writes a dozen
    // keys into every record it makes.
    const QString uid = record->uid();
    if (m_engineInserted.contains(uid))
        return;
    m_engineWrites[uid].insert(key, record->value(key));
}

ModelRecordStore::EngineWrites ModelRecordStore::takeEngineWrites()
{
    EngineWrites out{std::move(m_engineWrites), std::move(m_engineInserted), std::move(m_engineRemoved)};
    m_engineWrites.clear();
    m_engineInserted.clear();
    m_engineRemoved.clear();
    return out;
}

void ModelRecordStore::expectMerge(const EngineWrites &writes)
{
    for (auto it = writes.values.begin(); it != writes.values.end(); ++it) {
        QVariantMap &slot = m_incoming[it.key()];
        for (auto value = it->begin(); value != it->end(); ++value)
            slot.insert(value.key(), value.value());
    }
    m_engineInserted.unite(writes.inserted);
    m_engineRemoved.unite(writes.removed);
}

void ModelRecordStore::endMerge()
{
    m_incoming.clear();
}

bool ModelRecordStore::hasLocalChanges() const
{
    for (tavrel::model::BaseSchema *record : m_moc->changedObjects()) {
        const QString uid = record->uid();
        if (record->isInserted()) {
            if (!m_engineInserted.contains(uid))
                return true;
            continue;
        }
        if (record->isDeleted()) {
            if (!m_engineRemoved.contains(uid))
                return true;
            continue;
        }
        const auto writes = m_engineWrites.constFind(uid);
        for (const QString &key : record->changedKeys()) {
            if (writes == m_engineWrites.constEnd() || !writes->contains(key)
                || !sameValue(writes->value(key), record->value(key)))
                return true;
        }
    }
    return false;
}

void ModelRecordStore::noteUserChange(tavrel::model::BaseSchema *record, const QString &key)
{
    const QString uid = record->uid();
    auto writes = m_engineWrites.find(uid);
    if (writes != m_engineWrites.end())
        writes->remove(key);
    if (m_committed.contains(uid))
        return;
    // The store still holds the values before this save window: the engine
    // needs them to write merged fields as patches and to move duplicate keys.
    QVariantMap committed;
    if (record->qzObjectID()) {
        tavrel::model::FetchRequest request(record->entityName());
        request.predicate = tavrel::model::Predicate::format(QStringLiteral("uid = %@"), {uid});
        request.resultType = tavrel::model::FetchResultType::dictionary;
        request.includesSubentities = false;
        request.fetchLimit = 1;
        const QList<QVariantMap> rows = m_moc->executeDictionaries(request);
        if (!rows.isEmpty())
            committed = rows.first();
    }
    m_committed.insert(uid, committed);
}

bool ModelRecordStore::save(ChangeOrigin origin)
{
    // The origin is not trusted for the whole set: user edits pending in the
    // main context when the engine saves its applied changes are local all
    // the same and must travel. Each key is sorted when the save is announced.
    Q_UNUSED(origin);
    m_announced = false;
    bool ok = true;
    if (m_moc->hasChanges() || m_moc->hasJournalRemovals()) {
        QString error;
        ok = m_moc->save(&error);
        if (!ok)
            QZ_LOG_WARNING(QStringLiteral("#sync Local store could not be saved: ") + error);
    }
    if (!m_announced && m_afterSave)
        m_afterSave();
    return ok;
}

void ModelRecordStore::splitByOrigin(const tavrel::model::SaveNotification &notification, ChangeSet &local,
                                     ChangeSet &remote)
{
    local.origin = ChangeOrigin::local;
    remote.origin = ChangeOrigin::remote;
    // A new record has no values before: its keys alone tell. Records of a
    // kind mostly set the same keys, so they share one map of them.
    QStringList sharedKeys;
    QVariantMap sharedValues;
    for (const tavrel::model::RecordChange &change : notification.inserted) {
        if (change.changedKeys != sharedKeys) {
            sharedKeys = change.changedKeys;
            sharedValues.clear();
            for (const QString &key : change.changedKeys)
                sharedValues.insert(key, QVariant());
        }
        RecordChange out{change.entityName, change.uid, sharedValues, wrap(change.record)};
        (m_engineInserted.contains(change.uid) ? remote : local).inserted.push_back(std::move(out));
    }
    for (const tavrel::model::RecordChange &change : notification.updated) {
        const QVariantMap writes = m_engineWrites.value(change.uid);
        const QVariantMap committed = m_committed.value(change.uid);
        RecordChange mine{change.entityName, change.uid, {}, wrap(change.record)};
        RecordChange theirs = mine;
        for (const QString &key : change.changedKeys) {
            const QString &attribute = key;
            const auto written = writes.constFind(key);
            if (written != writes.constEnd() && sameValue(*written, change.values.value(key))) {
                theirs.changedValues.insert(attribute, QVariant());
                continue;
            }
            const auto type = m_schema.attributeType(change.entityName, attribute);
            QVariant before = toEngine(type, committed.value(key));
            // A key touched and then taken back (an undone edit, a text typed
            // over with itself) holds the stored value again: a line for it
            // would hand the other installations, and the record's history,
            // a change of nothing. The windows still hear of it, as they show
            // what a save announces. Without the stored row nothing is weighed.
            if (!committed.isEmpty() && sameStoredValue(before, toEngine(type, change.values.value(key))))
                local.takenBack[change.uid].insert(attribute);
            mine.changedValues.insert(attribute, std::move(before));
        }
        if (!mine.changedValues.isEmpty())
            local.updated.push_back(std::move(mine));
        if (!theirs.changedValues.isEmpty())
            remote.updated.push_back(std::move(theirs));
    }
    for (const tavrel::model::RecordChange &change : notification.deleted) {
        // The engine removes only records another installation removed for good.
        RecordChange out{change.entityName, change.uid, {}, nullptr};
        for (auto it = change.values.begin(); it != change.values.end(); ++it) {
            const QString &attribute = it.key();
            const auto type = m_schema.attributeType(change.entityName, attribute);
            out.changedValues.insert(attribute, type ? toEngine(type, it.value()) : it.value());
        }
        (m_engineRemoved.contains(change.uid) ? remote : local).deleted.push_back(std::move(out));
    }
}

namespace {

constexpr quint32 kJournalFormat = 1;

// Values the journal keeps: what the engine reads of a change set.
bool journalled(const QVariant &value)
{
    return !value.isValid() || value.typeId() < QMetaType::User;
}

} // namespace

QByteArray ModelRecordStore::journalData(const tavrel::model::SaveNotification &pending)
{
    m_splitLocal = {};
    m_splitRemote = {};
    splitByOrigin(pending, m_splitLocal, m_splitRemote);
    m_splitFor = &pending;
    const ChangeSet &local = m_splitLocal;
    if (local.inserted.empty() && local.updated.empty() && local.deleted.empty())
        return {};
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kJournalFormat;
    for (const auto *list : {&local.inserted, &local.updated, &local.deleted}) {
        out << quint32(list->size());
        for (const RecordChange &change : *list) {
            const QSet<QString> takenBack = local.takenBack.value(change.uid);
            QVariantMap values;
            for (auto it = change.changedValues.begin(); it != change.changedValues.end(); ++it)
                if (journalled(it.value()) && !takenBack.contains(it.key()))
                    values.insert(it.key(), it.value());
            out << change.entityName << change.uid << values;
        }
    }
    return data;
}

void ModelRecordStore::enableJournal()
{
    if (m_journalling)
        return;
    m_journalling = true;
    m_moc->setSaveJournal([this](const tavrel::model::SaveNotification &pending) { return journalData(pending); });
}

std::vector<ModelRecordStore::JournalEntry> ModelRecordStore::journalEntries()
{
    std::vector<JournalEntry> out;
    const std::shared_ptr<tavrel::model::RecordStore> store = m_moc->persistentStoreCoordinator();
    if (!store)
        return out;
    QString error;
    const auto stored = store->journalEntries(&error);
    if (!error.isEmpty())
        QZ_LOG_WARNING(QStringLiteral("#sync Unsent changes could not be read: ") + error);
    for (const tavrel::model::RecordStore::JournalEntry &row : stored) {
        JournalEntry entry;
        entry.id = row.id;
        entry.mark = row.mark;
        entry.changes.origin = ChangeOrigin::local;
        entry.changes.journalEntry = row.id;
        QDataStream in(row.data);
        in.setVersion(QDataStream::Qt_6_0);
        quint32 format = 0;
        in >> format;
        if (format != kJournalFormat) {
            QZ_LOG_WARNING(QStringLiteral("#sync Unsent change set %1 is of an unknown form").arg(row.id));
            out.push_back(std::move(entry));
            continue;
        }
        for (auto *list : {&entry.changes.inserted, &entry.changes.updated, &entry.changes.deleted}) {
            quint32 count = 0;
            in >> count;
            for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                RecordChange change;
                in >> change.entityName >> change.uid >> change.changedValues;
                if (list != &entry.changes.deleted) {
                    // Removed by a later save: that save's entry tells.
                    change.record = find(change.uid);
                    if (!change.record)
                        continue;
                }
                list->push_back(std::move(change));
            }
        }
        if (in.status() != QDataStream::Ok)
            QZ_LOG_WARNING(QStringLiteral("#sync Unsent change set %1 is damaged").arg(row.id));
        out.push_back(std::move(entry));
    }
    return out;
}

void ModelRecordStore::markJournal(const std::vector<std::int64_t> &entries, std::int64_t index)
{
    const std::shared_ptr<tavrel::model::RecordStore> store = m_moc->persistentStoreCoordinator();
    QString error = QStringLiteral("no store");
    // Should this fail, the next opening sends the entries again rather than
    // not at all.
    if (!store || !store->markJournalEntries({entries.begin(), entries.end()}, index, &error))
        QZ_LOG_WARNING(QStringLiteral("#sync Unsent changes could not be noted as sending: ") + error);
}

void ModelRecordStore::forgetJournal(const std::vector<std::int64_t> &entries)
{
    m_moc->forgetJournalEntries({entries.begin(), entries.end()});
}

ModelRecordStore::Stamps ModelRecordStore::detachStamps(const ChangeSet &changes, bool onlyStamps)
{
    using tavrel::model::BaseSchema;
    // Called right after the engine stamped the set's records, which their
    // save had just left without changes: what is changed in them now is
    // the engine's stamps and nothing else.
    auto stamps = std::make_shared<StampSet>();
    std::vector<BaseSchema *> records;
    records.reserve(changes.inserted.size() + changes.updated.size());
    for (const auto *list : {&changes.inserted, &changes.updated}) {
        for (const RecordChange &change : *list) {
            auto *record = static_cast<Record *>(change.record);
            // Those it stamped hold changes; the others are left alone there.
            if (record && record->model() && (onlyStamps || m_engineWrites.remove(change.uid)))
                records.push_back(record->model());
        }
    }
    if (records.empty())
        return nullptr;
    if (onlyStamps)
        stamps->notes = std::exchange(m_engineWrites, {});
    stamps->values =
        m_moc->detachValues(records, {BaseSchema::a_dateUpdated, BaseSchema::a_syncTime_, BaseSchema::a_syncHistory_});
    stamps->records = std::move(records);
    if (!stamps->values) {
        endStamps(stamps, false);
        return nullptr;
    }
    return stamps;
}

bool ModelRecordStore::writeStamps(const Stamps &stamps, const std::vector<std::int64_t> &journal, QString *error)
{
    if (!stamps)
        return false;
    const bool written = m_moc->writeDetached(*stamps->values, {journal.begin(), journal.end()}, error);
    if (written)
        stamps->notes = {};
    return written;
}

void ModelRecordStore::endStamps(const Stamps &stamps, bool written)
{
    if (!stamps)
        return;
    if (stamps->values)
        m_moc->endDetached(stamps->values, written);
    if (written)
        return;
    // Changes again, and the engine's: the save that writes them sends nothing.
    for (tavrel::model::BaseSchema *model : stamps->records) {
        const QStringList changed = model->changedKeys();
        for (const char *key : {"dateUpdated", "syncTime_", "syncHistory_"})
            if (changed.contains(QLatin1String(key)))
                noteEngineWrite(model, QLatin1String(key));
    }
}

void ModelRecordStore::handleDidSave(const tavrel::model::SaveNotification &notification)
{
    ChangeSet local;
    ChangeSet remote;
    if (m_splitFor == &notification) {
        local = std::move(m_splitLocal);
        remote = std::move(m_splitRemote);
    } else {
        splitByOrigin(notification, local, remote);
    }
    m_splitFor = nullptr;
    m_splitLocal = {};
    m_splitRemote = {};
    local.journalEntry = notification.journalEntry;
    for (const tavrel::model::RecordChange &change : notification.deleted) {
        for (auto it = m_records.begin(); it != m_records.end();) {
            if (it->second->objectID() == change.objectID)
                it = m_records.erase(it);
            else
                ++it;
        }
    }
    for (const auto *list : {&notification.inserted, &notification.updated, &notification.deleted})
        for (const tavrel::model::RecordChange &change : *list) {
            m_engineWrites.remove(change.uid);
            m_engineInserted.remove(change.uid);
            m_engineRemoved.remove(change.uid);
            m_committed.remove(change.uid);
        }

    const bool outermost = m_saveDepth == 0;
    ++m_saveDepth;
    if (m_observer) {
        if (!remote.inserted.empty() || !remote.updated.empty() || !remote.deleted.empty())
            m_observer(remote);
        if (!local.inserted.empty() || !local.updated.empty() || !local.deleted.empty())
            m_observer(local);
    }
    // The versions the engine stamped on the saved local records, once
    // their file is stored.
    if (outermost && m_moc->hasChanges() && !(m_holdStamps && m_holdStamps())) {
        QString error;
        if (!m_moc->save(&error))
            QZ_LOG_WARNING(QStringLiteral("#sync Sync versions could not be saved: ") + error);
    }
    --m_saveDepth;
    if (outermost) {
        m_announced = true;
        if (m_afterSave)
            m_afterSave();
    }
}

ModelSyncSession::~ModelSyncSession()
{
    if (manager)
        manager->shutdown();
    store.reset();
    manager.reset();
    moc.reset();
}

std::unique_ptr<ModelSyncSession> ModelSyncSession::open(QzSyncManager::Options options,
                                                         std::shared_ptr<tavrel::model::AppWorkspace> workspace)
{
    auto session = std::make_unique<ModelSyncSession>();
    session->manager = std::make_unique<QzSyncManager>(options);
    auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(session->manager->localDatabasePath(), workspace);
    if (!setup && setup.error == tavrel::model::CoreDataError::problemsWithStore) {
        QZ_LOG_WARNING(QStringLiteral("#sync Local store could not be opened, rebuilding it from the transactions: ")
                       + setup.errorString);
        session->manager.reset();
        options.forceRebuild = true;
        session->rebuiltDamagedStore = true;
        try {
            session->manager = std::make_unique<QzSyncManager>(options);
        } catch (const RebuildFailed &) {
            throw;
        } catch (const tavrel::foundation::QzThrowException &e) {
            throw RebuildFailed{e.message};
        } catch (const SyncStoreError &e) {
            throw RebuildFailed{QString::fromUtf8(e.what())};
        }
        setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(session->manager->localDatabasePath(), workspace);
    }
    if (!setup) {
        const QString message = QStringLiteral("#sync Local store cannot be set up: ") + setup.errorString;
        QZ_LOG_ERROR(message);
        if (session->rebuiltDamagedStore)
            throw RebuildFailed{message};
        throw tavrel::foundation::QzThrowException{message};
    }
    session->moc = setup.context;
    session->store = std::make_unique<ModelRecordStore>(session->moc);
    session->manager->connectStore(*session->store);
    session->manager->attach(*session->store);
    session->manager->removeReplacedStores();
    return session;
}

} // namespace tavrel::sync
