#include "documents/kvdocumentarraycontroller.h"

#include <QSet>

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/documentschema.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/attribute.h"

#include <algorithm>
#include <utility>

namespace tavrel::documents {

using tavrel::model::DocumentSchema;
using tavrel::model::Predicate;

namespace {

// Nothing sorts before every value, as in the store; texts in the user's order.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return tavrel::model::predicatesupport::localizedCompare(a.toString(), b.toString());
    const QPartialOrdering order = QVariant::compare(a, b);
    return order == QPartialOrdering::Less ? -1 : (order == QPartialOrdering::Greater ? 1 : 0);
}

void sortInMemory(QList<DocumentSchema *> &documents, const QList<tavrel::model::SortDescriptor> &sort)
{
    std::stable_sort(documents.begin(), documents.end(), [&](DocumentSchema *x, DocumentSchema *y) {
        for (const tavrel::model::SortDescriptor &s : sort) {
            const int c = compareValues(x->value(s.key), y->value(s.key));
            if (c != 0)
                return s.ascending ? c < 0 : c > 0;
        }
        return false;
    });
}

} // namespace

KVDocumentArrayController::KVDocumentArrayController(QObject *parent) : QObject(parent) {}

KVDocumentArrayController::~KVDocumentArrayController()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit KVDocumentArrayController"));
}

void KVDocumentArrayController::setManagedObjectContext(std::shared_ptr<tavrel::model::ManagedObjectContext> moc)
{
    disconnect(std::exchange(m_saveConnection, {}));
    m_moc = std::move(moc);
    forgetChanges();
    m_arrangedByStore = false;
    if (!m_moc) {
        m_hasContent = false;
        m_arranged.clear();
        m_selected.clear();
        return;
    }
    m_saveConnection = connect(m_moc.get(), &tavrel::model::ManagedObjectContext::didSave, this,
                               [this](const tavrel::model::SaveNotification &saved) { noteSave(saved); },
                               Qt::DirectConnection);
}

void KVDocumentArrayController::fetch(const Predicate &fetchPredicate)
{
    m_fetch = fetchPredicate;
    m_hasContent = m_moc != nullptr;
    arrange();
}

bool KVDocumentArrayController::fetchAgain(const Predicate &fetchPredicate)
{
    // Asked with every document to select (an import's first one): at
    // 100,000 documents reading the node again holds the main thread the
    // import's workers wait for.
    const bool same = m_hasContent && fetchPredicate.isNull() == m_fetch.isNull()
                      && fetchPredicate.predicateFormat() == m_fetch.predicateFormat();
    if (same && takeInChanges())
        return true;
    fetch(fetchPredicate);
    return false;
}

void KVDocumentArrayController::safeSetFilterPredicate(const Predicate &predicate)
{
    if (!m_moc) {
        QZ_LOG_DEBUG(QStringLiteral("safeSetFilterPredicate skipped - managedObjectContext is nil"));
        return;
    }
    if (!m_hasContent) {
        QZ_LOG_DEBUG(QStringLiteral("safeSetFilterPredicate skipped - content is nil"));
        return;
    }
    if (!predicate.isValid()) {
        QZ_LOG_WARNING(QStringLiteral("setFilterPredicate threw exception: ") + predicate.errorString());
        return;
    }
    // The list refreshes with the same filter after every save: the saved
    // documents are then all that can have changed.
    const bool same = predicate.isNull() == m_filter.isNull() && predicate.predicateFormat() == m_filter.predicateFormat();
    m_filter = predicate;
    if (!same || !takeInChanges())
        arrange();
}

void KVDocumentArrayController::setSortDescriptors(const QList<tavrel::model::SortDescriptor> &sort)
{
    m_sort = sort;
    if (m_hasContent)
        arrange();
}

void KVDocumentArrayController::rearrangeObjects()
{
    if (m_hasContent && !takeInChanges())
        arrange();
}

