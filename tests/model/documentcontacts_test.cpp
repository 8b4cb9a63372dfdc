/*
 * Checks how documents get their contact and category: by title, by uid, by spreading to similar
 * documents and by proposal. The helpers set up records with plain setters, and the qzAssign
 * functions then act on one document while the tests look at what happened to the others. Several
 * tests save before the call under test, and some depend on settings kept in the same context. The
 * last tests cover cached titles and what deleting a contact or category does to documents that
 * refer to it.
 */
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentkind.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include "docstorefixture.h"

#include <atomic>

using namespace tavrel::model;

namespace {

class DocumentContactsTest : public DocStoreTest
{
protected:
    ContactSchema *contact(const QString &title, const QString &uid = QString())
    {
        return ContactSchema::qzInsert(moc.get(), uid, title);
    }
    CategorySchema *category(const QString &title, const QString &uid = QString())
    {
        return CategorySchema::qzInsert(moc.get(), uid, title);
    }
    // A null uid leaves that side unassigned. The key goes into the metadata, which is what
    // spreading and proposals compare to find similar documents. Plain setters are used here, so
    // no category is brought along and nothing spreads while a test builds its data.
    DocumentSchema *doc(const QString &contactUid, const QString &categoryUid, const QString &key = QString())
    {
        DocumentSchema *d = newDocument();
        d->setContact(contactUid);
        d->setCategory(categoryUid);
        d->setMetaData(key);
        return d;
    }
};

} // namespace

TEST_F(DocumentContactsTest, AssignByTitleMatchesLooselyAndNeverDeletedOnes)
{
    ContactSchema *gone = contact(QStringLiteral("Globex"));
    gone->setQzIsDeleted(true);
    ContactSchema *acme = contact(QStringLiteral("Acmé trading"));
    moc->qzSaveAndHandleError();

    DocumentSchema *d = newDocument();
    // Case, accents, outer blanks and the kind of inner white space are all ignored, so this text
    // finds "Acmé trading" instead of creating a second contact.
    qzAssignContactWithTitle(*d, QStringLiteral("  ACME \t Trading \n"));
    EXPECT_EQ(d->contact(), acme->uid());

    qzAssignContactWithTitle(*d, QStringLiteral("Globex"));
    EXPECT_NE(d->contact(), gone->uid()) << "a soft-deleted contact is never matched";
    const ContactSchema *made = qzContact(*d);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Globex"));
    // A contact created by title gets a generated uid of 26 characters.
    EXPECT_EQ(made->uid().size(), 26);

    const QString before = d->contact();
    // A blank title neither clears the assignment nor creates a contact without a name.
    qzAssignContactWithTitle(*d, QStringLiteral("   "));
    EXPECT_EQ(d->contact(), before);
}

TEST_F(DocumentContactsTest, ChildContextCreatesInItsParentOnce)
{
    auto child = moc->qzNewPrivateContext();
    QString first;
    QString second;
    // Set last in the block, so once the main thread sees true, both uids have been written and
    // may be read.
    std::atomic<bool> done{false};
    // Background work waits for the main context, so the main thread keeps
    // its loop running meanwhile instead of blocking.
    child->perform([&] {
        DocumentSchema *a = DocumentSchema::qzInsert(child.get());
        DocumentSchema *b = DocumentSchema::qzInsert(child.get());
        // The first call finds no such category and creates it. The second must find that one
        // although the case differs and the child has not been saved; a creation local to the
        // child would leave the parent's count at 0.
        first = qzAssignByTitle(*a, EntityKind::category, QStringLiteral("Travel"))->uid();
        second = qzAssignByTitle(*b, EntityKind::category, QStringLiteral("travel"))->uid();
        done = true;
    });
    // The block holds references to locals of this test, so the test has to wait for it before
    // going on.
    ASSERT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    EXPECT_EQ(first, second);
    EXPECT_EQ(moc->qzCount(u"CategorySchema"), 1);
    EXPECT_TRUE(CategorySchema::qzGetRecord(moc.get(), first)) << "saved in the parent";
}

TEST_F(DocumentContactsTest, ContactBringsItsMostUsedCategory)
{
    ContactSchema *c = contact(QStringLiteral("Acme"));
    CategorySchema *a = category(QStringLiteral("A"));
    CategorySchema *b = category(QStringLiteral("B"));
    for (int i = 0; i < 3; ++i)
        doc(c->uid(), a->uid());
    doc(c->uid(), b->uid());
    // Archived and deleted documents do not count.
    for (int i = 0; i < 3; ++i) {
        // With these, B has seven documents against three for A, but only one of the seven is
        // live. Counting them all would make B win.
        doc(c->uid(), b->uid())->setArchived(true);
        doc(c->uid(), b->uid())->setQzIsDeleted(true);
    }
    moc->qzSaveAndHandleError();

    DocumentSchema *d = doc(QString(), b->uid());
    qzAssignContact(*d, c->uid());
    EXPECT_EQ(d->category(), a->uid()) << "replaces the category it had";

    ContactSchema *fresh = contact(QStringLiteral("Fresh"));
    moc->qzSaveAndHandleError();
    // The new contact has no documents to take a category from.
    qzAssignContact(*d, fresh->uid());
    EXPECT_EQ(d->category(), a->uid()) << "no categorised documents: keeps its category";
}

