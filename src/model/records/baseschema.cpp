/*
 * Implements the root record class: attribute values sit in one QVariant slot each, and typed,
 * keyed and sync-engine access all end in rawValue, setRawValue or setPrimitiveRawValue. A write
 * first fills a fault, then goes to the owning context, or straight into the slot when there is
 * none. Names are turned into slot indexes by the entity description, and values are coerced to
 * the attribute's kind before they are stored. Computed getters and soft-delete hooks live in one
 * mutex-guarded registry shared by the whole process. The insert and lookup helpers at the end
 * back the static operations of each record class.
 */
#include "model/records/baseschema.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <memory_resource>
#include <mutex>
#include <type_traits>

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documenttypeschema.h"
#include "model/store/fetchrequest.h"
#include "model/records/localschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "model/records/sourceschema.h"
#include "model/records/tagschema.h"

namespace tavrel::model {

// Uids delivered with the fetch win: readUids runs only when that list is empty. With uids {"a",
// null}, index 1 gives nullptr and the caller has to load the row. The pointer refers into the
// batch, so it must not outlive it.
const QVariant *FaultBatch::uidAt(int index) const
{
    if (index < 0)
        return nullptr;
    const std::vector<QVariant> *known = &uids;
    if (uids.empty() && readUids) {
        if (!m_uidsRead.load(std::memory_order_acquire)) {
            std::lock_guard guard(m_uidLock);
            // Second check under the lock: another thread may have finished reading while this one
            // waited, and readUids must fill the list only once.
            if (!m_uidsRead.load(std::memory_order_relaxed)) {
                readUids(*this, m_readUids);
                // The release store pairs with the acquire loads, so a thread that sees true also
                // sees the filled m_readUids. Setting it before the read would expose a half-built
                // list.
                m_uidsRead.store(true, std::memory_order_release);
            }
        }
        known = &m_readUids;
    }
    const auto at = static_cast<size_t>(index);
    return at < known->size() && !(*known)[at].isNull() ? &(*known)[at] : nullptr;
}

// Mirrors uidAt but never starts the read or takes the lock; while another thread is still
// reading, the answer is simply false.
bool FaultBatch::knowsUidAt(int index) const
{
    if (index < 0)
        return false;
    const auto at = static_cast<size_t>(index);
    if (!uids.empty() || !readUids)
        return at < uids.size() && !uids[at].isNull();
    return m_uidsRead.load(std::memory_order_acquire) && at < m_readUids.size() && !m_readUids[at].isNull();
}

namespace {

// Both arrays are indexed by the numeric value of EntityKind, so adding a kind means enlarging
// them too.
struct Extensions
{
    std::mutex lock;
    QHash<QString, BaseSchema::ComputedGetter> computed[9];
    std::vector<BaseSchema::SoftDeleteHook> softDelete[9];
};

Extensions &extensions()
{
    // A function-local static is built on first use, thread-safely, so registrations made during
    // static initialisation elsewhere find it ready.
    static Extensions e;
    return e;
}

// True when a value can travel as JSON without being changed on the way.
bool isJsonRepresentable(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant &v : value.toList())
            if (!isJsonRepresentable(v))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isJsonRepresentable(it.value()))
                return false;
        return true;
    }
    // Types such as QDateTime, QByteArray and QStringList end here; the Qt conversion would turn a
    // date into a string, for example, and it would read back as another type.
    default:
        return false;
    }
}

} // namespace

BaseSchema::BaseSchema(const EntityDescription &entity)
    : m_entity(&entity)
{
    // m_changed has maxAttributes bits and is indexed without a bounds check, so a larger entity
    // would write past it. The assertion is active in debug builds only.
    Q_ASSERT(entity.attributes().size() <= maxAttributes);
}

BaseSchema::~BaseSchema() = default;

FetchRequest BaseSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

