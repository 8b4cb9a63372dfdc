/*
 * Resolves the contact and category uids a document holds into records and titles, and changes
 * those references while keeping related documents in step. Titles go through the workspace's
 * title cache, with a record look-up on a miss. Assigning by title first finds or creates the
 * record, then hands its uid to the assignment by uid, which may propose a category by counting
 * what other documents use. Soft-delete hooks close the circle by dropping the cached title and
 * clearing references. Apart from a record created in a parent context, changes are left unsaved
 * for the caller.
 */
#include "model/records/documentcontacts.h"

#include "model/context/appworkspace.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentkind.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include "foundation/qzid.h"
#include "foundation/qzstrings.h"

#include <QTextStream>

#include <algorithm>
#include <mutex>

namespace tavrel::model {

namespace {

// A deleted document is treated as having no context, so the record and title look-ups below give
// nothing for it even if its uids still resolve.
ManagedObjectContext *liveContext(const DocumentSchema &doc)
{
    return doc.isDeleted() ? nullptr : doc.managedObjectContext();
}

template <class Record>
Record *liveRecord(const DocumentSchema &doc, const QString &uid)
{
    ManagedObjectContext *moc = liveContext(doc);
    if (!moc || uid.isNull())
        return nullptr;
    return Record::qzGetRecord(moc, uid);
}

// Tries the cache, then lookUp, then stores what was found under the document's uid. A missing
// record or null title is not cached, so the next call looks again and can pick up a record that
// has arrived since.
template <class Record, class LookUp>
std::optional<QString> cachedTitle(const DocumentSchema &doc, const QString &uid, TitleCache::Kind kind,
                                   LookUp &&lookUp)
{
    ManagedObjectContext *moc = liveContext(doc);
    if (!moc || uid.isNull())
        return std::nullopt;
    const auto workspace = moc->workspace();
    if (workspace) {
        // The watch is requested before the cache is read or filled, so a title isn't stored
        // before changes to it are being watched.
        workspace->watchTitleChanges(qzTopContext(moc));
        if (auto title = workspace->titleCache().title(kind, uid))
            return title;
    }
    // The look-up runs without any lock held: it may have to wait for the
    // main context, and the main thread asks for titles too.
    const Record *record = lookUp(moc, uid);
    if (!record || record->title().isNull())
        return std::nullopt;
    const QString title = record->title();
    if (workspace)
        workspace->titleCache().store(kind, uid, title);
    return title;
}

// Deleted records are excluded, so assigning the title of a deleted contact makes a new contact
// instead of pointing at the deleted one.
Predicate byTitle(const QString &title)
{
    return Predicate::format(QStringLiteral("(deleted_ <> TRUE) AND %K ==[cd] %@"), {QStringLiteral("title"), title});
}

BaseSchema *insertTitled(ManagedObjectContext &moc, EntityKind kind, const QString &uid, const QString &title)
{
    BaseSchema *record = moc.insertNewObject(kind);
    if (record) {
        record->setUid(uid);
        record->setTitle(title);
    }
    return record;
}

// Shared by the contact and category hooks; key is the document attribute that holds the uid. It
// does not save, so the cleared references are pending changes in the record's context.
void clearReferences(BaseSchema &record, const char *key, TitleCache::Kind kind)
{
    const QString uid = record.uid();
    if (uid.isNull())
        return;
    ManagedObjectContext *moc = record.managedObjectContext();
    if (!moc)
        return;
    // The cached title goes first, whatever happens to the documents: locked ones keep the uid and
    // will ask for its title again.
    if (const auto workspace = moc->workspace())
        workspace->titleCache().invalidate(kind, uid);
    // Read once before the loop, since the mode applies to the whole library and not to a single
    // document.
    const bool revisionSafe = moc->performDirectAndWait([moc] {
                                        const SettingsSchema *settings = qzSettingsSingleton(moc);
                                        return settings && settings->sRevisionSafetyMode() != 0;
                                    }).value_or(false);
    const QString attribute = QString::fromLatin1(key);
    const auto documents =
        moc->qzFetchRecords<DocumentSchema>(Predicate::format(attribute + QStringLiteral(" = %@"), {uid}));
    for (DocumentSchema *doc : documents) {
        // A locked document is final: it keeps the contact or category it
        // was locked with even when that record goes away.
        if (revisionSafe && doc->confirmed())
            continue;
        doc->setValue(attribute, QVariant());
    }
}

} // namespace

ContactSchema *qzContact(const DocumentSchema &doc) { return liveRecord<ContactSchema>(doc, doc.contact()); }
CategorySchema *qzCategory(const DocumentSchema &doc) { return liveRecord<CategorySchema>(doc, doc.category()); }

std::optional<QString> qzContactTitle(const DocumentSchema &doc)
{
    return cachedTitle<ContactSchema>(doc, doc.contact(), TitleCache::Kind::contact, &ContactSchema::qzGetRecord);
}

std::optional<QString> qzCategoryTitle(const DocumentSchema &doc)
{
    return cachedTitle<CategorySchema>(doc, doc.category(), TitleCache::Kind::category, &CategorySchema::qzGetRecord);
}

// The title found() supplies is cached under the document's contact uid, so found() must return
// the record for exactly that uid. A different record would put its title on other documents with
// the same contact.
std::optional<QString> qzContactTitle(const DocumentSchema &doc, const std::function<const ContactSchema *()> &found)
{
    return cachedTitle<ContactSchema>(doc, doc.contact(), TitleCache::Kind::contact,
                                      [&found](ManagedObjectContext *, const QString &) { return found(); });
}

std::optional<QString> qzCategoryTitle(const DocumentSchema &doc, const std::function<const CategorySchema *()> &found)
{
    return cachedTitle<CategorySchema>(doc, doc.category(), TitleCache::Kind::category,
                                       [&found](ManagedObjectContext *, const QString &) { return found(); });
}

// Gives a record belonging to the document's context, or null for a blank title, a document
// without a context, or a failed insert or save. It does not touch the document's own references.
// The uid argument matters just for a new record; a title match keeps the uid it has.
BaseSchema *qzAssignByTitle(DocumentSchema &doc, EntityKind kind, const QString &title,
                            const std::optional<QString> &uid)
{
    const QString t = tavrel::foundation::qzCollapsingWhitespace(title);
    if (t.isEmpty())
        return nullptr;
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc)
        return nullptr;
    const QString entityName = EntityDescription::of(kind).name();
    const Predicate predicate = byTitle(t);
    const auto found = moc->qzFetch(entityName, predicate);
    if (!found.isEmpty())
        return found.first();
    const QString newUid = uid.value_or(tavrel::foundation::qzNewId());
    const auto parent = moc->parentContext();
    // Without a parent there is no wider context to share the record through, so it is inserted
    // here and left unsaved.
    if (!parent)
        return insertTitled(*moc, kind, newUid, t);