TEST_F(DocumentContactsTest, AdoptKindTakesOnlyTheKnownKinds)
{
    // The credit and debit kinds set the credit flag and clear the document type. An unknown type
    // uid changes neither.
    const struct { QString contactKind; QString doctype; bool credit; } rows[] = {
        {qzCreditKindId(), QString(), true},
        {qzDebitKindId(), QString(), false},
        {qzDefaultDocumentTypeUid(), qzDefaultDocumentTypeUid(), true},
        {QStringLiteral("anotherTypeUid"), qzDefaultDocumentTypeUid(), true}, // unchanged
    };
    for (const auto &row : rows) {
        ContactSchema *c = contact(QStringLiteral("K"));
        c->setDoctype(row.contactKind);
        DocumentSchema *d = newDocument();
        // Both values start out set, so a row that clears the type or turns credit off shows up as
        // a change.
        d->setDoctype(qzDefaultDocumentTypeUid());
        d->setCredit(true);
        // The first flag is off, so no other document is touched; the second asks for the
        // contact's kind to be adopted.
        qzAssignContact(*d, c->uid(), false, true);
        EXPECT_EQ(d->doctype(), row.doctype) << row.contactKind.toStdString();
        EXPECT_EQ(d->credit(), row.credit) << row.contactKind.toStdString();
    }
}

TEST_F(DocumentContactsTest, SpreadingReachesOnlyUnassignedLookalikes)
{
    ContactSchema *c = contact(QStringLiteral("Acme"));
    CategorySchema *cat = category(QStringLiteral("Cat"));
    ContactSchema *other = contact(QStringLiteral("Other"));
    // This document makes Cat the most used category of Acme, which is how the twin below gets a
    // category as well as a contact.
    doc(c->uid(), cat->uid());
    DocumentSchema *twin = doc(QString(), QString(), QStringLiteral("key"));
    // This document and the next three each differ from the twin in one respect: a contact, a
    // category, another key, or being archived. Each difference alone must keep the contact from
    // spreading.
    DocumentSchema *withContact = doc(other->uid(), QString(), QStringLiteral("key"));
    DocumentSchema *withCategory = doc(QString(), cat->uid(), QStringLiteral("key"));
    DocumentSchema *otherKey = doc(QString(), QString(), QStringLiteral("other"));
    DocumentSchema *archived = doc(QString(), QString(), QStringLiteral("key"));
    archived->setArchived(true);
    moc->qzSaveAndHandleError();

    DocumentSchema *d = doc(QString(), QString(), QStringLiteral("key"));
    // The flag turns spreading on; the contact is also given to live documents with the same key
    // that have neither contact nor category.
    qzAssignContact(*d, c->uid(), true);
    EXPECT_EQ(twin->contact(), c->uid());
    EXPECT_EQ(twin->category(), cat->uid());
    EXPECT_EQ(withContact->contact(), other->uid());
    EXPECT_TRUE(withCategory->contact().isNull());
    EXPECT_TRUE(otherKey->contact().isNull());
    EXPECT_TRUE(archived->contact().isNull());
}

TEST_F(DocumentContactsTest, CategorySpreadsToTheContactsUncategorisedDocuments)
{
    ContactSchema *c = contact(QStringLiteral("Acme"));
    CategorySchema *cat = category(QStringLiteral("Cat"));
    CategorySchema *kept = category(QStringLiteral("Kept"));
    DocumentSchema *bare = doc(c->uid(), QString());
    DocumentSchema *categorised = doc(c->uid(), kept->uid());
    DocumentSchema *stranger = doc(QString(), QString());
    moc->qzSaveAndHandleError();

    DocumentSchema *d = doc(c->uid(), QString());
    // Unlike a contact, a category spreads without a flag, and what links the documents is the
    // shared contact, not the key.
    qzAssignCategory(*d, cat->uid());
    EXPECT_EQ(bare->category(), cat->uid());
    EXPECT_EQ(categorised->category(), kept->uid());
    EXPECT_TRUE(stranger->category().isNull());

    // Clearing does not spread: the document that received the category a moment ago keeps it.
    qzAssignCategory(*d, std::nullopt);
    EXPECT_TRUE(d->category().isNull());
    EXPECT_EQ(bare->category(), cat->uid());
}

