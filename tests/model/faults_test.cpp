#include <gtest/gtest.h>

#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/store/recordstore.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

// More than two pages of records, so a fill that runs past its page shows.
constexpr int kDocuments = 600;
constexpr int kPage = 256;

class Faults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = storetest::openMain(storetest::storePath(QStringLiteral("faults")));
        ASSERT_TRUE(main);
        const QDateTime base(QDate(2021, 3, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < kDocuments; ++i) {
            auto *doc = DocumentSchema::qzInsert(main.get(), QStringLiteral("uid%1").arg(i),
                                                 QStringLiteral("Doc %1").arg(i, 3, 10, QChar(u'0')));
            // Pairs share a date, so the order of ties counts too.
            doc->setDate(base.addSecs(qint64(i / 2) * 3600));
        }
        ASSERT_TRUE(main->save());
    }

    std::shared_ptr<ManagedObjectContext> freshContext() const
    {
        auto c = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
        c->setPersistentStoreCoordinator(main->persistentStoreCoordinator());
        return c;
    }

    static QList<BaseSchema *> byDate(ManagedObjectContext &moc, bool faults)
    {
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = qzPredicateActive();
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.returnsObjectsAsFaults = faults;
        return moc.execute(request);
    }

    std::shared_ptr<ManagedObjectContext> main;
};

} // namespace

TEST_F(Faults, FirstAccessFillsItsPageOnly)
{
    // The expected order, read with every value.
    QStringList expected;
    const auto reader = freshContext();
    for (const BaseSchema *r : byDate(*reader, false))
        expected.append(r->title());
    ASSERT_EQ(expected.size(), kDocuments);
    EXPECT_EQ(expected.front(), QStringLiteral("Doc 599"));  // ties: higher row key first
    EXPECT_EQ(expected.back(), QStringLiteral("Doc 000"));

    struct Row
    {
        int accessed;
        int filledFrom, filledTo;  // [from, to) no longer faults afterwards
    };
    const Row rows[] = {
        {0, 0, kPage},
        {kPage - 1, 0, kPage},
        {kPage, kPage, 2 * kPage},
        {kDocuments - 1, 2 * kPage, kDocuments},  // the short last page
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.accessed);
        auto moc = freshContext();
        const QList<BaseSchema *> records = byDate(*moc, true);
        ASSERT_EQ(records.size(), kDocuments);
        for (const BaseSchema *r : records)
            ASSERT_TRUE(r->isFault());
        EXPECT_EQ(records[row.accessed]->title(), expected[row.accessed]);
        for (int i = 0; i < kDocuments; ++i)
            EXPECT_EQ(records[i]->isFault(), i < row.filledFrom || i >= row.filledTo) << i;
        // Every record, filled now or later, holds its own row's values.
        for (int i = 0; i < kDocuments; ++i)
            ASSERT_EQ(records[i]->title(), expected[i]) << i;
    }
}