    // Made in the parent and saved there, so sibling contexts find it too;
    // the parent's queue serialises two children asking for one new title.
    std::optional<ObjectID> id;
    parent->performAndWait([&] {
        // Looked up again on the parent's queue, because a sibling may have created the title
        // after the fetch above. Without this second look, both would insert one.
        const auto again = parent->qzFetch(entityName, predicate);
        if (!again.isEmpty()) {
            id = again.first()->objectID();
            return;
        }
        BaseSchema *record = insertTitled(*parent, kind, newUid, t);
        // The id is taken after a successful save; if the save fails it stays empty and the
        // function returns null.
        if (record && parent->qzSaveAndHandleError())
            id = record->objectID();
    });
    if (!id)
        return nullptr;
    // The record made above belongs to the parent context, so the id alone is carried across and
    // resolved to this context's own object.
    BaseSchema *local = moc->existingObject(*id);
    if (!local)
        QTextStream(stdout) << "Error fetching existing object: no record " << id->pk << " in the context\n";
    return local;
}

// A blank title leaves the current contact in place instead of clearing it. The assignment also
// spreads to similar documents but leaves the document's kind alone.
void qzAssignContactWithTitle(DocumentSchema &doc, const QString &title)
{
    const BaseSchema *contact = qzAssignByTitle(doc, EntityKind::contact, title);
    if (contact && !contact->uid().isNull())
        qzAssignContact(doc, contact->uid(), true, false);
}

void qzAssignCategoryWithTitle(DocumentSchema &doc, const QString &title)
{
    const BaseSchema *category = qzAssignByTitle(doc, EntityKind::category, title);
    if (category && !category->uid().isNull())
        qzAssignCategory(doc, category->uid());
}

