#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "model/records/baseschema.h"
#include "model/store/fetchrequest.h"
#include "model/store/objectid.h"

namespace tavrel::model {

class AppWorkspace;
class KVPrivateManagedObjectContext;
struct ChildChange;
struct ChildSave;
class KVUndoManager;
class RecordStore;
class SerialQueue;

enum class ConcurrencyType { mainQueue, privateQueue };
// error: conflicting saves fail. propertyObjectTrump: on save into the parent
// the child's changed properties win, property by property.
enum class MergePolicy { error, propertyObjectTrump };

// One saved record change as announced after a store save.
struct RecordChange
{
    ObjectID objectID;
    QString entityName;
    QString uid;
    // The record in the announcing context; valid while the announcement is
    // delivered. Null for a removed record.
    BaseSchema *record = nullptr;
    QStringList changedKeys;  // inserted: every key with a value
    // Updated: the changed values; removed: the record's last values;
    // inserted: empty (the record holds them).
    QVariantMap values;
};

struct SaveNotification
{
    QList<RecordChange> inserted;
    QList<RecordChange> updated;
    QList<RecordChange> deleted;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // The store's journal entry written with this save (0: none).
    qint64 journalEntry = 0;
};

// A scratch pad of records over one store. The main context belongs to the
// main thread; private contexts run their work on a serial queue of their own.
// A context with a parent saves into the parent; only a context without one
// (the main context) writes the store, in one transaction, and then announces
// the saved changes on the main thread (didSave) and to children that merge
// from it.
//
// Record store routines never throw: failures give empty lists, 0 or false and
// are logged as warnings.
class ManagedObjectContext : public QObject, public std::enable_shared_from_this<ManagedObjectContext>
{
    Q_OBJECT

public:
    explicit ManagedObjectContext(ConcurrencyType type);
    ~ManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return m_type; }

    std::shared_ptr<ManagedObjectContext> parentContext() const { return m_parent; }
    void setParentContext(std::shared_ptr<ManagedObjectContext> parent);
    // The store of this context, or of its top-most parent.
    std::shared_ptr<RecordStore> persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(std::shared_ptr<RecordStore> store);