TEST_F(DocumentContactsTest, ProposalFromSimilarDocuments)
{
    // Proposals are made only while this setting is on.
    qzSettingsSingleton(moc.get())->setSFeatureClassification(true);
    ContactSchema *often = contact(QStringLiteral("Often"));
    ContactSchema *once = contact(QStringLiteral("Once"));
    // Often has two documents with this key and Once has one. Once has three in total, so a count
    // that ignored the key would propose the wrong contact.
    doc(often->uid(), QString(), QStringLiteral("key"));
    doc(often->uid(), QString(), QStringLiteral("key"));
    doc(once->uid(), QString(), QStringLiteral("key"));
    doc(once->uid(), QString(), QStringLiteral("other"));
    doc(once->uid(), QString(), QStringLiteral("other"));
    DocumentSchema *d = doc(QString(), QString(), QStringLiteral("key"));
    moc->qzSaveAndHandleError();
    EXPECT_EQ(qzContactUidFromSimilarDocument(*d), often->uid());

    // Never from the document itself.
    DocumentSchema *lonely = doc(once->uid(), QString(), QStringLiteral("lonely"));
    moc->qzSaveAndHandleError();
    // The document has a contact and a key, but no other document shares that key, so there is no
    // proposal.
    EXPECT_FALSE(qzContactUidFromSimilarDocument(*lonely));

    d->setMetaData(QStringLiteral(""));
    EXPECT_FALSE(qzContactUidFromSimilarDocument(*d));
    // With the key back, similar documents exist again, so only the setting can stop the proposal.
    d->setMetaData(QStringLiteral("key"));
    qzSettingsSingleton(moc.get())->setSFeatureClassification(false);
    EXPECT_FALSE(qzContactUidFromSimilarDocument(*d));
}

TEST_F(DocumentContactsTest, TitleCacheBelongsToOneLibraryAndFollowsRenames)
{
    ContactSchema *c = contact(QStringLiteral("Old name"), QStringLiteral("contact-uid"));
    DocumentSchema *d = doc(c->uid(), QString());
    moc->qzSaveAndHandleError();
    // This first read fills the title cache, so the check after the rename would catch a stale
    // entry.
    EXPECT_EQ(qzContactTitle(*d), QStringLiteral("Old name"));

    c->setTitle(QStringLiteral("New name"));
    EXPECT_EQ(qzContactTitle(*d), QStringLiteral("New name")) << "a rename drops the cached title";

    // A second library with a record of the same uid sees its own title.
    auto otherWorkspace = std::make_shared<AppWorkspace>(nullptr);
    auto other = QzCoreDataManager::qzSetupCoreDataStack(folder + QStringLiteral("/other/records.sqlite"), otherWorkspace)
                     .context;
    ASSERT_TRUE(other);
    // The uid is deliberately the same as in the first library. A cache keyed by uid alone would
    // return "New name" for this record.
    ContactSchema::qzInsert(other.get(), QStringLiteral("contact-uid"), QStringLiteral("Other library"));
    DocumentSchema *otherDoc = DocumentSchema::qzInsert(other.get());
    otherDoc->setContact(QStringLiteral("contact-uid"));
    EXPECT_EQ(qzContactTitle(*otherDoc), QStringLiteral("Other library"));
    // Reading in the second library must not have replaced the first one's entry either.
    EXPECT_EQ(qzContactTitle(*d), QStringLiteral("New name"));

    c->setQzIsDeleted(true);
    EXPECT_FALSE(qzContactTitle(*d)) << "deleted: no title, and nothing cached";
}

TEST_F(DocumentContactsTest, DeletingAContactClearsUnlockedReferencesOnly)
{
    // In this mode a confirmed document counts as locked; the setting has to be in place before
    // the contact is deleted.
    qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    ContactSchema *c = contact(QStringLiteral("Acme"));
    CategorySchema *cat = category(QStringLiteral("Cat"));
    DocumentSchema *open = doc(c->uid(), cat->uid());
    DocumentSchema *softDeleted = doc(c->uid(), QString());
    // Soft-deleted documents are cleaned too, so one that is restored later does not point at a
    // deleted contact.
    softDeleted->setQzIsDeleted(true);
    DocumentSchema *locked = doc(c->uid(), cat->uid());
    locked->setConfirmed(true);
    moc->qzSaveAndHandleError();

    c->setQzIsDeleted(true);
    EXPECT_TRUE(open->contact().isNull());
    EXPECT_TRUE(softDeleted->contact().isNull());
    EXPECT_EQ(locked->contact(), c->uid()) << "a locked document stays as it was locked";
    EXPECT_EQ(open->category(), cat->uid());

    c->setQzIsDeleted(false);
    EXPECT_TRUE(open->contact().isNull()) << "restoring does not bring references back";

    // The document is still confirmed, but with the mode at 0 that no longer protects its
    // references.
    qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(0);
    cat->setQzIsDeleted(true);
    EXPECT_TRUE(locked->category().isNull()) << "without revision safety nothing is locked";
}
