/*
 * Builds the fixed sidebar nodes, each a tree object carrying a title, image, uid and, where it
 * lists documents, a predicate and a sorting. Most go through one shared template and combine the
 * live-document predicate with a test of their own. The recent imports node is the exception: it
 * first looks up the newest import date and the stored reset moment, turns them into a threshold,
 * and lists what was imported from then on. That lookup has two routes, one reading the store and
 * one that also weighs unsaved changes in the context and its parents.
 */
#include "sidebar/filternodes.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/recentimportsreset.h"
#include "sidebar/storereads.h"

#include "foundation/qzstrings.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/fetchrequest.h"
#include "model/store/recordstore.h"

#include <QTimeZone>

#include <cmath>

namespace tavrel::sidebar {

using tavrel::model::Predicate;
using tavrel::model::SortDescriptor;

namespace {

const Predicate &live() { return tavrel::model::qzPredicateActive(); }

QList<SortDescriptor> sortBy(const char *key, bool ascending)
{
    return {SortDescriptor{QString::fromLatin1(key), ascending, SortDescriptor::Comparison::standard}};
}

// The shared steps of a fixed node; badge predicate and predicate are the
// same where the node's badge counts what it lists.
template <class Node>
std::shared_ptr<Node> fixedNode(const char *titleKey, const char *uid, const char *image,
                                const std::optional<Predicate> &predicate, bool badge,
                                std::optional<QList<SortDescriptor>> sorting)
{
    // The title goes through localization while the uid is set as given, so a node keeps its uid
    // in every language.
    auto node = std::make_shared<Node>(tavrel::foundation::qzLocalized(QString::fromLatin1(titleKey)));
    node->setImageName(QString::fromLatin1(image));
    node->setUid(QString::fromLatin1(uid));
    if (badge)
        node->setBadgePredicate(predicate);
    node->setPredicate(predicate);
    node->setSorting(std::move(sorting));
    return node;
}

} // namespace

const Predicate &unconfirmedPredicate()
{
    // Testing <> TRUE instead of == FALSE also takes in documents whose flag was never set.
    // countDocuments recognises equal tests by their rendering, so sections built on this
    // predicate can supply the inbox count from their grouped rows.
    static const Predicate p =
        Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND confirmed <> TRUE"));
    return p;
}

TreeNodePtr allNode()
{
    return fixedNode<KVTreeObject>("All", "all", "HomeTemplate", live(), false, sortBy("date", true));
}

TreeNodePtr inboxNode()
{
    return fixedNode<KVTreeObject>("Unconfirmed", "filter/inbox", "UnconfirmedTemplate", unconfirmedPredicate(), true,
                                   sortBy("dateCreated", false));
}

TreeNodePtr notPaidNode()
{
    // An amount must be known and not zero: without a payment date, a gross of -20 is listed, a
    // gross of 0 or nil is not.
    static const Predicate x =
        Predicate::format(QStringLiteral("paymentDate == nil AND gross <> nil AND gross <> 0 AND doctype == nil"));
    return fixedNode<KVTreeObject>("Not Paid", "filter/notpaid", "UnpaidTemplate", live().qzAndPredicate(x), true,
                                   sortBy("dateCreated", false));
}

TreeNodePtr starredNode()
{
    static const Predicate x = Predicate::format(QStringLiteral("star == TRUE"));
    return fixedNode<KVStarTreeObject>("Starred", "filter/starred", "StarMarkTemplate", live().qzAndPredicate(x),
                                       true, sortBy("dateCreated", false));
}

TreeNodePtr noFileNode()
{
    static const Predicate x = Predicate::format(QStringLiteral("asset == nil"));
    return fixedNode<KVTreeObject>("tree.nofile", "filter/empty", "EmptyTemplate", live().qzAndPredicate(x), true,
                                   sortBy("dateCreated", false));
}

QDateTime recentImportsThreshold(const QDateTime &newestImportBatch, double resetSeconds, const QDateTime &now)
{
    // The later of the two moments wins. With a newest batch of 10 May 14:00, this one is 9 May
    // 14:00; a reset on 10 May 08:00 is later and hides the imports before it.
    std::optional<QDateTime> a;
    if (newestImportBatch.isValid())
        a = newestImportBatch.addDays(-1);
    std::optional<QDateTime> b;
    // NaN, infinite and negative values count as no reset, and so does 0.7, which truncates to 0.
    // The upper bound keeps the conversion to milliseconds within 64 bits: 9.0e15 seconds are
    // 9.0e18 ms, below the limit of about 9.2e18.
    if (std::isfinite(resetSeconds) && std::trunc(resetSeconds) > 0 && resetSeconds < 9.0e15)
        b = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(resetSeconds)), QTimeZone::utc());
    if (a && b)
        return *b > *a ? *b : *a;
    if (a)
        return *a;
    if (b)
        return *b;
    const QDateTime dayStart = now.date().startOfDay();
    return dayStart.isValid() ? dayStart : now;
}