    KVUndoManager *undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::shared_ptr<KVUndoManager> undoManager);
    bool automaticallyMergesChangesFromParent() const { return m_mergesFromParent; }
    void setAutomaticallyMergesChangesFromParent(bool merges) { m_mergesFromParent = merges; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }

    // The library's workspace, kept by the top-most parent.
    std::shared_ptr<AppWorkspace> workspace() const;
    void setWorkspace(std::shared_ptr<AppWorkspace> workspace);

    // Queue: perform() runs the work later on the context's queue;
    // performAndWait() runs it there and returns when done (at once when the
    // caller already is on that queue). Both may be called from any thread.
    // On the main queue performAndWait() answers false without running the
    // work once the main thread has begun its end (see
    // foundation::qzEndMainThread), and performAndWaitResult() then gives a
    // value-initialised result, as a closed library gives nothing.
    void perform(std::function<void()> work);
    bool performAndWait(const std::function<void()> &work);
    template <class F>
    auto performAndWaitResult(F &&work) -> std::invoke_result_t<F>;
    bool isOnQueue() const;

    // Records. The returned pointers stay valid while the context lives and
    // the record is not removed by a save.
    // With a uid, the record has it from the start (one read from another
    // installation's line); without, a new one.
    BaseSchema *insertNewObject(EntityKind kind, const QString &uid = QString());
    BaseSchema *insertNewObject(QStringView entityName, const QString &uid = QString());
    // Removes the record from the store at the next save (observed-folder
    // sources, failed imports); user deletions are soft (setQzIsDeleted).
    void deleteObject(BaseSchema *record);
    // The record with that identity in this context, loaded when needed;
    // nullptr when there is none.
    BaseSchema *existingObject(const ObjectID &id);
    // Reads the values of those of records that are still faults of this
    // context, in one query, and no others: a table reads the rows it
    // shows, not the neighbours a fault would fill.
    void fulfillFaults(const QList<BaseSchema *> &records);
    // How a fetch with these sort descriptors orders two records: below
    // zero when a comes first. Ties go by row key in the direction of the
    // last key, as the store orders them, so a record put in its place by
    // this order stands where the next fetch would give it.
    static int compareInFetchOrder(const BaseSchema &a, const BaseSchema &b, const QList<SortDescriptor> &sort);

    // Run on the context's queue by the caller (the helpers below hop).
    // On failure: empty / -1 and *error set.
    QList<BaseSchema *> execute(const FetchRequest &request, QString *error = nullptr);
    // The records execute(request) gives, in its order, handed one at a
    // time to onRecord without this context keeping those it does not hold
    // yet: they are read from the store a page at a time into a record that
    // lives for the call alone. Records the context holds are handed as
    // they stand; with unsaved changes here or in a parent, or a request
    // for loaded records, it is execute(request) handed out.
    bool executeEach(const FetchRequest &request, const std::function<void(const BaseSchema &)> &onRecord,
                     QString *error = nullptr);
    QList<QVariantMap> executeDictionaries(const FetchRequest &request, QString *error = nullptr);
    qint64 count(const FetchRequest &request, QString *error = nullptr);
    bool hasChanges() const;
    // Whether this context or one of its parents holds unsaved records of
    // entityName (of any kind for the base entity): what makes the store's
    // own count of the entity differ from this context's. Any thread.
    bool hasChangesOf(QStringView entityName) const;
    // The records hasChanges() answers for: inserted, updated or removed.
    std::vector<BaseSchema *> changedObjects() const;
    // How many records this context holds with their values read (no
    // faults, none removed). Any thread.
    std::size_t loadedRecordCount() const;
    bool save(QString *error = nullptr);
    // Writes of this context into the store that failed (a full disk, a
    // store gone read-only), counted since the context was made, and the
    // store's message for the last one. Any thread.
    int failedStoreSaves() const;
    QString lastStoreSaveError() const;

    // Main context: before each store save the journal is asked about the
    // changes about to be written (records valid; updated: the new values);
    // the bytes it returns are kept in the store's journal in the same
    // transaction (nothing when empty), and the announcement names the entry.
    using SaveJournal = std::function<QByteArray(const SaveNotification &pending)>;
    void setSaveJournal(SaveJournal journal);
    // Journal entries to drop with the next store save, which runs for them
    // alone when nothing else changed.
    void forgetJournalEntries(const std::vector<qint64> &entries);
    bool hasJournalRemovals() const;

    // Unsaved values of stored records that their caller writes into the
    // store itself, on another thread and in parts (the sync's version
    // stamps, once the file they were made for is stored): they stop counting
    // as changes, so the saves in between neither write nor announce them,
    // and the records keep them against the store's older values until the
    // caller ends the write. Context's queue; null when none of the
    // attributes (indexes of the records' entity) is changed in any record.
    struct DetachedValues;
    std::shared_ptr<DetachedValues> detachValues(const std::vector<BaseSchema *> &records,
                                                 const std::vector<int> &attributes);
    // Any thread, once per detach: commits of at most rowsPerPart rows each,
    // a save waiting for the store going first between two; the journal
    // entries leave in the last commit. False at the first commit refused.
    bool writeDetached(DetachedValues &values, const std::vector<qint64> &journalRemovals,
                       QString *error = nullptr, std::size_t rowsPerPart = 2000);
    // Context's queue, after writeDetached: the records read the store's
    // values again when fetched. Unwritten, the values the records still
    // hold count as changes again, for the next save.
    void endDetached(const std::shared_ptr<DetachedValues> &values, bool written);

    // Helpers that run on the context's queue themselves and never fail loudly.
    std::shared_ptr<KVPrivateManagedObjectContext> qzNewPrivateContext();
    bool qzSaveAndHandleError();
    bool qzPerformAndWaitAndSave(const std::function<void()> &work);
    QList<BaseSchema *> qzFetch(QStringView entityName, const Predicate &predicate = Predicate());
    QList<BaseSchema *> qzFetch(QStringView entityName, const std::function<void(FetchRequest &)> &setupBlock);
    QList<BaseSchema *> qzFetchRequest(const FetchRequest &request);
    QList<QVariantMap> qzFetchDictionaries(const FetchRequest &request);
    // executeEach on the context's queue; a failure is logged.
    void qzFetchEach(QStringView entityName, const Predicate &predicate,
                     const std::function<void(const BaseSchema &)> &onRecord);
    // Counts records of exactly that entity (sub-entities left out).
    qint64 qzCount(QStringView entityName, const Predicate &predicate = Predicate());
    template <class T>
    QList<T *> qzFetchRecords(const Predicate &predicate, const std::optional<SortDescriptor> &sort = std::nullopt);
    // Runs work inside performAndWait when the context has a store, else
    // gives nothing without running it.
    template <class F>
    auto performDirectAndWait(F &&work) -> std::optional<std::invoke_result_t<F>>;
    template <class F>
    auto qzPerformAndWaitIfStored(F &&work) -> std::optional<std::invoke_result_t<F>>
    {
        return performDirectAndWait(std::forward<F>(work));
    }

    // Value observers: told of every notifying attribute change in this
    // context (record, key). Called on the context's queue.
    using ValueObserver = std::function<void(BaseSchema *record, const QString &key)>;
    int addValueObserver(ValueObserver observer);
    void removeValueObserver(int token);
    // Tells the value observers that what the key of the record reads has
    // changed without a new value (a downloaded asset file). Attribute
    // changes announce themselves.
    void announceValueChange(BaseSchema *record, const QString &key);