// Uses placement new in arena memory, so a record must never be passed to delete. The record
// classes keep their constructors private and befriend BaseSchema, which is why construction has
// to happen in this member.
BaseSchema *BaseSchema::make(EntityKind kind, std::pmr::memory_resource &arena)
{
    auto construct = [&arena]<class T>(std::type_identity<T>) -> BaseSchema * {
        return new (arena.allocate(sizeof(T), alignof(T))) T();
    };
    switch (kind) {
    case EntityKind::base:
        return new (arena.allocate(sizeof(BaseSchema), alignof(BaseSchema)))
            BaseSchema(EntityDescription::of(EntityKind::base));
    case EntityKind::category:
        return construct(std::type_identity<CategorySchema>());
    case EntityKind::contact:
        return construct(std::type_identity<ContactSchema>());
    case EntityKind::document:
        return construct(std::type_identity<DocumentSchema>());
    case EntityKind::documentType:
        return construct(std::type_identity<DocumentTypeSchema>());
    case EntityKind::local:
        return construct(std::type_identity<LocalSchema>());
    case EntityKind::settings:
        return construct(std::type_identity<SettingsSchema>());
    case EntityKind::source:
        return construct(std::type_identity<SourceSchema>());
    case EntityKind::tag:
        return construct(std::type_identity<TagSchema>());
    }
    // Reached only for a value outside the listed kinds; with no default case, compiler switch
    // warnings can point out a newly added kind.
    return nullptr;
}

std::optional<ObjectID> BaseSchema::qzObjectID() const
{
    if (!m_persisted.load())
        return std::nullopt;
    return m_id;
}

// An inserted record counts as new, not updated, even though its defaults set change bits.
// Detached values still count because they are not saved yet.
bool BaseSchema::isUpdated() const
{
    if (m_inserted)
        return false;
    return m_changed.any() || m_detachedValues;
}

QStringList BaseSchema::changedKeys() const
{
    QStringList keys;
    for (size_t i = 0; i < m_entity->attributes().size(); ++i)
        if (m_changed[i])
            keys.append(m_entity->attributes()[i].name);
    return keys;
}

QVariantMap BaseSchema::changedValues() const
{
    QVariantMap values;
    for (size_t i = 0; i < m_entity->attributes().size(); ++i)
        if (m_changed[i])
            values.insert(m_entity->attributes()[i].name, rawValue(int(i)));
    return values;
}

// Stored attributes come first, then getters of the record's own kind, then those registered for
// base, which therefore serve every kind.
QVariant BaseSchema::value(QStringView key) const
{
    const int index = m_entity->indexOf(key);
    if (index >= 0)
        return rawValue(index);
    ComputedGetter getter;
    {
        Extensions &e = extensions();
        std::lock_guard guard(e.lock);
        getter = e.computed[size_t(m_entity->kind())].value(key.toString());
        if (!getter)
            getter = e.computed[size_t(EntityKind::base)].value(key.toString());
    }
    // Called on a copy after the lock is released: a getter may itself read a computed key through
    // value(), and the mutex is not recursive.
    return getter ? getter(*this) : QVariant();
}

bool BaseSchema::setValue(QStringView key, const QVariant &value)
{
    const int index = m_entity->indexOf(key);
    if (index < 0) {
        QZ_LOG_WARNING(QStringLiteral("#model Key '%1' is not supported by entity '%2'").arg(key, entityName()));
        return false;
    }
    const std::optional<QVariant> coerced = coerceToKind(value, m_entity->attributes()[size_t(index)].kind);
    if (!coerced) {
        QZ_LOG_WARNING(QStringLiteral("#model Value of type %1 does not fit key '%2' of entity '%3'")
                           .arg(QString::fromLatin1(value.typeName()), key, entityName()));
        return false;
    }
    setRawValue(index, *coerced);
    return true;
}

// The const_cast lets const readers such as rawValue trigger loading.
void BaseSchema::fireFault() const
{
    if (m_context)
        m_context->fulfillFault(const_cast<BaseSchema *>(this));
}

