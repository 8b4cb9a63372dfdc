#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/documentschema.h"
#include "model/kvprivatemanagedobjectcontext.h"
#include "model/kvundomanager.h"
#include "storetestsupport.h"

using namespace model;

namespace {

class Undo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        moc = storetest::openMain(storetest::storePath(QStringLiteral("undo")));
        ASSERT_TRUE(moc);
        undo = moc->undoManager();
        doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"), QStringLiteral("one"));
        ASSERT_TRUE(moc->save());
        undo->removeAllActions();
    }
    std::shared_ptr<ManagedObjectContext> moc;
    KVUndoManager *undo = nullptr;
    DocumentSchema *doc = nullptr;
};

} // namespace

TEST_F(Undo, GroupIsUndoneAndRedoneAsOne)
{
    undo->beginUndoGrouping();
    doc->setTitle(QStringLiteral("two"));
    doc->setStar(true);
    doc->setTitle(QStringLiteral("three"));
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("one"));
    EXPECT_FALSE(doc->star());
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(doc->title(), QStringLiteral("three"));
    EXPECT_TRUE(doc->star());
    EXPECT_TRUE(moc->hasChanges());  // undo changes records like any edit, to be saved
}

TEST_F(Undo, ChangesOfOneEventLoopTurnFormOneGroup)
{
    doc->setTitle(QStringLiteral("two"));
    doc->setNotes(QStringLiteral("n"));
    ASSERT_TRUE(testsupport::spinUntil([] { return true; }, 10));
    QCoreApplication::processEvents();
    doc->setTitle(QStringLiteral("three"));
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("two"));
    EXPECT_EQ(doc->notes(), QStringLiteral("n"));
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("one"));
    EXPECT_TRUE(doc->notes().isNull());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(Undo, NewChangeClearsRedoAndDisabledRegistrationRecordsNothing)
{
    doc->setTitle(QStringLiteral("two"));
    undo->undo();
    ASSERT_TRUE(undo->canRedo());
    doc->setNotes(QStringLiteral("new"));
    EXPECT_FALSE(undo->canRedo());
    undo->removeAllActions();
    undo->disableUndoRegistration();
    doc->setTitle(QStringLiteral("quiet"));
    undo->enableUndoRegistration();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(Undo, ChildContextChangesAreNotRecorded)
{
    auto child = moc->qzNewPrivateContext();
    child->performAndWait([&] {
        DocumentSchema::qzGetRecord(child.get(), QStringLiteral("doc"))->setTitle(QStringLiteral("from import"));
        child->save();
    });
    EXPECT_EQ(doc->title(), QStringLiteral("from import"));
    EXPECT_FALSE(undo->canUndo());
}