void KVDocumentArrayController::forgetChanges()
{
    m_saved.clear();
    m_savedSet.clear();
    m_insertedSince.clear();
    m_takenIn.clear();
    m_needsFetch = false;
    m_unsavedWhenArranged.clear();
}

std::vector<tavrel::model::ObjectID> KVDocumentArrayController::unsavedDocuments() const
{
    std::vector<tavrel::model::ObjectID> ids;
    const QString documents = DocumentSchema::staticEntityName();
    for (tavrel::model::BaseSchema *record : m_moc->changedObjects())
        if (record->entity().name() == documents)
            ids.push_back(record->objectID());
    return ids;
}

namespace {

// Records of these kinds are read by no list's predicate: what of them
// bears on a list (the span of recent imports) makes the node's predicate
// anew.
bool bearsOnList(const QString &entityName)
{
    return entityName != QLatin1String("LocalSchema") && entityName != QLatin1String("SettingsSchema");
}

// Beyond this many documents changed at once the list is fetched anew:
// a fetch then costs less than putting each in its place.
constexpr qsizetype kMostTakenIn = 512;

} // namespace

void KVDocumentArrayController::noteSave(const tavrel::model::SaveNotification &saved)
{
    if (!m_hasContent || m_needsFetch)
        return;
    const QString documents = DocumentSchema::staticEntityName();
    // A removed record is gone from the context with the save: the list can
    // no longer tell it by its pointer and is fetched anew.
    for (const tavrel::model::RecordChange &change : saved.deleted)
        if (change.entityName == documents || bearsOnList(change.entityName))
            m_needsFetch = true;
    for (const auto *list : {&saved.inserted, &saved.updated}) {
        for (const tavrel::model::RecordChange &change : *list) {
            if (change.entityName != documents) {
                // A new contact or tag is named by no listed document yet:
                // one that does is in the same save.
                if (list == &saved.updated && bearsOnList(change.entityName))
                    m_needsFetch = true;
                continue;
            }
            if (!change.record) {
                m_needsFetch = true;
                continue;
            }
            auto *doc = static_cast<DocumentSchema *>(change.record);
            if (list == &saved.inserted)
                m_insertedSince.insert(doc);
            if (!m_savedSet.contains(doc)) {
                m_savedSet.insert(doc);
                m_saved.append(doc);
            }
        }
    }
    if (m_saved.size() > kMostTakenIn)
        m_needsFetch = true;
    if (m_needsFetch) {
        m_saved.clear();
        m_savedSet.clear();
    }
}

bool KVDocumentArrayController::comesBefore(DocumentSchema *a, DocumentSchema *b) const
{
    // One row each, not the page of neighbours a fault would read: a place
    // in a long list is found in a few comparisons.
    for (DocumentSchema *r : {a, b})
        if (r->isFault())
            m_moc->fulfillFaults({r});
    if (m_lastRequestSorted)
        return tavrel::model::ManagedObjectContext::compareInFetchOrder(*a, *b, m_sort) < 0;
    // Sorted here after a fetch in the store's order, which is by row key.
    for (const tavrel::model::SortDescriptor &s : m_sort) {
        const int c = compareValues(a->value(s.key), b->value(s.key));
        if (c != 0)
            return s.ascending ? c < 0 : c > 0;
    }
    return a->objectID().pk < b->objectID().pk;
}