void BaseSchema::setRawValue(int index, const QVariant &value)
{
    // A fault has no slots yet, so it must be filled before the reference into m_values is taken.
    if (m_fault.load())
        fireFault();
    QVariant &slot = m_values[size_t(index)];
    // Nullness is compared separately so that a change between null and a value counts even where
    // the two compare equal.
    if (slot.isNull() == value.isNull() && slot == value)
        return;
    if (m_context) {
        // With a context, slot and change bit are left to it; it receives the old and the new
        // value.
        m_context->recordWillChange(this, index, slot, value, true);
        return;
    }
    slot = value;
    m_changed[size_t(index)] = true;
}

// Has no equality check, unlike setRawValue, so storing the same value again still goes through.
void BaseSchema::setPrimitiveRawValue(int index, const QVariant &value)
{
    if (m_fault.load())
        fireFault();
    if (m_context) {
        m_context->recordWillChange(this, index, m_values[size_t(index)], value, false);
        return;
    }
    m_values[size_t(index)] = value;
    m_changed[size_t(index)] = true;
}

void BaseSchema::setQzIsDeleted(bool deleted)
{
    setArchived(deleted);
    setDeleted_(deleted);
    // Hooks are copied and run outside the lock, in registration order, so that one may use the
    // registry itself. Only hooks of the record's exact kind run; there is no fallback to base.
    std::vector<SoftDeleteHook> hooks;
    {
        Extensions &e = extensions();
        std::lock_guard guard(e.lock);
        hooks = e.softDelete[size_t(m_entity->kind())];
    }
    for (const SoftDeleteHook &hook : hooks)
        hook(*this, deleted);
}

int BaseSchema::keyedIndex(const QString &key, const QVariant &value, QVariant &coerced) const
{
    const int index = m_entity->indexOf(key);
    if (index < 0) {
        QZ_LOG_WARNING(QStringLiteral("Warning: Key '%1' is not supported by entity '%2'").arg(key, entityName()));
        return -1;
    }
    const std::optional<QVariant> fitted = coerceToKind(value, m_entity->attributes()[size_t(index)].kind);
    if (!fitted) {
        QZ_LOG_WARNING(QStringLiteral("#model Value of type %1 does not fit key '%2' of entity '%3'")
                           .arg(QString::fromLatin1(value.typeName()), key, entityName()));
        return -1;
    }
    coerced = *fitted;
    return index;
}

void BaseSchema::qzSetValue(const QVariant &value, const QString &key)
{
    QVariant coerced;
    const int index = keyedIndex(key, value, coerced);
    if (index >= 0)
        setRawValue(index, coerced);
}

void BaseSchema::qzSetPrimitiveValue(const QVariant &value, const QString &key)
{
    QVariant coerced;
    const int index = keyedIndex(key, value, coerced);
    if (index >= 0)
        setPrimitiveRawValue(index, coerced);
}

// Null and empty data mean no history and give an empty map silently; malformed JSON or a
// non-object such as [1] gives the same result with a warning.
QVariantMap BaseSchema::syncHistory() const
{
    const QVariant &raw = rawValue(a_syncHistory_);
    if (raw.isNull())
        return {};
    const QByteArray bytes = raw.toByteArray();
    if (bytes.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG_WARNING(QStringLiteral("Error syncHistory.get: ") + error.errorString());
        return {};
    }
    if (!doc.isObject()) {
        QZ_LOG_WARNING(QStringLiteral("syncHistory.get: expected [String: Any], got ")
                       + QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
        return {};
    }
    return doc.object().toVariantMap();
}

void BaseSchema::setSyncHistory(const QVariantMap &history)
{
    // Everything is checked before anything is written, so one bad value leaves the stored history
    // untouched.
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        if (!isJsonRepresentable(it.value())) {
            QZ_LOG_WARNING(QStringLiteral("Error syncHistory.set: value of '%1' is not a JSON value").arg(it.key()));
            return;
        }
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(history)).toJson(QJsonDocument::Compact);
    setPrimitiveRawValue(a_syncHistory_, QVariant(bytes));
}