namespace {

// The newest import date of the live documents as the context sees them
// with the unsaved changes of its own and its parents': the newest of the
// changed ones as they stand, against the store's newest of the others. An
// import leaves the main context changed between its saves, and a fetch
// through the context would sort every document of the library to find
// one.
QVariant newestImportBesideChanges(tavrel::model::ManagedObjectContext &moc, const tavrel::model::FetchRequest &newestRequest)
{
    const tavrel::model::EntityDescription *documents = tavrel::model::EntityDescription::named(newestRequest.entityName);
    QStringList changedUids;
    QDateTime newest;
    // Goes from the context outwards to its parents, so the first state met for a uid is the
    // innermost one. Each context's records are read inside its own performAndWait.
    for (tavrel::model::ManagedObjectContext *c = &moc; c; c = c->parentContext().get()) {
        c->performAndWait([&] {
            for (tavrel::model::BaseSchema *record : c->changedObjects()) {
                // A child's state of a record stands before its parent's.
                if (&record->entity() != documents || changedUids.contains(record->uid()))
                    continue;
                // Noted before the checks below, so that a document just deleted or no longer live
                // is also left out of the store query, where its old row may still match.
                changedUids << record->uid();
                if (record->isDeleted() || !live().evaluate(*record))
                    continue;
                const QVariant date = record->value(u"importGroupDate");
                if (date.typeId() == QMetaType::QDateTime && (!newest.isValid() || date.toDateTime() > newest))
                    newest = date.toDateTime();
            }
        });
    }
    const auto store = moc.persistentStoreCoordinator();
    const auto session = store ? store->openReadSession() : nullptr;
    if (!session) {
        // No store to ask: the context's own answer.
        QVariant value;
        moc.performAndWait([&] {
            // The request is taken over whole, with its sorting and limit of one, but asks for
            // objects instead of dictionaries because the date is read from a record.
            const QList<tavrel::model::BaseSchema *> found = moc.qzFetch(newestRequest.entityName, [&](tavrel::model::FetchRequest &request) {
                request = newestRequest;
                request.resultType = tavrel::model::FetchResultType::managedObject;
            });
            if (!found.isEmpty())
                value = found.front()->value(u"importGroupDate");
        });
        return value;
    }
    tavrel::model::FetchRequest others = newestRequest;
    // The list is wrapped in one QVariant so that it fills the single placeholder as a whole.
    if (!changedUids.isEmpty())
        others.predicate = newestRequest.predicate.qzAndPredicate(
            Predicate::format(QStringLiteral("NOT (uid IN %@)"), {QVariant(changedUids)}));
    QList<QVariantMap> rows;
    QString error;
    // If the read fails or finds nothing, the changed documents alone decide.
    if (session->dictionaries(others, rows, &error) && !rows.isEmpty()) {
        const QVariant stored = rows.front().value(QStringLiteral("importGroupDate"));
        if (stored.typeId() == QMetaType::QDateTime && (!newest.isValid() || stored.toDateTime() > newest))
            newest = stored.toDateTime();
    }
    // A changed document of 5 May beats a stored one of 3 May. Null means that no date was found.
    return newest.isValid() ? QVariant(newest) : QVariant();
}

} // namespace

TreeNodePtr recentImportsNode(tavrel::model::ManagedObjectContext *moc)
{
    QDateTime newest;
    double resetSeconds = 0;
    if (moc) {
        tavrel::model::FetchRequest r(tavrel::model::DocumentSchema::staticEntityName());
        r.predicate = live();
        r.resultType = tavrel::model::FetchResultType::dictionary;
        r.propertiesToFetch = {QStringLiteral("importGroupDate")};
        r.sortDescriptors = {SortDescriptor{QStringLiteral("importGroupDate"), false}};
        r.fetchLimit = 1;
        r.includesSubentities = false;
        StoreReads reads(moc);
        QVariant value;
        if (reads.readsStore(r.entityName)) {
            if (const QList<QVariantMap> found = reads.dictionaries(r); !found.isEmpty())
                value = found.front().value(QStringLiteral("importGroupDate"));
        } else {
            value = newestImportBesideChanges(*moc, r);
        }
        // A null value leaves the date invalid, and the threshold then rests on the reset moment
        // or the start of today.
        if (value.typeId() == QMetaType::QDateTime)
            newest = value.toDateTime();
        moc->performAndWait([&] {
            if (moc->persistentStoreCoordinator())
                resetSeconds = storedRecentImportsReset(*moc).value_or(0);
        });
    }
    // Taken once, so that the threshold and the node's date string agree on the day even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // The threshold is bound as a constant, so a later import or reset does not move it in this
    // predicate.
    const Predicate predicate =
        live().qzAndPredicate(Predicate::format(QStringLiteral("importGroupDate >= %@"),
                                                {recentImportsThreshold(newest, resetSeconds, now)}));
    auto node = std::make_shared<KVImportTreeObject>(tavrel::foundation::qzLocalized(QStringLiteral("Recent Imports")));
    const QDateTime dayStart = now.date().startOfDay();
    // The local start of day is written in UTC: midnight of 10 May at two hours ahead becomes
    // 22:00:00 on 9 May.
    node->dateString = (dayStart.isValid() ? dayStart : now).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       + QStringLiteral(" +0000");
    node->setImageName(QStringLiteral("RecentTemplate"));
    node->setBadgePredicate(predicate);
    node->setUid(QStringLiteral("filter/recent"));
    node->setPredicate(predicate);
    node->setSorting(sortBy("dateCreated", false));
    return node;
}

TreeNodePtr trashNode()
{
    // Not combined with live(), since this node asks for archived documents itself.
    static const Predicate p = Predicate::format(QStringLiteral("archived == TRUE AND deleted_ <> TRUE"));
    auto node = fixedNode<KVTrashTreeObject>("Trash", "trash", "TrashTemplate", p, false, sortBy("dateUpdated", false));
    node->setTrash(true);
    return node;
}

TreeNodePtr settingsNode()
{
    // Without a predicate or sorting, this node selects no documents of its own.
    return fixedNode<KVTreeObject>("Library Settings", "settings", "folder.badge.gearshape", std::nullopt, false,
                                   std::nullopt);
}

} // namespace tavrel::sidebar
