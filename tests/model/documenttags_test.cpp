/*
 * Covers how a document's tags are stored, read back and resolved to tag records. The document
 * holds them as a JSON object that maps tag uids to true or false. Titles or records go in, and
 * the readers turn the stored uids back into records or into a sorted line of titles. The tests
 * work on the fixture's context moc, and the last one also sets a child context against the main
 * thread.
 */
#include "model/records/documenttags.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/records/tagschema.h"

#include "docstorefixture.h"
#include "common/logcapture.h"

#include <atomic>
#include <thread>

using testsupport::LogCapture;

using namespace tavrel::model;

namespace {
class DocumentTagsTest : public DocStoreTest
{
protected:
    // The uid is passed as a null string, yet the tests compare and count uids, so they rely on
    // each inserted tag having its own.
    TagSchema *tag(const QString &title) { return TagSchema::qzInsert(moc.get(), QString(), title); }
};
} // namespace

TEST_F(DocumentTagsTest, TitlesBecomeOneTagEach)
{
    DocumentSchema *doc = newDocument();
    // An exact repeat and a spelling that differs only in case fold into one tag, which keeps the
    // first spelling.
    qzSetTags(*doc, {QStringLiteral("Travel"), QStringLiteral("travel"), QStringLiteral("Travel")});
    const auto tags = moc->qzFetchRecords<TagSchema>(Predicate());
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0]->title(), QStringLiteral("Travel"));
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{\"%1\":true}").arg(tags[0]->uid()));

    // No titles gives an empty object, not an empty string; a null title is skipped and gives the
    // same.
    qzSetTags(*doc, {});
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{}"));
    qzSetTags(*doc, {QString()});
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{}"));
}

TEST_F(DocumentTagsTest, LookupIgnoresCaseAndAccents)
{
    TagSchema *cafe = tag(QStringLiteral("Café"));
    moc->qzSaveAndHandleError();
    // The count below stays at 1, so the unaccented lookup found the existing tag and created none
    // beside it.
    EXPECT_EQ(qzGetOrCreateTagUID(moc.get(), QStringLiteral("cafe")), cafe->uid());
    EXPECT_EQ(moc->qzCount(u"TagSchema"), 1);

    LogCapture log;
    EXPECT_FALSE(qzGetOrCreateTagUID(nullptr, QStringLiteral("x")));
    EXPECT_FALSE(qzGetOrCreateTagUID(moc.get(), QString()));
    // With false as third argument a missing title is a normal answer: nothing is created and,
    // unlike the two calls before, nothing is logged.
    EXPECT_FALSE(qzGetOrCreateTagUID(moc.get(), QStringLiteral("unknown"), false));
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("No managed object context provided"),
                                        QStringLiteral("Attempted to get or create tag with empty title")}));
}

TEST_F(DocumentTagsTest, CachedUidIsCheckedAgainstTheLiveTag)
{
    TagSchema *travel = tag(QStringLiteral("Travel"));
    moc->qzSaveAndHandleError();
    // Looking the title up before the rename gives a remembered uid the chance to go stale.
    EXPECT_EQ(qzGetOrCreateTagUID(moc.get(), QStringLiteral("Travel")), travel->uid());

    // The rename is not saved, so the lookup has to respect the pending title too.
    travel->setTitle(QStringLiteral("Trips"));
    const auto renamed = qzGetOrCreateTagUID(moc.get(), QStringLiteral("Travel"));
    EXPECT_NE(renamed, travel->uid()) << "the old title no longer names the renamed tag";

    TagSchema *food = tag(QStringLiteral("Food"));
    moc->qzSaveAndHandleError();
    EXPECT_EQ(qzGetOrCreateTagUID(moc.get(), QStringLiteral("Food")), food->uid());
    food->setQzIsDeleted(true);
    const auto recreated = qzGetOrCreateTagUID(moc.get(), QStringLiteral("Food"));
    ASSERT_TRUE(recreated);
    EXPECT_NE(*recreated, food->uid()) << "a deleted tag is not handed out again";
}

TEST_F(DocumentTagsTest, EntriesSwitchedOneByOne)
{
    DocumentSchema *doc = newDocument();
    // Only true entries count as tags: b is stored but not listed.
    doc->setTagsJson(QStringLiteral("{\"a\":true,\"b\":false}"));
    EXPECT_EQ(qzTagsUIDList(*doc), QStringList{QStringLiteral("a")});
    qzSetTag(*doc, QStringLiteral("c"), true);
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{\"a\":true,\"b\":false,\"c\":true}"));
    // Switching a tag off removes its key instead of storing false, while the other entries, b
    // included, stay as they are.
    qzSetTag(*doc, QStringLiteral("a"), false);
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{\"b\":false,\"c\":true}"));
    qzAddTags(*doc, {});
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{\"c\":true}")) << "a rewrite drops false entries";
}

TEST_F(DocumentTagsTest, RecordsTitlesAndMissingTags)
{
    TagSchema *beta = tag(QStringLiteral("beta"));
    TagSchema *alpha = tag(QStringLiteral("Alpha"));
    TagSchema *gone = tag(QStringLiteral("Gone"));
    gone->setQzIsDeleted(true);
    moc->qzSaveAndHandleError();
    DocumentSchema *doc = newDocument(QStringLiteral("doc-uid"));
    // Four records give three uids, because beta comes twice; the deleted tag is still written.
    setQzTags(*doc, {beta, alpha, gone, beta});
    EXPECT_EQ(qzTagsUIDList(*doc).size(), 3);

    LogCapture log;
    EXPECT_EQ(qzTags(*doc).size(), 2);
    EXPECT_EQ(log.messagesAt(tavrel::foundation::QzLogLevel::userInfo),
              QStringList{QStringLiteral("Missing tags for UIDs [\"%1\"] in document doc-uid. This is not critical and "
                                         "can happen if tags were deleted, but are still referenced.")
                              .arg(gone->uid())});
    // Titles are sorted without regard to case or the order set: beta went in first, and plain
    // code order would also put it after Alpha only because of the capital.
    EXPECT_EQ(qzTagsAsCommaSeparatedString(*doc), QStringLiteral("Alpha, beta"));

    // An array, a bare value and text that is no JSON all read as having no tags.
    for (const char *text : {"[\"a\"]", "true", "no json"}) {
        doc->setTagsJson(QString::fromLatin1(text));
        EXPECT_TRUE(qzTags(*doc).isEmpty()) << text;
        EXPECT_EQ(qzTagsAsCommaSeparatedString(*doc), QString()) << text;
    }
}

TEST_F(DocumentTagsTest, BackgroundAndMainThreadAskingAtOnceGetOneTag)
{
    auto child = moc->qzNewPrivateContext();
    // Set last, after the save to the parent, so once the main thread sees it, fromChild is
    // written and may be read.
    std::atomic<bool> done{false};
    QString fromChild;
    child->perform([&] {
        DocumentSchema *doc = DocumentSchema::qzInsert(child.get());
        qzSetTags(*doc, {QStringLiteral("Shared")});
        fromChild = qzTagsUIDList(*doc).value(0);
        child->qzSaveToParent();
        done = true;
    });
    // The main thread asks for the same new title while the child may be
    // creating it; neither may wait for a lock the other holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause gives the child a head start but fixes no order, so the test must hold whichever
    // side creates the tag.
    const auto fromMain = qzGetOrCreateTagUID(moc.get(), QStringLiteral("Shared"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    ASSERT_TRUE(fromMain);
    EXPECT_EQ(*fromMain, fromChild);
    EXPECT_EQ(moc->qzFetchRecords<TagSchema>(Predicate()).size(), 1);
}
