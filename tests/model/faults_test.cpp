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
