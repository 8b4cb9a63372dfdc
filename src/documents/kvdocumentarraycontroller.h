#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "model/predicates/predicate.h"
#include "model/store/fetchrequest.h"
#include "model/store/objectid.h"
#include "model/store/sortdescriptor.h"

namespace tavrel::model {
class DocumentSchema;
class ManagedObjectContext;
struct SaveNotification;
} // namespace tavrel::model

namespace tavrel::documents {

// The documents of the list: those of the node (the fetch predicate),
// narrowed by the list's filter (search, filter bar, not deleted), in the
// list's order, and which of them are selected. Every change of the active
// documents or of whether something is selected is announced once as
// qz_didUpdateDocumentsSelection, and only then.
//
// The filter is answered by the record store, not by testing each document
// in memory: a search predicate's text part comes from the store's text
// index there, where a test per document would read every recognised text
// at each keystroke. The store's fetch also sees the context's unsaved
// changes, so the list is the one a test in memory would give.
//
// Main thread, with the library's main context.
class KVDocumentArrayController : public QObject
{
    Q_OBJECT

public:
    explicit KVDocumentArrayController(QObject *parent = nullptr);
    ~KVDocumentArrayController() override;

    void setManagedObjectContext(std::shared_ptr<tavrel::model::ManagedObjectContext> moc);
    const std::shared_ptr<tavrel::model::ManagedObjectContext> &managedObjectContext() const { return m_moc; }

    // Fetches the node's documents anew and arranges them.
    void fetch(const tavrel::model::Predicate &fetchPredicate);
    // The same, for a node already listed: what was saved since it was
    // arranged is taken in where that is known to give the same list (true),
    // and the node is read anew otherwise.
    bool fetchAgain(const tavrel::model::Predicate &fetchPredicate);
    // While one lives, the arrangements asked for wait, and its end arranges
    // the list once if any was asked for: a new node, its order and its
    // filter each arrange a large list from the store otherwise.
    class ArrangedOnce
    {
    public:
        explicit ArrangedOnce(KVDocumentArrayController &controller);
        ~ArrangedOnce();
        ArrangedOnce(const ArrangedOnce &) = delete;
        ArrangedOnce &operator=(const ArrangedOnce &) = delete;

    private:
        KVDocumentArrayController &m_controller;
    };
    bool hasContent() const { return m_hasContent; }
    // Skipped (with a debug line) before there is a context or a first fetch.
    void safeSetFilterPredicate(const tavrel::model::Predicate &predicate);
    const tavrel::model::Predicate &filterPredicate() const { return m_filter; }
    void setSortDescriptors(const QList<tavrel::model::SortDescriptor> &sort);
    const QList<tavrel::model::SortDescriptor> &sortDescriptors() const { return m_sort; }
    // Applies filter and order again, as after a change of the records.
    // While the node, the filter and the order stay as they were, the
    // documents saved or changed since the list was last arranged are put
    // in their places (or taken out) one by one, rather than the whole
    // list being fetched again: an import into a large library changes a
    // few documents at a time.
    void rearrangeObjects();

    const QList<tavrel::model::DocumentSchema *> &arrangedObjects() const { return m_arranged; }
    QList<tavrel::model::DocumentSchema *> selectedObjects() const;
    QList<int> selectionIndexes() const;
    bool setSelectionIndexes(const QList<int> &indexes);
    bool setSelectedObjects(const QList<tavrel::model::DocumentSchema *> &documents);
    // Selects the listed document of that uid alone; false when it is not listed.
    bool selectDocumentByUid(const QString &uid);

    // The selected documents, or every listed one when none is selected.
    QList<tavrel::model::DocumentSchema *> activeRecords() const;
    bool isAllOrNoneSelected() const;
    void notifySelectionChange();

    // What the last change of the list was, read while arrangedObjectsChanged
    // is told: a list arranged anew, or some documents taken out (their rows
    // in the list before, ascending) and some put in (their rows in the list
    // after, ascending).
    struct ListChange
    {
        bool incremental = false;
        QList<int> removedRows;
        QList<int> insertedRows;
    };
    const ListChange &lastChange() const { return m_lastChange; }

signals:
    // The windows follow the controller: its list was arranged anew, or
    // another selection was made (by the list's commands or a request by uid).
    void arrangedObjectsChanged();
    void selectionIndexesChanged();

private:
    void arrange();
    // The documents of the list as the store selects them, and whether the
    // store orders them too.
    tavrel::model::FetchRequest listRequest(bool *storeSorts) const;
    // Puts the documents changed since the last arrangement in their places;
    // false when the list has to be arranged anew instead.
    bool takeInChanges();
    bool comesBefore(tavrel::model::DocumentSchema *a, tavrel::model::DocumentSchema *b) const;
    void noteSave(const tavrel::model::SaveNotification &saved);
    void forgetChanges();
    std::vector<tavrel::model::ObjectID> unsavedDocuments() const;
    std::optional<QStringList> storedUids(const tavrel::model::FetchRequest &fetched, qsizetype count) const;

    std::shared_ptr<tavrel::model::ManagedObjectContext> m_moc;
    tavrel::model::Predicate m_fetch;
    tavrel::model::Predicate m_filter;
    QList<tavrel::model::SortDescriptor> m_sort;
    bool m_hasContent = false;
    int m_heldArrangements = 0;
    bool m_arrangementHeld = false;
    QList<tavrel::model::DocumentSchema *> m_arranged;
    // The arranged documents' uids as the store gives them for the last
    // fetch, read when first announced.
    std::optional<QStringList> m_arrangedUids;
    tavrel::model::FetchRequest m_lastRequest;
    bool m_lastRequestSorted = false;
    bool m_previousKnown = true;
    QList<tavrel::model::DocumentSchema *> m_selected;  // in list order
    QStringList m_previousActiveRecordUIDs;
    bool m_previousIsSelection = false;

    ListChange m_lastChange;
    QMetaObject::Connection m_saveConnection;
    // Since the list was last arranged or took in changes: the documents
    // saved (inserted or changed), those of them first inserted then, and
    // whether a save did what only a new fetch follows (a document removed,
    // a record of another kind changed).
    QList<tavrel::model::DocumentSchema *> m_saved;
    QSet<tavrel::model::DocumentSchema *> m_savedSet;
    QSet<tavrel::model::DocumentSchema *> m_insertedSince;
    bool m_needsFetch = false;
    // The documents taken in since the last arrangement, and those changed
    // but unsaved when the list was last arranged or took in changes (by
    // identity: an unsaved one may be gone from the context since).
    QSet<tavrel::model::DocumentSchema *> m_takenIn;
    std::vector<tavrel::model::ObjectID> m_unsavedWhenArranged;
    // The list is the store's answer to m_lastRequest (no failed fetch since).
    bool m_arrangedByStore = false;
};

} // namespace tavrel::documents
