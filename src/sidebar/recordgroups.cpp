/*
 * Builds the three record sections of the sidebar with one template, which takes the node class as
 * its parameter and all else that differs from a Section. The rows are first copied out of the
 * store or the context, then turned into nodes without touching a record again, and a closing node
 * for documents without a contact, category or tag follows. Every node gets its document predicate
 * and, derived from it, its badge predicate.
 */
#include "sidebar/recordgroups.h"

#include "sidebar/filternodes.h"
#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/storereads.h"

#include "foundation/qzstrings.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/predicates/corepredicates.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/fetchrequest.h"
#include "model/records/tagschema.h"

namespace tavrel::sidebar {

using tavrel::model::Predicate;

namespace {

// What differs between the sections. recordCondition makes the document condition for one record
// from its uid, while lastCondition is the fixed one of the closing node.
struct Section
{
    QString entity;
    // Titles are kept untranslated and looked up by buildSection on each call, because a Section
    // is built just once.
    const char *headerTitle;
    const char *headerUid;
    const char *image;
    std::function<Predicate(const QString &uid)> recordCondition;
    const char *lastTitle;
    const char *lastUid;
    Predicate lastCondition;
    bool skipRecordsWithoutUid;
};

template <class Node>
TreeNodePtr buildSection(const Section &section, tavrel::model::ManagedObjectContext *moc, bool liveOnly,
                         bool showUnconfirmed)
{
    // This predicate serves twice: with liveOnly it selects the records, and in every case it is
    // joined to each node's document condition. A dimmed node of an archived record is therefore
    // still limited to documents that pass it.
    const Predicate &live = tavrel::model::qzPredicateActive();
    auto header = std::make_shared<KVGroupTreeObject>(tavrel::foundation::qzLocalized(QString::fromLatin1(section.headerTitle)));
    header->setSourceGroup(true);
    header->setUid(QString::fromLatin1(section.headerUid));

    // Plain values from either source, so that the nodes can be built outside the context's queue.
    struct Row
    {
        QString uid;
        QString title;
        bool archived;
    };
    std::vector<Row> rows;
    // Without a context no rows are read, and the section consists of its header and the closing
    // node.
    if (moc) {
        // Shared by both branches, so the rows have the same filter and order wherever they are
        // read from.
        const auto setUp = [&](tavrel::model::FetchRequest &r) {
            r.predicate = liveOnly ? live : tavrel::model::qzPredicateNotDeleted();
            r.propertiesToFetch = {QStringLiteral("title"), QStringLiteral("archived")};
            r.sortDescriptors = {tavrel::model::qzSortByTitle()};
        };
        StoreReads reads(moc);
        if (reads.readsStore(section.entity)) {
            tavrel::model::FetchRequest r(section.entity);
            setUp(r);
            r.resultType = tavrel::model::FetchResultType::dictionary;
            // The rows below take uid from the dictionary, and setUp does not name it among the
            // properties.
            r.propertiesToFetch.prepend(QStringLiteral("uid"));
            r.includesSubentities = false;
            const QList<QVariantMap> records = reads.dictionaries(r);
            rows.reserve(size_t(records.size()));
            for (const QVariantMap &record : records)
                rows.push_back({record.value(QStringLiteral("uid")).toString(),
                                record.value(QStringLiteral("title")).toString(),
                                record.value(QStringLiteral("archived")).toBool()});
        } else {
            // Unsaved records of the section are listed as they stand.
            moc->performAndWait([&] {
                // The records are used only inside this block, on the queue of their context; just
                // the copied strings and flags leave it.
                const QList<tavrel::model::BaseSchema *> records = moc->qzFetch(section.entity, setUp);
                rows.reserve(size_t(records.size()));
                for (const tavrel::model::BaseSchema *record : records)
                    rows.push_back({record->uid(), record->title(), record->qzIsArchived()});
            });
        }
    }

    const QString image = QString::fromLatin1(section.image);
    for (const Row &row : rows) {
        // Applies to tags alone; contacts and categories keep a record without a uid.
        if (section.skipRecordsWithoutUid && row.uid.isEmpty())
            continue;
        const Predicate predicate = live.qzAndPredicate(section.recordCondition(row.uid.isNull() ? QString() : row.uid));
        auto node = std::make_shared<Node>(row.title.isNull() ? QStringLiteral("") : row.title);
        node->setImageName(image);
        node->setEditableTitle(true);
        // A node left without a stored uid answers uid() with its title.
        if (!row.uid.isNull())
            node->setUid(row.uid);
        // The badge condition is built on the node's own predicate, so the badge can only count
        // documents that the node also lists.
        node->setBadgePredicate(unconfirmedBadge(predicate, showUnconfirmed));
        node->setPredicate(predicate);
        node->setDimmed(row.archived);
        header->appendChild(std::move(node));
    }

    // Appended after the loop, so it stays last whatever its title. It is not made editable, as
    // there is no record behind it to rename, and its fixed uid lets it be found again in a
    // rebuilt tree.
    auto last = std::make_shared<Node>(tavrel::foundation::qzLocalized(QString::fromLatin1(section.lastTitle)));
    last->setImageName(image);
    last->setUid(QString::fromLatin1(section.lastUid));
    const Predicate lastPredicate = live.qzAndPredicate(section.lastCondition);
    last->setBadgePredicate(unconfirmedBadge(lastPredicate, showUnconfirmed));
    last->setPredicate(lastPredicate);
    header->appendChild(std::move(last));
    return header;
}

Predicate equalsUid(const char *key, const QString &uid)
{
    // Only the key becomes part of the format text, as in "contact == %@"; the uid is passed as an
    // argument.
    return Predicate::format(QString::fromLatin1(key) + QStringLiteral(" == %@"), {uid});
}

} // namespace

// Switching showUnconfirmed changes the badge predicate's rendering in each node, so sameTree
// reports a difference and the new tree is applied.
std::optional<Predicate> unconfirmedBadge(const Predicate &predicate, bool showUnconfirmed)
{
    if (!showUnconfirmed)
        return std::nullopt;
    return Predicate::andPredicate({predicate, unconfirmedPredicate()});
}

TreeNodePtr contactsGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed)
{
    // Initialised on the first call and reused afterwards; liveOnly and showUnconfirmed stay
    // outside it because they can change from call to call.
    static const Section section{tavrel::model::ContactSchema::staticEntityName(),
                                 "Contacts",
                                 "contacts",
                                 "ProviderTemplate",
                                 [](const QString &uid) { return equalsUid("contact", uid); },
                                 "no-provider",
                                 "contacts/unassigned",
                                 Predicate::format(QStringLiteral("contact == nil")),
                                 false};
    return buildSection<KVContactTreeObject>(section, moc, liveOnly, showUnconfirmed);
}

TreeNodePtr categoriesGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed)
{
    static const Section section{tavrel::model::CategorySchema::staticEntityName(),
                                 "Categories",
                                 "categories",
                                 "CategoryTemplate",
                                 [](const QString &uid) { return equalsUid("category", uid); },
                                 "no-category",
                                 "categories/unassigned",
                                 Predicate::format(QStringLiteral("category == nil")),
                                 false};
    return buildSection<KVCategoryTreeObject>(section, moc, liveOnly, showUnconfirmed);
}

TreeNodePtr tagsGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed)
{
    // Unlike the other two sections, this one takes its record condition from qzTagContains
    // instead of an equality, and leaves out records without a uid.
    static const Section section{tavrel::model::TagSchema::staticEntityName(),
                                 "Tags",
                                 "tags",
                                 "TagTemplate",
                                 [](const QString &uid) { return tavrel::model::qzTagContains(uid); },
                                 "no-tags",
                                 "tags/unassigned",
                                 tavrel::model::qzNoTagsPredicate(),
                                 true};
    return buildSection<KVTagTreeObject>(section, moc, liveOnly, showUnconfirmed);
}

} // namespace tavrel::sidebar
