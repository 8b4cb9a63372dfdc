/*
 * Checks how an array controller loads, filters and keeps its content, against a store seeded with
 * three tag records. The fixture opens the store and saves the records before each test, and the
 * controllers are built on that shared context. One test looks at the first load, the other at
 * reloads that cannot run or that fail.
 */
#include <gtest/gtest.h>

#include "model/context/arraycontroller.h"
#include "model/predicates/corepredicates.h"
#include "model/records/tagschema.h"
#include "storetestsupport.h"
#include "common/logcapture.h"

using testsupport::LogCapture;

using namespace tavrel::model;

namespace {

QStringList titles(const QList<BaseSchema *> &records)
{
    QStringList out;
    for (const BaseSchema *r : records)
        out.append(r->title());
    return out;
}

class Controllers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        moc = storetest::openMain(storetest::storePath(QStringLiteral("controllers")));
        ASSERT_TRUE(moc);
        TagSchema::qzInsert(moc.get(), QString(), QStringLiteral("b"));
        TagSchema::qzInsert(moc.get(), QString(), QStringLiteral("a"))->setQzIsArchived(true);
        TagSchema::qzInsert(moc.get(), QString(), QStringLiteral("c"))->setQzIsDeleted(true);
        ASSERT_TRUE(moc->save());
    }
    std::shared_ptr<ManagedObjectContext> moc;
};

} // namespace

TEST_F(Controllers, FactoryLoadsLiveRecordsAndFilters)
{
    auto controller = ArrayController::arrayControllerWithMoc(moc, QStringLiteral("TagSchema"),
                                                              Predicate::format("archived <> TRUE"), {qzSortByTitle()});
    // Record "c" is marked deleted and does not reach the content. Archived "a" does, and drops
    // out only in arrangedObjects, so the predicate narrows the arranged list and not the loaded
    // one.
    EXPECT_EQ(titles(controller->content()), (QStringList{"a", "b"}));
    EXPECT_EQ(titles(controller->arrangedObjects()), QStringList{"b"});
    EXPECT_TRUE(controller->automaticallyPreparesContent());
}

TEST_F(Controllers, ForceLoadKeepsContentWithoutEntityContextOrOnError)
{
    auto controller = ArrayController::arrayControllerWithMoc(moc, QStringLiteral("TagSchema"));
    ASSERT_EQ(controller->content().size(), 2);
    controller->setEntityName(QString());
    controller->qzForceLoad();
    EXPECT_EQ(controller->content().size(), 2);
    controller->setEntityName(QStringLiteral("TagSchema"));
    controller->setManagedObjectContext(nullptr);
    controller->qzForceLoad();
    EXPECT_EQ(controller->content().size(), 2);
    controller->setManagedObjectContext(moc);
    // Entity name and context are both set again here, so the reload gets as far as the fetch,
    // which fails on the unknown sort key.
    controller->setSortDescriptors({{QStringLiteral("noSuchKey")}});
    LogCapture log;
    controller->qzForceLoad();
    EXPECT_EQ(controller->content().size(), 2);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to fetch data: ")), 1);
}
