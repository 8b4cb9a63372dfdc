/*
 * Tests how the tracked folders of a library become batches of files to import: which folders
 * count on this device, which files each one hands over, and when a file may come again. A test
 * typically records sources, puts files on disk, calls startAll and reads the batches the fixture
 * has collected. Files already present are batched before startAll returns, while those that
 * arrive later come through the observer and need the event loop to run. Closing, reopening,
 * missing folders and newly added folders are covered on the same path.
 */
#include "support/sourcesfixture.h"

#include "import/folders/directoryobserver.h"

#include "common/logcapture.h"

#include "foundation/qzfiles.h"

#include <gtest/gtest.h>

using namespace sourcestest;
using tavrel::model::SourceSchema;

namespace {

TEST_F(SourcesTest, StartFormsOneBatchPerSourceWithItsSettings)
{
    // "b" and "bc" share a text prefix; "b/deep" is tracked on its own.
    SourceSchema *b = addSource(library(), at("b"), true);
    SourceSchema *bc = addSource(library(), at("bc"), false);
    SourceSchema *deep = addSource(library(), at("b/deep"), false);
    // Carries the id of another device, so its folder yields no batch here although it exists and
    // holds a file.
    addSource(library(), at("other"), false, QStringLiteral("another-device"));
    addSource(library(), at("gone"), false, std::nullopt, true);
    writeFile(at("b/1.pdf"));
    writeFile(at("b/.hidden.pdf"));
    writeFile(at("b/.TavrelTrash/old.pdf"));
    writeFile(at("bc/2.pdf"));
    writeFile(at("b/deep/3.pdf"));
    writeFile(at("other/4.pdf"));
    writeFile(at("gone/5.pdf"));

    ASSERT_TRUE(sources->startAll());
    // Five sources were added, but only "b", "bc" and "b/deep" take part.
    ASSERT_EQ(batches.size(), 3u);
    struct Expected
    {
        SourceSchema *source;
        QString file;
        bool deleteAfterImport;
    };
    for (const Expected &e : {Expected{b, at("b/1.pdf"), true}, Expected{bc, at("bc/2.pdf"), false},
                              Expected{deep, at("b/deep/3.pdf"), false}}) {
        const Batch *batch = batchOf(e.source->uid());
        ASSERT_NE(batch, nullptr) << e.file.toStdString();
        // For "b" this leaves 1.pdf alone: the two hidden paths are skipped, and 3.pdf goes to
        // "b/deep", the closer of the two folders that contain it.
        EXPECT_EQ(batch->files, QStringList({e.file}));
        EXPECT_EQ(batch->deleteAfterImport, e.deleteAfterImport);
        EXPECT_FALSE(batch->isManualMode);
    }
    EXPECT_EQ(sources->observedFoldersCount(), 3);
    // Folders without a bookmark got one; it resolves to the folder.
    const auto bookmark = QByteArray::fromBase64(b->pattern().toLatin1());
    EXPECT_EQ(tavrel::foundation::qzFileURLFromReference(bookmark), QUrl::fromLocalFile(at("b")));
    EXPECT_EQ(sources->accessedSecurityScopedURLs().size(), 3);

    // The observer's own check of the present files, after its wait, adds nothing.
    EXPECT_FALSE(waitForBatches(4, 600));
}

TEST_F(SourcesTest, ObservedFilesBecomeOneBatchPerSource)
{
    SourceSchema *b = addSource(library(), at("b"), true);
    SourceSchema *bc = addSource(library(), at("bc"), false);
    writeFile(at("b/present.pdf"));
    // The folder has to exist, since a missing one brings up an alert. It stays empty, so the
    // start forms a batch for "b" only.
    QDir().mkpath(at("bc"));
    ASSERT_TRUE(sources->startAll());
    ASSERT_EQ(batches.size(), 1u);
    // Clears the batch of the start, so that everything collected from here on came through the
    // observer.
    batches.clear();

    writeFile(at("b/new.pdf"));
    writeFile(at("bc/new.pdf"));
    writeFile(at("b/2027/01/in-new-subfolder.pdf"));
    writeFile(at("b/.TavrelTrash/moved-away.pdf"));
    const QStringList expectedB{at("b/2027/01/in-new-subfolder.pdf"), at("b/new.pdf")};
    const QStringList expectedBc{at("bc/new.pdf")};
    ASSERT_TRUE(testsupport::spinUntil([&] { return filesOf(b->uid()) == expectedB && filesOf(bc->uid()) == expectedBc; }))
        << filesOf(b->uid()).join(", ").toStdString() << " | " << filesOf(bc->uid()).join(", ").toStdString();
    for (const Batch &batch : batches) {
        // The setting has to follow the source of each batch: true for "b", false for "bc".
        EXPECT_EQ(batch.deleteAfterImport, batch.sourceID == b->uid());
        EXPECT_FALSE(batch.isManualMode);
    }
    // The file that was there at the start is not handed over again.
    for (const Batch &batch : batches)
        EXPECT_FALSE(batch.files.contains(at("b/present.pdf")));
}

TEST_F(SourcesTest, FilesAreHandedOverOnceAcrossOpenings)
{
    addSource(library(), at("scans"));
    writeFile(at("scans/first.pdf"));
    writeFile(at("scans/rewritten.pdf"), "short");
    import->resumeImports();
    ASSERT_TRUE(sources->startAll());
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].files, QStringList({at("scans/first.pdf"), at("scans/rewritten.pdf")}));
    // Their imports ran to their end (a file whose import never ran would
    // come again).
    ASSERT_TRUE(testsupport::spinUntil([&] { return import->importQueue().operationCount() == 0; }, 180000));

    // The sources are dropped before their library closes and made again once it has reopened.
    dropSources();
    opened.library->close();
    // While the library is closed: one new file, one rewritten in place.
    writeFile(at("scans/while-closed.pdf"));
    // The content grows from 5 to 16 bytes under the same path, so the file differs from the one
    // handed over even if its time stamp were too coarse to show it.
    writeFile(at("scans/rewritten.pdf"), "a longer content");
    opened = librarytest::openLibrary(*device, root);
    ASSERT_TRUE(opened.library->isReady());
    batches.clear();
    makeSources(true);
    ASSERT_TRUE(sources->startAll());
    ASSERT_EQ(batches.size(), 1u);
    // first.pdf is unchanged since the last opening and stays out; the rewritten file counts as
    // new.
    EXPECT_EQ(batches[0].files, QStringList({at("scans/rewritten.pdf"), at("scans/while-closed.pdf")}));
    EXPECT_FALSE(waitForBatches(2, 600));
}