// Registering the same key again for a kind replaces the earlier getter. A getter named like a
// stored attribute is never reached, since value() looks there first.
void BaseSchema::registerComputedKey(EntityKind entity, const QString &key, ComputedGetter getter)
{
    Extensions &e = extensions();
    std::lock_guard guard(e.lock);
    e.computed[size_t(entity)].insert(key, std::move(getter));
}

void BaseSchema::registerSoftDeleteHook(EntityKind entity, SoftDeleteHook hook)
{
    Extensions &e = extensions();
    std::lock_guard guard(e.lock);
    e.softDelete[size_t(entity)].push_back(std::move(hook));
}

// Writes the slots directly, bypassing the context, so defaults cause no undo step or
// notification. The slots must already exist.
void BaseSchema::awakeFromInsert()
{
    // Defaults only fill what is still empty, in this order.
    auto fill = [this](int index, const QVariant &value) {
        if (m_values[size_t(index)].isNull()) {
            m_values[size_t(index)] = value;
            m_changed[size_t(index)] = true;
        }
    };
    fill(a_dateCreated, QDateTime::currentDateTimeUtc());
    // A new record has never been written by the sync engine: the epoch, not now.
    fill(a_dateUpdated, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    fill(a_deleted_, false);
    // fill would skip a taken slot anyway; this check avoids generating an id for nothing.
    if (m_values[size_t(a_uid)].isNull())
        fill(a_uid, tavrel::foundation::qzNewId());
    fill(a_archived, false);
    fill(a_title, QString(QLatin1String("")));
}

BaseSchema *BaseSchema::insertRecord(EntityKind kind, ManagedObjectContext *moc, const QString &uid,
                                     const std::optional<QString> &title)
{
    if (!moc)
        return nullptr;
    BaseSchema *record = moc->insertNewObject(kind);
    if (!record)
        return nullptr;
    record->setUid(uid.isEmpty() ? tavrel::foundation::qzNewId() : uid);
    // Without a title the record keeps what it has. A null string would be stored as a null slot,
    // so it is replaced first.
    if (title)
        record->setTitle(title->isNull() ? QString(QLatin1String("")) : *title);
    return record;
}

BaseSchema *BaseSchema::lookUpByUid(EntityKind kind, ManagedObjectContext *moc, const QString &uid,
                                    bool includingDeleted)
{
    if (!moc || uid.isEmpty() || !moc->persistentStoreCoordinator())
        return nullptr;
    FetchRequest request(EntityDescription::of(kind).name());
    request.predicate = includingDeleted ? Predicate::format(QStringLiteral("uid = %@"), {uid})
                                         : Predicate::format(QStringLiteral("(deleted_ <> TRUE) AND uid = %@"), {uid});
    request.fetchLimit = 1;
    BaseSchema *found = nullptr;
    moc->performAndWait([&] {
        const QList<BaseSchema *> records = moc->execute(request);
        // The callers static_cast the result to their record class, so a record of another kind
        // must not get through. Base accepts any kind.
        if (!records.isEmpty() && (kind == EntityKind::base || records.first()->entity().kind() == kind))
            found = records.first();
    });
    return found;
}

// Unlike a uid, an empty but non-null title is searched for. In NSPredicate syntax [cd] ignores
// case and diacritics, so "Müller" also finds "muller"; with several matches just one is returned,
// and no sort order is set.
BaseSchema *BaseSchema::lookUpByTitle(EntityKind kind, ManagedObjectContext *moc, const QString &title)
{
    if (!moc || title.isNull() || !moc->persistentStoreCoordinator())
        return nullptr;
    FetchRequest request(EntityDescription::of(kind).name());
    request.predicate = Predicate::format(QStringLiteral("(deleted_ <> TRUE) AND title ==[cd] %@"), {title});
    request.fetchLimit = 1;
    BaseSchema *found = nullptr;
    moc->performAndWait([&] {
        const QList<BaseSchema *> records = moc->execute(request);
        if (!records.isEmpty() && (kind == EntityKind::base || records.first()->entity().kind() == kind))
            found = records.first();
    });
    return found;
}

} // namespace tavrel::model
