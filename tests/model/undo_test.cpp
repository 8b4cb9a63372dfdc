/*
 * Checks undo and redo on a store-backed object context: how edits gather into groups, what clears
 * or blocks them, and how a long group spans several event loop turns and saves. A test edits
 * records through the context, has the context's undo manager step back or forward, and reads the
 * records again. The fixture empties the undo history before the test body, so a test meets only
 * its own edits. Where a test needs separate groups, it runs the event loop between the edits,
 * since the edits of one turn belong together.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/kvundomanager.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

class Undo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        moc = storetest::openMain(storetest::storePath(QStringLiteral("undo")));
        // A failed assertion here ends SetUp, and googletest then skips the test body, so no test
        // runs with a null context.
        ASSERT_TRUE(moc);
        undo = moc->undoManager();
        doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"), QStringLiteral("one"));
        ASSERT_TRUE(moc->save());
        // The insert above was recorded too. Left in the history, it would keep canUndo() true in
        // the tests that expect nothing more to undo.
        undo->removeAllActions();
    }
    std::shared_ptr<ManagedObjectContext> moc;
    // Borrowed from moc, as is doc below; neither is deleted here.
    KVUndoManager *undo = nullptr;
    DocumentSchema *doc = nullptr;
};

} // namespace

TEST_F(Undo, GroupIsUndoneAndRedoneAsOne)
{
    undo->beginUndoGrouping();
    doc->setTitle(QStringLiteral("two"));
    doc->setStar(true);
    // The title is written twice inside the group: undo has to go back past "two" to "one", and
    // redo has to end at "three".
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
    // Running the event loop ends the group holding "two" and "n", so the next edit starts a
    // second one.
    QCoreApplication::processEvents();
    doc->setTitle(QStringLiteral("three"));
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("two"));
    EXPECT_EQ(doc->notes(), QStringLiteral("n"));
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("one"));
    // The notes were never set before the group, so undo has to bring back a null string, not
    // merely an empty one.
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
    // Drops the group left by setNotes, which would otherwise make the last check fail whatever
    // the disabled registration does.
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
        // The child's save hands the change up to moc, where doc shows it without a new fetch. It
        // arrives as a merge and not as an edit made in moc, so there is nothing to undo.
        child->save();
    });
    EXPECT_EQ(doc->title(), QStringLiteral("from import"));
    EXPECT_FALSE(undo->canUndo());
}

namespace {

// The shape an import leaves: a record added, an older one edited, a failed
// one removed, over several turns of the event loop, with saves between.
struct ImportShape
{
    bool saveBetween;
    bool saveBeforeUndo;
};

// googletest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as ImportShape.
void PrintTo(const ImportShape &r, std::ostream *os)
{
    *os << (r.saveBetween ? "saved between" : "unsaved") << (r.saveBeforeUndo ? ", saved before undo" : "");
}

class LongGroup : public Undo, public ::testing::WithParamInterface<ImportShape>
{
};

// Ends the automatic undo group of the current turn.
void nextTurn()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST_P(LongGroup, RevertsInsertEditDeleteInOneStepAndRestoresItInOne)
{
    const ImportShape shape = GetParam();
    // Saved and cleared from the history before the long group starts, so the later deletion hits
    // a stored record and undo has to bring it back.
    DocumentSchema *failed = DocumentSchema::qzInsert(moc.get(), QStringLiteral("failed"), QStringLiteral("f"));
    ASSERT_TRUE(moc->save());
    undo->removeAllActions();

    undo->beginLongGroup();
    undo->beginLongGroup();  // a second begin while open adds no markers
    EXPECT_TRUE(undo->isLongGroupOpen());
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("new"), QStringLiteral("imported"));
    nextTurn();
    if (shape.saveBetween) {
        ASSERT_TRUE(moc->save());
    }
    doc->setTitle(QStringLiteral("edited"));
    nextTurn();
    moc->deleteObject(failed);
    if (shape.saveBetween) {
        ASSERT_TRUE(moc->save());
    }
    EXPECT_FALSE(undo->canUndo()) << "undo is not offered while the import runs";
    undo->endLongGroup();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Import"));
    if (shape.saveBeforeUndo) {
        ASSERT_TRUE(moc->save());
    }

    undo->undo();
    // One undo has used up the whole history, although the group covered three turns and, in some
    // shapes, two saves.
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("new")), nullptr);
    EXPECT_EQ(doc->title(), QStringLiteral("one"));
    // Looked up by its id again, because the pointer in failed belongs to the object that was
    // deleted.
    DocumentSchema *back = DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("failed"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), QStringLiteral("f"));

    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    ASSERT_TRUE(moc->save());
    DocumentSchema *again = DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("new"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), QStringLiteral("imported"));
    EXPECT_EQ(doc->title(), QStringLiteral("edited"));
    EXPECT_EQ(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("failed")), nullptr);
    EXPECT_FALSE(undo->canRedo());

    // and once more: the markers moved with the group
    undo->undo();
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("new")), nullptr);
    EXPECT_NE(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("failed")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Undo, LongGroup,
                         ::testing::Values(ImportShape{false, false}, ImportShape{true, false},
                                           ImportShape{false, true}, ImportShape{true, true}));

TEST_F(Undo, ProgrammaticUndoClosesAnOpenLongGroupAndOrdinaryEditsStepOneByOne)
{
    doc->setTitle(QStringLiteral("before"));
    // Closes the group of "before", which keeps that edit outside the long group and leaves it for
    // the second undo.
    nextTurn();
    undo->beginLongGroup();
    doc->setNotes(QStringLiteral("during"));
    nextTurn();
    doc->setStar(true);
    undo->undo();  // closes the long group, then undoes it whole
    EXPECT_FALSE(undo->isLongGroupOpen());
    EXPECT_TRUE(doc->notes().isNull());
    EXPECT_FALSE(doc->star());
    EXPECT_EQ(doc->title(), QStringLiteral("before"));
    undo->undo();
    EXPECT_EQ(doc->title(), QStringLiteral("one"));
}

TEST_F(Undo, UndoneInsertOfAnUnsavedRecordNeverReachesTheStore)
{
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("brief"), QStringLiteral("b"));
    // The insert is taken back before any save, so the following save has no such record to write;
    // redo then makes it pending again for the second save.
    undo->undo();
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("brief")), nullptr);
    undo->redo();
    ASSERT_TRUE(moc->save());
    EXPECT_NE(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("brief")), nullptr);
}