bool KVDocumentArrayController::takeInChanges()
{
    if (!m_moc || !m_arrangedByStore || m_needsFetch)
        return false;
    bool stored = false;
    const tavrel::model::FetchRequest request = listRequest(&stored);
    if (stored != m_lastRequestSorted || request.predicate.predicateFormat() != m_lastRequest.predicate.predicateFormat())
        return false;
    // The saved documents, and those changed here but not yet saved (the
    // store's fetch sees them as they stand).
    QList<DocumentSchema *> candidates = m_saved;
    QSet<DocumentSchema *> changed = m_savedSet;
    const QString documents = DocumentSchema::staticEntityName();
    // Those unsaved last time may have been saved, changed back or taken
    // out of the context since: each is looked at again, and one the
    // context no longer holds leaves the list to a fetch.
    for (const tavrel::model::ObjectID &id : m_unsavedWhenArranged) {
        tavrel::model::BaseSchema *record = m_moc->existingObject(id);
        if (!record || record->isDeleted() || record->entity().name() != documents)
            return false;
        auto *doc = static_cast<DocumentSchema *>(record);
        if (!changed.contains(doc)) {
            changed.insert(doc);
            candidates.append(doc);
        }
    }
    for (tavrel::model::BaseSchema *record : m_moc->changedObjects()) {
        if (record->entity().name() != documents) {
            if (!record->isInserted() && bearsOnList(record->entity().name()))
                return false;
            continue;
        }
        if (record->isDeleted())
            return false;
        auto *doc = static_cast<DocumentSchema *>(record);
        if (!changed.contains(doc)) {
            changed.insert(doc);
            candidates.append(doc);
        }
    }
    if (candidates.isEmpty())
        return true;
    if (candidates.size() > std::max<qsizetype>(64, m_arranged.size() / 8))
        return false;

    // Which of them the list shows, judged on their values as they stand, as
    // the store's fetch judges a record with unsaved changes: asking the
    // store about them by uid beside the node's terms made it walk every
    // document of the kind.
    QSet<DocumentSchema *> listed;
    for (DocumentSchema *d : std::as_const(candidates)) {
        if (d->uid().isEmpty())
            return false;
        if (!d->isDeleted() && request.predicate.evaluate(*d))
            listed.insert(d);
    }

    // Out of their old places: only one listed before can be there.
    QList<int> removed;
    const bool mayBeListed = std::any_of(candidates.begin(), candidates.end(), [&](DocumentSchema *d) {
        return !m_insertedSince.contains(d) || m_takenIn.contains(d);
    });
    if (mayBeListed) {
        if (candidates.size() <= 8) {
            for (DocumentSchema *d : std::as_const(candidates))
                if (const qsizetype at = m_arranged.indexOf(d); at >= 0)
                    removed.append(int(at));
            std::sort(removed.begin(), removed.end());
        } else {
            for (qsizetype i = 0; i < m_arranged.size(); ++i)
                if (changed.contains(m_arranged.at(i)))
                    removed.append(int(i));
        }
    }
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        m_arranged.removeAt(*it);
        if (m_arrangedUids)
            m_arrangedUids->removeAt(*it);
    }

    // Into their places, found by halving the list.
    QList<DocumentSchema *> entering;
    for (DocumentSchema *d : std::as_const(candidates))
        if (listed.contains(d))
            entering.append(d);
    std::stable_sort(entering.begin(), entering.end(), [this](DocumentSchema *a, DocumentSchema *b) { return comesBefore(a, b); });
    QList<int> inserted;
    qsizetype from = 0;
    for (DocumentSchema *d : std::as_const(entering)) {
        const auto at = std::upper_bound(m_arranged.begin() + from, m_arranged.end(), d,
                                         [this](DocumentSchema *x, DocumentSchema *y) { return comesBefore(x, y); });
        from = qsizetype(at - m_arranged.begin());
        m_arranged.insert(from, d);
        if (m_arrangedUids)
            m_arrangedUids->insert(from, d->uid());
        inserted.append(int(from));
        m_takenIn.insert(d);
        ++from;
    }

    m_saved.clear();
    m_savedSet.clear();
    // A change not saved yet may still be taken back without a save.
    m_unsavedWhenArranged = unsavedDocuments();
    if (removed.isEmpty() && inserted.isEmpty())
        return true;

    // The selection keeps the selected documents that are still listed, in
    // list order.
    const auto gone = [&](DocumentSchema *d) { return changed.contains(d) && !listed.contains(d); };
    m_selected.removeIf(gone);
    if (m_selected.size() > 1 && std::any_of(m_selected.begin(), m_selected.end(), [&](DocumentSchema *d) { return listed.contains(d); })) {
        const QSet<DocumentSchema *> selected(m_selected.begin(), m_selected.end());
        m_selected.clear();
        for (DocumentSchema *d : std::as_const(m_arranged))
            if (selected.contains(d))
                m_selected.append(d);
    }
    m_lastChange = ListChange{true, removed, inserted};
    emit arrangedObjectsChanged();
    m_lastChange = ListChange{};
    notifySelectionChange();
    return true;
}

