#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/decimal.h"
#include "model/store/attribute.h"
#include "model/store/objectid.h"
#include "model/store/recordattributes.h"

namespace tavrel::model {

class ManagedObjectContext;
class FetchRequest;

// The row keys of one fetch's faults in fetch order, with each row's uid: a
// fault answers its uid, the record's key, from here without reading its row.
// A fetch that reads the keys alone leaves the uids to readUids, run once
// when a first uid is asked for: a list whose uids nobody asks for (the
// first rows after choosing a node) does not read them.
struct FaultBatch
{
    std::vector<qint64> pks;
    // One per key, in the same order; null where the row's uid is not
    // known (its row is then read).
    std::vector<QVariant> uids;
    std::function<void(const FaultBatch &, std::vector<QVariant> &)> readUids;

    // The uid of the index-th row, or nullptr when it is not known. Any thread.
    const QVariant *uidAt(int index) const;
    // Whether uidAt answers the index-th row's uid without reading the
    // store. Any thread.
    bool knowsUidAt(int index) const;

private:
    mutable std::mutex m_uidLock;
    mutable std::atomic<bool> m_uidsRead{false};
    mutable std::vector<QVariant> m_readUids;
};

namespace detail {
// How each attribute kind reads and writes its QVariant slot.
struct Text
{
    using Type = QString;
    static constexpr AttributeKind kind = AttributeKind::text;
    static Type get(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
    static QVariant put(const Type &v) { return v.isNull() ? QVariant() : QVariant(v); }
};
struct Flag
{
    using Type = std::optional<bool>;
    static constexpr AttributeKind kind = AttributeKind::flag;
    static Type get(const QVariant &v) { return v.isNull() ? Type() : Type(v.toBool()); }
    static QVariant put(const Type &v) { return v ? QVariant(*v) : QVariant(); }
};
struct Number
{
    using Type = std::optional<qint64>;
    static constexpr AttributeKind kind = AttributeKind::number;
    static Type get(const QVariant &v) { return v.isNull() ? Type() : Type(v.toLongLong()); }
    static QVariant put(const Type &v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }
};
struct Bool
{
    using Type = bool;
    static constexpr AttributeKind kind = AttributeKind::boolean;
    static Type get(const QVariant &v) { return v.toBool(); }
    static QVariant put(Type v) { return QVariant(v); }
};
struct Int16
{
    using Type = qint16;
    static constexpr AttributeKind kind = AttributeKind::int16;
    static Type get(const QVariant &v) { return static_cast<qint16>(v.toInt()); }
    static QVariant put(Type v) { return QVariant(int(v)); }
};
struct Int64
{
    using Type = qint64;
    static constexpr AttributeKind kind = AttributeKind::int64;
    static Type get(const QVariant &v) { return v.toLongLong(); }
    static QVariant put(Type v) { return QVariant(qlonglong(v)); }
};
// Held and stored as a double: the one such attribute is a moment in
// seconds, which a 32-bit float resolves only to about two minutes.
struct Float
{
    using Type = double;
    static constexpr AttributeKind kind = AttributeKind::float32;
    static Type get(const QVariant &v) { return v.toDouble(); }
    static QVariant put(Type v) { return QVariant(v); }
};
struct Decimal
{
    using Type = std::optional<tavrel::foundation::Decimal>;
    static constexpr AttributeKind kind = AttributeKind::decimal;
    static Type get(const QVariant &v)
    {
        return v.isNull() ? Type() : Type(v.value<tavrel::foundation::Decimal>());
    }
    // A not-a-number decimal is never stored: it reads back as no value.
    static QVariant put(const Type &v)
    {
        return v && !v->isNaN() ? QVariant::fromValue(*v) : QVariant();
    }
};
struct Date
{
    using Type = QDateTime;
    static constexpr AttributeKind kind = AttributeKind::date;
    static Type get(const QVariant &v) { return v.isNull() ? QDateTime() : v.toDateTime(); }
    static QVariant put(const Type &v) { return v.isValid() ? QVariant(v.toUTC()) : QVariant(); }
};
struct Data
{
    using Type = QByteArray;
    static constexpr AttributeKind kind = AttributeKind::data;
    static Type get(const QVariant &v) { return v.isNull() ? QByteArray() : v.toByteArray(); }
    static QVariant put(const Type &v) { return v.isNull() ? QVariant() : QVariant(v); }
};
} // namespace detail

#define TAVREL_ATTRIBUTE_INDEX(name, Name, Kind) a_##name,
#define TAVREL_ATTRIBUTE_ACCESSORS(name, Name, Kind)                                               \
    ::tavrel::model::detail::Kind::Type name() const                                                       \
    {                                                                                              \
        return ::tavrel::model::detail::Kind::get(rawValue(a_##name));                                     \
    }                                                                                              \
    void set##Name(const ::tavrel::model::detail::Kind::Type &value)                                       \
    {                                                                                              \
        setRawValue(a_##name, ::tavrel::model::detail::Kind::put(value));                                  \
    }

// The static class operations every record class offers for its own entity.
#define TAVREL_RECORD_CLASS(Class, Kind)                                                           \
public:                                                                                            \
    static constexpr ::tavrel::model::EntityKind entityKind = ::tavrel::model::EntityKind::Kind;                   \
    static QString staticEntityName() { return QStringLiteral(#Class); }                           \
    static ::tavrel::model::FetchRequest fetchRequest();                                                   \
    static Class *qzInsert(::tavrel::model::ManagedObjectContext *moc, const QString &uid = QString(),     \
                           const std::optional<QString> &title = std::nullopt)                     \
    {                                                                                              \
        return static_cast<Class *>(insertRecord(entityKind, moc, uid, title));                    \
    }                                                                                              \
    static Class *qzGetRecord(::tavrel::model::ManagedObjectContext *moc, const QString &uid)              \
    {                                                                                              \
        return static_cast<Class *>(lookUpByUid(entityKind, moc, uid, false));                     \
    }                                                                                              \
    static Class *qzGetRecordIncludingDeleted(::tavrel::model::ManagedObjectContext *moc,                  \
                                              const QString &uid)                                  \
    {                                                                                              \
        return static_cast<Class *>(lookUpByUid(entityKind, moc, uid, true));                      \
    }                                                                                              \
    static Class *qzGetRecordWithTitle(::tavrel::model::ManagedObjectContext *moc, const QString &title)   \
    {                                                                                              \
        return static_cast<Class *>(lookUpByTitle(entityKind, moc, title));                        \
    }                                                                                              \
                                                                                                   \
private:

// The root record class. Records are made only by a context (insertion or
// fetch), belong to it and are used only on its queue; the context owns them.
// Values live in one slot per attribute of the entity, in table order.
class BaseSchema
{
    TAVREL_RECORD_CLASS(BaseSchema, base)

public:
    enum : int { TAVREL_BASE_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) baseAttributeCount };

    virtual ~BaseSchema();
    BaseSchema(const BaseSchema &) = delete;
    BaseSchema &operator=(const BaseSchema &) = delete;

    TAVREL_BASE_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

    const EntityDescription &entity() const { return *m_entity; }
    const QString &entityName() const { return m_entity->name(); }
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    ObjectID objectID() const { return m_id; }
    // The store identity, or nothing while the record has not reached the store.
    std::optional<ObjectID> qzObjectID() const;

    bool isInserted() const { return m_inserted; }
    // A fetched record whose values are read from the store on first access.
    bool isFault() const { return m_fault.load(); }
    // Whether uid() answers without reading anything from the store: false
    // for a fault whose fetch left the uids to be read when first asked for.
    bool knowsUidWithoutReading() const
    {
        return !m_fault.load(std::memory_order_acquire) || (m_batch && m_batch->knowsUidAt(m_batchIndex));
    }
    bool isUpdated() const;
    bool isDeleted() const { return m_removed; }  // removed from the store at the next save
    bool hasChanges() const { return m_inserted || m_removed || isUpdated(); }
    QStringList changedKeys() const;
    QVariantMap changedValues() const;

    // Keyed access by attribute name. Computed keys registered for the entity
    // are readable too. An unknown key reads as null.
    QVariant value(QStringView key) const;
    // Keyed write with change notification; the value is brought into the
    // attribute's kind first. Unknown keys and unrepresentable values are
    // refused (false) with a warning.
    bool setValue(QStringView key, const QVariant &value);

    // Raw slot access by attribute index (see the a_ constants). The setter
    // marks the attribute changed, registers undo and tells value observers;
    // writing the value already held does nothing.
    const QVariant &rawValue(int index) const
    {
        if (m_fault.load(std::memory_order_acquire)) {
            if (index == a_uid && m_batch)
                if (const QVariant *uid = m_batch->uidAt(m_batchIndex))
                    return *uid;
            fireFault();
        }
        return m_values[static_cast<size_t>(index)];
    }
    void setRawValue(int index, const QVariant &value);
    // Stores without change notification or undo; the record still saves it.
    void setPrimitiveRawValue(int index, const QVariant &value);

    // Soft deletion: deleting also archives, restoring also unarchives.
    bool qzIsDeleted() const { return deleted_().value_or(false); }
    virtual void setQzIsDeleted(bool deleted);
    bool qzIsArchived() const { return archived().value_or(false); }
    void setQzIsArchived(bool archived) { setArchived(archived); }

    // Keyed setters of the sync engine: unknown keys are ignored, with a warning.
    void qzSetValue(const QVariant &value, const QString &key);
    void qzSetPrimitiveValue(const QVariant &value, const QString &key);
    const QSet<QString> &qzEntityKeys() const { return m_entity->keys(); }

    // The per-field sync versions kept in syncHistory_ as a JSON object.
    QVariantMap syncHistory() const;
    void setSyncHistory(const QVariantMap &history);

    // Computed keys: other parts of the model make values derived from stored
    // attributes readable by name (for bindings and collection operators).
    using ComputedGetter = std::function<QVariant(const BaseSchema &)>;
    static void registerComputedKey(EntityKind entity, const QString &key, ComputedGetter getter);
    // Extra steps of soft deletion for a kind (contacts and categories clear
    // their references); run after deleted_ and archived were written.
    using SoftDeleteHook = std::function<void(BaseSchema &, bool deleted)>;
    static void registerSoftDeleteHook(EntityKind entity, SoftDeleteHook hook);

protected:
    explicit BaseSchema(const EntityDescription &entity);
    // Runs once when the record is inserted (not when fetched): the defaults.
    virtual void awakeFromInsert();
    // Runs when the context is told to remove the record, before it is marked.
    virtual void prepareForDeletion() {}

    static BaseSchema *insertRecord(EntityKind kind, ManagedObjectContext *moc, const QString &uid,
                                    const std::optional<QString> &title);
    static BaseSchema *lookUpByUid(EntityKind kind, ManagedObjectContext *moc, const QString &uid,
                                   bool includingDeleted);
    static BaseSchema *lookUpByTitle(EntityKind kind, ManagedObjectContext *moc, const QString &title);

private:
    friend class ManagedObjectContext;
    friend class KVUndoManager;
    // Constructs a record of kind in storage taken from arena; the context
    // that owns the arena ends the record's life (destructor only) and frees
    // the storage with the arena.
    static BaseSchema *make(EntityKind kind, std::pmr::memory_resource &arena);
    void fireFault() const;
    // Attribute index of key with value brought into its kind; -1 after a warning.
    int keyedIndex(const QString &key, const QVariant &value, QVariant &coerced) const;

    const EntityDescription *m_entity;
    ManagedObjectContext *m_context = nullptr;
    ObjectID m_id;
    mutable std::vector<QVariant> m_values;  // empty while a fault
    static constexpr size_t maxAttributes = 64;
    std::bitset<maxAttributes> m_changed;
    // Faults remember the fetch they came from, so the first access fills
    // its neighbours too, one query for a page of records.
    std::shared_ptr<const FaultBatch> m_batch;
    int m_batchIndex = 0;
    std::atomic<bool> m_fault{false};
    bool m_inserted = false;
    bool m_removed = false;
    // Values taken out of the changes until their owner has written them
    // (ManagedObjectContext::detachValues()): still unsaved for the record.
    bool m_detachedValues = false;
    std::atomic<bool> m_persisted{false};
};

} // namespace tavrel::model
