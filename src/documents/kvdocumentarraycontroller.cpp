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
    m_moc = std::move(moc);
    if (!m_moc) {
        m_hasContent = false;
        m_arranged.clear();
        m_selected.clear();
    }
}

void KVDocumentArrayController::fetch(const Predicate &fetchPredicate)
{
    m_fetch = fetchPredicate;
    m_hasContent = m_moc != nullptr;
    arrange();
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
    m_filter = predicate;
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
    if (m_hasContent)
        arrange();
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

void KVDocumentArrayController::arrange()
{
    QList<DocumentSchema *> arranged;
    if (m_moc && m_hasContent) {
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
        QString error;
        const QList<tavrel::model::BaseSchema *> found = m_moc->execute(request, &error);
        if (!error.isEmpty()) {
            // The list stays as it was rather than going blank.
            QZ_LOG_WARNING(QStringLiteral("setFilterPredicate threw exception: ") + error);
            return;
        }
        for (tavrel::model::BaseSchema *r : found)
            arranged.append(static_cast<DocumentSchema *>(r));
        if (!stored)
            sortInMemory(arranged, m_sort);
        m_lastRequest = request;
        m_lastRequestSorted = stored;
    } else {
        m_lastRequestSorted = false;
    }
    m_arrangedUids.reset();
    m_arranged = arranged;
    // The selection keeps the selected documents that are still listed.
    const QSet<DocumentSchema *> selected(m_selected.begin(), m_selected.end());
    m_selected.clear();
    for (DocumentSchema *d : std::as_const(m_arranged))
        if (selected.contains(d))
            m_selected.append(d);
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
    for (DocumentSchema *d : std::as_const(m_arranged)) {
        if (d->uid() == uid) {
            setSelectedObjects({d});
            return true;
        }
    }
    return false;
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