std::optional<QStringList> KVDocumentArrayController::storedUids(const tavrel::model::FetchRequest &fetched, qsizetype count) const
{
    // The announcement names every listed document when none is selected;
    // reading each record's uid would read all their values (a list of a
    // hundred thousand documents in full). The store answers the uids alone,
    // in the same order (its order ends on the row key), as long as the
    // context holds no unsaved change of documents that the store lacks.
    if (m_moc->hasChangesOf(DocumentSchema::staticEntityName()))
        return std::nullopt;
    tavrel::model::FetchRequest request = fetched;
    request.resultType = tavrel::model::FetchResultType::dictionary;
    request.propertiesToFetch = {QStringLiteral("uid")};
    QString error;
    const QList<QVariantMap> rows = m_moc->executeDictionaries(request, &error);
    if (!error.isEmpty() || rows.size() != count)
        return std::nullopt;
    QStringList uids;
    uids.reserve(rows.size());
    for (const QVariantMap &row : rows)
        uids.append(row.value(QStringLiteral("uid")).toString());
    return uids;
}

tavrel::model::FetchRequest KVDocumentArrayController::listRequest(bool *storeSorts) const
{
    tavrel::model::FetchRequest request(DocumentSchema::staticEntityName());
    QList<Predicate> parts{Predicate::format(QStringLiteral("deleted_ <> TRUE"))};
    if (!m_fetch.isNull())
        parts.append(m_fetch);
    if (!m_filter.isNull())
        parts.append(m_filter);
    request.predicate = Predicate::andPredicate(parts);
    // Computed keys (the contact's and the category's titles) are not in
    // the store: such an order is applied here, after the fetch.
    const tavrel::model::EntityDescription *entity =
        tavrel::model::EntityDescription::named(DocumentSchema::staticEntityName());
    const bool stored = std::all_of(m_sort.begin(), m_sort.end(), [&](const tavrel::model::SortDescriptor &s) {
        return entity && entity->attribute(s.key);
    });
    if (stored)
        request.sortDescriptors = m_sort;
    *storeSorts = stored;
    return request;
}

KVDocumentArrayController::ArrangedOnce::ArrangedOnce(KVDocumentArrayController &controller) : m_controller(controller)
{
    ++m_controller.m_heldArrangements;
}

KVDocumentArrayController::ArrangedOnce::~ArrangedOnce()
{
    if (--m_controller.m_heldArrangements == 0 && std::exchange(m_controller.m_arrangementHeld, false))
        m_controller.arrange();
}

void KVDocumentArrayController::arrange()
{
    if (m_heldArrangements > 0) {
        m_arrangementHeld = true;
        return;
    }
    QList<DocumentSchema *> arranged;
    if (m_moc && m_hasContent) {
        bool stored = false;
        const tavrel::model::FetchRequest request = listRequest(&stored);
        QString error;
        const QList<tavrel::model::BaseSchema *> found = m_moc->execute(request, &error);
        if (!error.isEmpty()) {
            // The list stays as it was rather than going blank.
            QZ_LOG_WARNING(QStringLiteral("setFilterPredicate threw exception: ") + error);
            m_arrangedByStore = false;
            return;
        }
        for (tavrel::model::BaseSchema *r : found)
            arranged.append(static_cast<DocumentSchema *>(r));
        if (!stored)
            sortInMemory(arranged, m_sort);
        m_lastRequest = request;
        m_lastRequestSorted = stored;
        forgetChanges();
        m_unsavedWhenArranged = unsavedDocuments();
        m_arrangedByStore = true;
    } else {
        m_lastRequestSorted = false;
        m_arrangedByStore = false;
    }
    m_arrangedUids.reset();
    m_arranged = arranged;
    // The selection keeps the selected documents that are still listed.
    const QSet<DocumentSchema *> selected(m_selected.begin(), m_selected.end());
    m_selected.clear();
    for (DocumentSchema *d : std::as_const(m_arranged))
        if (selected.contains(d))
            m_selected.append(d);
    m_lastChange = ListChange{};
    emit arrangedObjectsChanged();
    notifySelectionChange();
}