TEST_F(Faults, ARecordIsTheSameObjectHoweverItIsReachedAgain)
{
    struct Row
    {
        const char *name;
        bool touchFirst;  // fill the fault before reaching the record again
        std::function<BaseSchema *(ManagedObjectContext &, BaseSchema *)> reach;
    };
    const Row rows[] = {
        {"faulting fetch", false, [](ManagedObjectContext &moc, BaseSchema *) { return byDate(moc, true)[10]; }},
        {"faulting fetch after fill", true,
         [](ManagedObjectContext &moc, BaseSchema *) { return byDate(moc, true)[10]; }},
        {"fetch with values", false, [](ManagedObjectContext &moc, BaseSchema *) { return byDate(moc, false)[10]; }},
        {"object id", false,
         [](ManagedObjectContext &moc, BaseSchema *r) { return moc.existingObject(r->objectID()); }},
        {"uid", true,
         [](ManagedObjectContext &moc, BaseSchema *r) { return DocumentSchema::qzGetRecord(&moc, r->uid()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto moc = freshContext();
        BaseSchema *first = byDate(*moc, true)[10];
        if (row.touchFirst) {
            EXPECT_EQ(first->title(), QStringLiteral("Doc 589"));
        }
        EXPECT_EQ(row.reach(*moc, first), first);
        EXPECT_EQ(first->title(), QStringLiteral("Doc 589"));
        EXPECT_EQ(first->managedObjectContext(), moc.get());
    }
}

TEST_F(Faults, RecordsOutliveTheWorkThatMadeThem)
{
    auto moc = freshContext();
    const QList<BaseSchema *> fetched = byDate(*moc, true);
    ASSERT_EQ(fetched.size(), kDocuments);

    // A record a child saves into this context belongs to this context and
    // stays when the child is gone.
    BaseSchema *fromChild = nullptr;
    {
        auto child = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
        child->setParentContext(moc);
        auto *doc = DocumentSchema::qzInsert(child.get(), QStringLiteral("child"), QStringLiteral("From child"));
        doc->setDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        ASSERT_TRUE(child->save());
        fromChild = moc->existingObject(doc->objectID());
        ASSERT_TRUE(fromChild);
        EXPECT_NE(fromChild, doc);
    }
    EXPECT_EQ(fromChild->title(), QStringLiteral("From child"));
    EXPECT_EQ(fromChild->managedObjectContext(), moc.get());

    // A removed record stays readable through the pointer held, but no
    // fetch gives it any more; soft-deleted ones drop out of the active list.
    BaseSchema *removed = fetched[0];
    BaseSchema *softDeleted = fetched[1];
    const QString removedTitle = removed->title();
    moc->deleteObject(removed);
    softDeleted->setQzIsDeleted(true);
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(removed->title(), removedTitle);
    EXPECT_TRUE(removed->isDeleted());

    const QList<BaseSchema *> again = byDate(*moc, true);
    ASSERT_EQ(again.size(), kDocuments - 1);  // one removed, one soft-deleted, one from the child
    EXPECT_EQ(again[0], fromChild);
    EXPECT_FALSE(again.contains(removed));
    EXPECT_FALSE(again.contains(softDeleted));
    for (qsizetype i = 1; i < again.size(); ++i)
        ASSERT_EQ(again[i], fetched[i + 1]) << i;
    EXPECT_FALSE(moc->existingObject(removed->objectID()));
}

// The uid is the record's key: a list that names its documents by uid (the
// dashboard, the selection's notice) reads no row for it, however the fetch
// was made and however the uid is asked for.
TEST_F(Faults, AUidIsReadWithoutFillingTheFault)
{
    QStringList expected;
    const auto reader = freshContext();
    for (const BaseSchema *r : byDate(*reader, false))
        expected.append(r->uid());
    ASSERT_EQ(expected.size(), kDocuments);
    expected.sort();

    struct Row
    {
        const char *name;
        const char *entity;
        std::function<QString(const BaseSchema &)> read;
    };
    const Row rows[] = {
        {"kind's fetch, accessor", "DocumentSchema", [](const BaseSchema &r) { return r.uid(); }},
        {"kind's fetch, by key", "DocumentSchema", [](const BaseSchema &r) { return r.value(u"uid").toString(); }},
        {"every kind's fetch, accessor", "BaseSchema", [](const BaseSchema &r) { return r.uid(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto moc = freshContext();
        FetchRequest request(QString::fromLatin1(row.entity));
        request.predicate = qzPredicateActive();
        request.returnsObjectsAsFaults = true;
        const QList<BaseSchema *> records = moc->execute(request);
        QStringList read;
        for (const BaseSchema *r : records)
            read.append(row.read(*r));
        for (const BaseSchema *r : records)
            ASSERT_TRUE(r->isFault());
        // Filled afterwards, each holds the uid of its own row.
        QStringList documents;
        for (qsizetype i = 0; i < records.size(); ++i) {
            ASSERT_FALSE(records[i]->title().isNull() && records[i]->isFault()) << i;
            ASSERT_FALSE(records[i]->isFault()) << i;
            ASSERT_EQ(read[i], records[i]->uid()) << i;
            if (records[i]->entity().kind() == EntityKind::document)
                documents.append(read[i]);
        }
        documents.sort();
        EXPECT_EQ(documents, expected);
    }
}

// With unsaved changes the store's rows still come as faults and the
// changed records take their places among them: the list is the one the
// store gives once the changes are saved.
TEST_F(Faults, UnsavedChangesTakeTheirPlacesAmongTheStoresRows)
{
    const QDateTime base(QDate(2021, 3, 1), QTime(9, 0), Qt::UTC);
    struct Row
    {
        const char *name;
        int limit;
        std::function<void(ManagedObjectContext &, const QList<BaseSchema *> &)> change;
    };
    const auto doc = [](BaseSchema *r) { return static_cast<DocumentSchema *>(r); };
    const Row rows[] = {
        {"new one in the middle", 0,
         [&](ManagedObjectContext &moc, const QList<BaseSchema *> &) {
             DocumentSchema::qzInsert(&moc, QStringLiteral("new"), QStringLiteral("New"))->setDate(base.addSecs(150 * 3600));
         }},
        {"new ones first, last and tied", 0,
         [&](ManagedObjectContext &moc, const QList<BaseSchema *> &) {
             DocumentSchema::qzInsert(&moc, QStringLiteral("n1"), QStringLiteral("N1"))->setDate(base.addYears(1));
             DocumentSchema::qzInsert(&moc, QStringLiteral("n2"), QStringLiteral("N2"))->setDate(base.addYears(-1));
             DocumentSchema::qzInsert(&moc, QStringLiteral("n3"), QStringLiteral("N3"))->setDate(base.addSecs(7 * 3600));
         }},
        {"one moved to the top", 0,
         [&](ManagedObjectContext &, const QList<BaseSchema *> &fetched) { doc(fetched[300])->setDate(base.addYears(2)); }},
        {"one removed, one soft-deleted", 0,
         [&](ManagedObjectContext &moc, const QList<BaseSchema *> &fetched) {
             moc.deleteObject(fetched[5]);
             fetched[6]->setQzIsDeleted(true);
         }},
        {"the first ones of a limited fetch", 5,
         [&](ManagedObjectContext &moc, const QList<BaseSchema *> &fetched) {
             DocumentSchema::qzInsert(&moc, QStringLiteral("top"), QStringLiteral("Top"))->setDate(base.addYears(1));
             doc(fetched[400])->setDate(base.addYears(3));
         }},
    };
    const auto titles = [](const QList<BaseSchema *> &records) {
        QStringList out;
        for (const BaseSchema *r : records)
            out.append(r->title());
        return out;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        main.reset();
        SetUp();  // a fresh store for each change
        auto moc = freshContext();
        row.change(*moc, byDate(*moc, true));
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = qzPredicateActive();
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.fetchLimit = row.limit;
        const QStringList unsaved = titles(moc->execute(request));
        ASSERT_TRUE(moc->save());
        const QStringList saved = titles(freshContext()->execute(request));
        EXPECT_EQ(unsaved, saved);
    }
}