signals:
    // After the main context wrote its changes into the store; on the main thread.
    void didSave(const tavrel::model::SaveNotification &notification);
    // The store refused this context's changes; they stay in the context.
    // Emitted on the thread of the save.
    void storeSaveFailed(const QString &message);

private:
    friend class BaseSchema;
    friend class KVPrivateManagedObjectContext;
    friend class KVUndoManager;
    struct Private;

    void recordWillChange(BaseSchema *record, int index, const QVariant &oldValue, const QVariant &newValue,
                          bool notify);
    // A record of kind in this context's storage; only this context may own it.
    BaseSchema *makeRecord(EntityKind kind);
    BaseSchema *registerRecord(BaseSchema *record);
    void fulfillFault(BaseSchema *record);
    void fillFaults(const std::vector<qint64> &pks);
    // Undo of a removal not yet saved: the record is live again.
    BaseSchema *reviveRemoved(const ObjectID &id);
    // Unsaved changes of this context and its ancestors, and those of them
    // that a fetch of the request selects as they stand now.
    struct Pending;
    Pending pendingChanges() const;
    QList<BaseSchema *> pendingMatches(const EntityDescription &entity, const FetchRequest &request,
                                       const Pending &pending);
    bool saveIntoParent(QString *error);
    // A child's save into its parent in two halves: what the child changed,
    // copied on the child's queue, and its entry into this context, on this
    // context's queue.
    std::vector<ChildChange> changesForParent() const;
    void settleChangesForParent();
    void applyChildChanges(RecordStore *store, std::vector<ChildChange> &changes);
    // Fills a hand-over with this context's changes and settles them.
    void handOver(ChildSave &request);
    bool loggedSave(const std::shared_ptr<RecordStore> &store, const char *operation);
    // written, when given, learns the write's outcome before the save's
    // observers run.
    bool saveIntoStore(QString *error, const std::function<void(bool)> &written = {});
    void mergeFromParent(const SaveNotification &notification,
                         const QHash<qint64, QVariantMap> &values, const QList<qint64> &persisted);

    ConcurrencyType m_type;
    std::shared_ptr<ManagedObjectContext> m_parent;
    std::shared_ptr<RecordStore> m_store;
    std::shared_ptr<KVUndoManager> m_undoManager;
    std::shared_ptr<AppWorkspace> m_workspace;
    bool m_mergesFromParent = false;
    MergePolicy m_mergePolicy = MergePolicy::error;
    std::unique_ptr<Private> d;
};

template <class F>
auto ManagedObjectContext::performAndWaitResult(F &&work) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        performAndWait(std::function<void()>(std::forward<F>(work)));
    } else {
        std::optional<R> result;
        if (!performAndWait([&] { result.emplace(work()); })) {
            if constexpr (std::is_default_constructible_v<R>)
                return R{};
            else
                throw std::runtime_error("the main thread has ended");
        }
        return std::move(*result);
    }
}

template <class T>
QList<T *> ManagedObjectContext::qzFetchRecords(const Predicate &predicate, const std::optional<SortDescriptor> &sort)
{
    QList<T *> out;
    if (!persistentStoreCoordinator())
        return out;
    FetchRequest request(T::staticEntityName());
    request.predicate = predicate;
    if (sort)
        request.sortDescriptors.append(*sort);
    const QList<BaseSchema *> records = qzFetchRequest(request);
    out.reserve(records.size());
    for (BaseSchema *r : records)
        if (r->entity().kind() == T::entityKind || T::entityKind == EntityKind::base)
            out.append(static_cast<T *>(r));
    return out;
}

template <class F>
auto ManagedObjectContext::performDirectAndWait(F &&work) -> std::optional<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    static_assert(!std::is_void_v<R>, "performDirectAndWait needs a result");
    if (!persistentStoreCoordinator())
        return std::nullopt;
    std::optional<R> result;
    performAndWait([&] { result.emplace(work()); });
    return result;
}

} // namespace tavrel::model

Q_DECLARE_METATYPE(tavrel::model::SaveNotification)
