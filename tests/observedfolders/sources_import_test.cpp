// The observed folders' road into the library, from file to document.
#include "support/sourcesfixture.h"

#include "import/importmodules.h"

#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "support/heldmodifierkeys.h"

#include <gtest/gtest.h>

using namespace sourcestest;

namespace {

// Opens a real library with its import modules, so a file can be followed from an observed folder
// to a document record. Opening and closing are separate steps on the same device and root, which
// lets a test reopen the library it has just filled.
class ObservedImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own name goes into the device and both folders, which keeps the tests from
        // sharing files or libraries.
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        device = std::make_unique<librarytest::Device>(name);
        alerts = device->scriptedAlerts;
        // Set before open(), since the modules are made for the library as it opens. They are
        // given no modifier keys, so a key held on the keyboard cannot change the outcome.
        device->makeModules = [](tavrel::library::KVTavrelLibrary &library) {
            return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
        };
        root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"));
        folder = testsupport::freshDir(name + QStringLiteral("-inbox"));
        open();
    }
    void TearDown() override { close(); }

    void open()
    {
        opened = librarytest::openLibrary(*device, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        // The library's own observed folders, as the application runs them.
        auto *modules = tavrel::import::ImportModules::of(*opened.library);
        // Points into the modules of the open library, so it has to be fetched again after each
        // opening.
        sources = &modules->sources();
        sources->setImportDelay(std::chrono::milliseconds(100));
        modules->importModule().resumeImports();
    }
    // Clears the borrowed pointer before the library goes. TearDown also runs when opening failed,
    // hence the check for a null library.
    void close()
    {
        sources = nullptr;
        if (opened.library)
            opened.library->close();
    }
    // Fetches anew at each call and leaves out records marked as deleted.
    qsizetype documentCount() const
    {
        return opened.library->moc()
            ->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted())
            .size();
    }
    static void copySample(const QString &to)
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), to));
    }
    // Succeeds as soon as there are at least count documents. To show that nothing extra comes,
    // tests ask for one more than expected with a short timeout and expect false.
    bool waitForDocuments(qsizetype count, int timeoutMs = 30000) const
    {
        return testsupport::spinUntil([&] { return documentCount() >= count; }, timeoutMs);
    }

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    std::unique_ptr<librarytest::Device> device;
    QString root;
    QString folder;
    // Declared after device and therefore destroyed before it.
    librarytest::OpenedLibrary opened;
    tavrel::import::KVSources *sources = nullptr;
};

TEST_F(ObservedImportTest, FilesAppearingWhileOpenBecomeDocumentsOnce)
{
    addSource(*opened.library, folder);
    ASSERT_TRUE(sources->startAll());
    copySample(folder + QStringLiteral("/arrived.pdf"));
    copySample(folder + QStringLiteral("/2026/12/in-new-subfolder.pdf"));
    ASSERT_TRUE(waitForDocuments(2));
    EXPECT_FALSE(waitForDocuments(3, 3000));
}

TEST_F(ObservedImportTest, FilesAddedWhileClosedAreImportedOnceAtTheNextOpening)
{
    addSource(*opened.library, folder);
    copySample(folder + QStringLiteral("/present.pdf"));
    ASSERT_TRUE(sources->startAll());
    ASSERT_TRUE(waitForDocuments(1));
    close();
    copySample(folder + QStringLiteral("/while-closed.pdf"));
    open();
    ASSERT_TRUE(sources->startAll());
    ASSERT_TRUE(waitForDocuments(2));
    // present.pdf is still in the folder at the second opening; importing it again would make a
    // third document.
    EXPECT_FALSE(waitForDocuments(3, 3000));
}

// Handed over but never imported, because the library closed first: the
// file is not taken for one seen before.
TEST_F(ObservedImportTest, FilesWhoseImportTheClosingStoppedComeAgainAtTheNextOpening)
{
    addSource(*opened.library, folder);
    copySample(folder + QStringLiteral("/queued.pdf"));
    auto &queue = tavrel::import::ImportModules::of(*opened.library)->importModule().importQueue();
    // The suspended queue accepts operations but runs none, so the file is handed over and its
    // import is still waiting when the library closes.
    queue.setSuspended(true);
    ASSERT_TRUE(sources->startAll());
    ASSERT_GT(queue.operationCount(), 0);
    close();
    open();
    ASSERT_TRUE(sources->startAll());
    ASSERT_TRUE(waitForDocuments(1));
    EXPECT_FALSE(waitForDocuments(2, 3000));
}

TEST_F(ObservedImportTest, ImportedFilesLeaveTheFolderWhenTheSourceSaysSo)
{
    // The last argument asks for the file to be removed after its import.
    addSource(*opened.library, folder, true);
    ASSERT_TRUE(sources->startAll());
    const QString file = folder + QStringLiteral("/scan.pdf");
    copySample(file);
    ASSERT_TRUE(waitForDocuments(1));
    // The document can be there before the file is gone, so the removal gets a wait of its own.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(file); }, 10000));
    // The platform's trash, or the hidden folder beside the file when it refuses.
    const QString hidden = folder + QStringLiteral("/.TavrelTrash/scan.pdf");
    if (QFileInfo::exists(hidden)) {
        // The size matches the sample, so the file was moved whole and not cut short or replaced
        // by an empty one.
        EXPECT_EQ(QFileInfo(hidden).size(), QFileInfo(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"))).size());
    }
    // What lands in the hidden folder is never imported again.
    EXPECT_FALSE(waitForDocuments(2, 3000));
}

} // namespace