TEST_F(SourcesTest, ShiftKeyModeImportsPresentFilesButWatchesNothing)
{
    // Replaces the fixture's sources with ones that do not watch, as against the true passed on
    // reopening in the test above.
    makeSources(false);
    addSource(library(), at("inbox"));
    writeFile(at("inbox/present.pdf"));
    ASSERT_TRUE(sources->startAll());
    // No observer is created at all, while the files already present are still batched.
    EXPECT_EQ(sources->folderObserver(), nullptr);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].files, QStringList({at("inbox/present.pdf")}));
}

TEST_F(SourcesTest, ClosingDuringTheWaitImportsNothing)
{
    testsupport::LogCapture log;
    addSource(library(), at("inbox"));
    QDir().mkpath(at("inbox"));
    ASSERT_TRUE(sources->startAll());
    writeFile(at("inbox/late.pdf"));
    // The log line shows that the observer has passed the file on and the wait before its import
    // has begun. Tearing down earlier would prove nothing, because the file might not have been
    // noticed yet.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return log.messages().filter(QStringLiteral("#source File observer presents 1 files.")).size() == 1; }));
    sources->tearDown();
    EXPECT_FALSE(waitForBatches(1, 600));
}

class MissingFolderTest : public SourcesTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MissingFolderTest, TheSourceGoesOnlyWhenTheUserSaysSo)
{
    const bool keep = GetParam();
    SourceSchema *missing = addSource(library(), at("unplugged-drive"));
    const QString uid = missing->uid();
    // Queued before the start, so the answer is ready when the alert comes up. True keeps the
    // source and false removes it.
    alertPresenter->queueAnswer(keep);
    ASSERT_TRUE(sources->startAll());
    // The alert is shown from the event loop and not necessarily during startAll.
    ASSERT_TRUE(testsupport::spinUntil([&] { return alertPresenter->records().size() == 1; }));
    EXPECT_TRUE(alertPresenter->records()[0].informativeText->contains(at("unplugged-drive")));
    EXPECT_TRUE(batches.empty());
    const auto remaining = SourceSchema::qzAllActiveWithMoc(library().moc());
    // Both views have to agree: the stored records here and the paths held by the sources below.
    EXPECT_EQ(remaining.size(), keep ? 1 : 0);
    EXPECT_EQ(sources->getSourceFilePaths().size(), keep ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingFolderTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Keep" : "Remove");
                         });

TEST_F(SourcesTest, AnAddedFolderIsRecordedImportedAndObserved)
{
    writeFile(at("Receipts/present.pdf"));
    sources->addTrackedFolder(QUrl::fromLocalFile(at("Receipts")), false);
    const auto all = SourceSchema::qzAllActiveWithMoc(library().moc());
    ASSERT_EQ(all.size(), 1);
    SourceSchema *added = all[0];
    // The title is taken from the last component of the folder's path.
    EXPECT_EQ(added->title(), QStringLiteral("Receipts"));
    EXPECT_EQ(added->folderPath(), at("Receipts"));
    EXPECT_EQ(added->did(), tavrel::model::qzDeviceId());
    EXPECT_EQ(added->active(), true);
    EXPECT_EQ(added->deleteAfterImport(), false);
    EXPECT_EQ(added->folderURL(), QUrl::fromLocalFile(at("Receipts")));
    // Saved, not left pending: the write of what the save detached ends on
    // the store's own thread, beside the present file's import.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !library().moc()->hasChanges(); }));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].files, QStringList({at("Receipts/present.pdf")}));
    EXPECT_EQ(batches[0].sourceID, added->uid());

    // Adding the folder was enough to start the observer; startAll is not called in this test.
    ASSERT_NE(sources->folderObserver(), nullptr);
    writeFile(at("Receipts/arrived.pdf"));
    ASSERT_TRUE(waitForBatches(2));
    // The second batch holds the new file alone, so present.pdf is not handed over twice.
    EXPECT_EQ(batches[1].files, QStringList({at("Receipts/arrived.pdf")}));
}

TEST_F(SourcesTest, ALibraryWithoutSourcesWatchesNothing)
{
    ASSERT_TRUE(sources->startAll());
    // With no folder to watch, the observer stays null, so callers have to check it before use.
    EXPECT_EQ(sources->folderObserver(), nullptr);
    EXPECT_TRUE(sources->getSourceFilePaths().isEmpty());
    EXPECT_TRUE(batches.empty());
}

} // namespace