QList<DocumentSchema *> KVDocumentArrayController::selectedObjects() const
{
    return m_selected;
}

QList<int> KVDocumentArrayController::selectionIndexes() const
{
    QList<int> indexes;
    for (DocumentSchema *d : m_selected)
        indexes.append(int(m_arranged.indexOf(d)));
    return indexes;
}

bool KVDocumentArrayController::setSelectionIndexes(const QList<int> &indexes)
{
    QList<DocumentSchema *> chosen;
    for (int i = 0; i < m_arranged.size(); ++i)
        if (indexes.contains(i))
            chosen.append(m_arranged[i]);
    // Qt 6.4 compares two empty lists with memcmp on null data.
    const bool changed = chosen.size() != m_selected.size() || (!chosen.isEmpty() && chosen != m_selected);
    m_selected = chosen;
    if (changed)
        emit selectionIndexesChanged();
    notifySelectionChange();
    return changed;
}

bool KVDocumentArrayController::setSelectedObjects(const QList<DocumentSchema *> &documents)
{
    QList<int> indexes;
    for (DocumentSchema *d : documents) {
        const qsizetype i = m_arranged.indexOf(d);
        if (i >= 0)
            indexes.append(int(i));
    }
    return setSelectionIndexes(indexes);
}

bool KVDocumentArrayController::selectDocumentByUid(const QString &uid)
{
    // Found by its key, then among the listed ones by identity: the uids of
    // a long list are not read for it.
    DocumentSchema *found = m_moc && !uid.isEmpty() ? DocumentSchema::qzGetRecord(m_moc.get(), uid) : nullptr;
    if (!found || !m_arranged.contains(found))
        return false;
    setSelectedObjects({found});
    return true;
}

QList<DocumentSchema *> KVDocumentArrayController::activeRecords() const
{
    return m_selected.isEmpty() ? m_arranged : m_selected;
}

bool KVDocumentArrayController::isAllOrNoneSelected() const
{
    return m_selected.isEmpty() || m_selected.size() == m_arranged.size();
}

void KVDocumentArrayController::notifySelectionChange()
{
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    // Nobody to tell: the uids are not gathered, and the next state is told
    // to whoever listens by then.
    if (center.observerCount(tavrel::foundation::qz_didUpdateDocumentsSelection) == 0) {
        m_previousKnown = false;
        return;
    }
    if (m_selected.isEmpty() && !m_arrangedUids && m_lastRequestSorted && m_moc)
        m_arrangedUids = storedUids(m_lastRequest, m_arranged.size());
    QStringList uids;
    if (m_selected.isEmpty() && m_arrangedUids) {
        for (const QString &uid : *m_arrangedUids)
            if (!uid.isEmpty())
                uids.append(uid);
    } else {
        for (DocumentSchema *d : activeRecords())
            if (!d->uid().isEmpty())
                uids.append(d->uid());
    }
    const bool isSelection = !m_selected.isEmpty();
    if (m_previousKnown && uids == m_previousActiveRecordUIDs && isSelection == m_previousIsSelection)
        return;
    m_previousKnown = true;
    m_previousActiveRecordUIDs = uids;
    m_previousIsSelection = isSelection;
    center.post(
        tavrel::foundation::qz_didUpdateDocumentsSelection,
        QVariant::fromValue(tavrel::foundation::qz_didUpdateDocumentsSelectionInfo{isSelection, uids}));
}

} // namespace tavrel::documents