// An empty uid clears the contact but keeps the document's category. With a uid, the category is
// replaced when there is a proposal: if the contact's documents use category X five times and Y
// twice, X is set. With no proposal the present category stays.
void qzAssignContact(DocumentSchema &doc, const std::optional<QString> &uid, bool applyToSimilar, bool adoptKind)
{
    std::optional<QString> proposed;
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!uid) {
        doc.setContact(QString());
    } else {
        doc.setContact(*uid);
        proposed = qzMostUsedValue(
            doc, QStringLiteral("category"),
            Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND contact == %@ AND category != nil"),
                              {*uid}));
        if (proposed)
            doc.setCategory(*proposed);
        if (adoptKind && moc) {
            if (const ContactSchema *contact = ContactSchema::qzGetRecord(moc, *uid)) {
                // The two receipt ids are not record uids, so they must not end up in doctype:
                // they become a null doctype plus the credit flag. Any other kind text changes
                // neither field.
                const QString kind = contact->doctype();
                if (kind == qzDefaultDocumentTypeUid()) {
                    doc.setDoctype(kind);
                } else if (kind == qzCreditKindId()) {
                    doc.setDoctype(QString());
                    doc.setCredit(true);
                } else if (kind == qzDebitKindId()) {
                    doc.setDoctype(QString());
                    doc.setCredit(false);
                }
            }
        }
    }
    if (!applyToSimilar)
        return;
    const QString key = doc.metaData();
    if (key.isNull() || !moc)
        return;
    // Only documents with neither a contact nor a category qualify, so spreading doesn't overwrite
    // a choice already made.
    const auto similar = moc->qzFetchRecords<DocumentSchema>(Predicate::format(
        QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND contact == nil AND category == nil AND metaData == %@"),
        {key}));
    for (DocumentSchema *other : similar) {
        other->setContact(uid.value_or(QString()));
        other->setCategory(proposed.value_or(QString()));
    }
}

// Clearing the category affects this document alone; just a real uid is passed on, and then to
// documents of the same contact that have none.
void qzAssignCategory(DocumentSchema &doc, const std::optional<QString> &uid)
{
    doc.setCategory(uid.value_or(QString()));
    ManagedObjectContext *moc = doc.managedObjectContext();
    const QString contact = doc.contact();
    if (contact.isNull() || !uid || !moc)
        return;
    const auto uncategorised = moc->qzFetchRecords<DocumentSchema>(Predicate::format(
        QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND contact == %@ AND category == nil"), {contact}));
    for (DocumentSchema *other : uncategorised)
        other->setCategory(*uid);
}

// Groups the matching documents by key and returns the value of the largest group: rows A with 3
// and B with 7 give B. Callers exclude nil in their predicate, because a null group that came
// first would yield no result instead of the runner-up.
std::optional<QString> qzMostUsedValue(const DocumentSchema &doc, const QString &key, const Predicate &predicate)
{
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc)
        return std::nullopt;
    FetchRequest request(DocumentSchema::staticEntityName());
    request.predicate = predicate;
    request.resultType = FetchResultType::dictionary;
    request.propertiesToFetch = {key};
    request.propertiesToGroupBy = {key};
    request.countKey = QStringLiteral("count");
    request.includesSubentities = false;
    QList<QVariantMap> rows = moc->performAndWaitResult([&] {
        QString error; // a failed count only means no proposal
        return moc->executeDictionaries(request, &error);
    });
    // The request sets no order, so the rows are sorted here by falling count. The stable sort
    // leaves groups of equal count in the order the store gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("count")).toLongLong() > b.value(QStringLiteral("count")).toLongLong();
    });
    if (rows.isEmpty())
        return std::nullopt;
    const QVariant value = rows.first().value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> qzContactUidFromSimilarDocument(const DocumentSchema &doc)
{
    if (ManagedObjectContext *moc = doc.managedObjectContext()) {
        const auto enabled = moc->performDirectAndWait([moc] {
            const SettingsSchema *settings = qzSettingsSingleton(moc);
            // A library without a settings record counts as having classification on; a stored
            // "off" is what stops the proposal.
            return !settings || settings->sFeatureClassification();
        });
        if (enabled && !*enabled)
            return std::nullopt;
    }
    const QString key = doc.metaData();
    const QString uid = doc.uid();
    if (key.isEmpty() || uid.isNull())
        return std::nullopt;
    // The document's own uid is excluded, so its present contact does not vote for itself.
    return qzMostUsedValue(
        doc, QStringLiteral("contact"),
        Predicate::format(
            QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND uid != %@ AND contact != nil AND metaData == %@"),
            {uid, key}));
}

void qzRegisterContactCategoryDeletion()
{
    // Repeated calls must not add the hooks again, or each deletion would run the clearing more
    // than once. The hooks ignore their bool argument and so do the same work whichever value it
    // has.
    static std::once_flag once;
    std::call_once(once, [] {
        BaseSchema::registerSoftDeleteHook(EntityKind::contact, [](BaseSchema &record, bool) {
            clearReferences(record, "contact", TitleCache::Kind::contact);
        });
        BaseSchema::registerSoftDeleteHook(EntityKind::category, [](BaseSchema &record, bool) {
            clearReferences(record, "category", TitleCache::Kind::category);
        });
    });
}

} // namespace tavrel::model
