#include "support/libraryfixture.h"

#include "library/currencies.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace librarytest;
using tavrel::library::CloudDownload;
using tavrel::library::KVTavrelLibrary;

namespace {

QStringList names(const QList<QVariantMap> &entries)
{
    QStringList out;
    for (const QVariantMap &entry : entries)
        out << entry.value(QStringLiteral("name")).toString();
    return out;
}

} // namespace

// ---------------------------------------------------------------- currencies

using LibraryCurrencies = FreshLibraryTest;

TEST_F(LibraryCurrencies, OffersTheLibraryCurrencyThenTheUsedOnesThenTheFixedList)
{
    const int fixed = int(tavrel::library::qzSupportedCurrencyCodes().size());
    EXPECT_EQ(fixed, 321);
    EXPECT_EQ(library().supportedCurrencies().size(), fixed + 2);

    struct Doc
    {
        const char *code;
        bool confirmed;
        bool archived;
    };
    for (const Doc &d : {Doc{"GBP", true, false}, Doc{"CHF", true, false}, Doc{"JPY", false, false},
                         Doc{"SEK", true, true}, Doc{"USD", true, false}}) {
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(library().moc().get());
        doc->setCurrencyCode(QString::fromLatin1(d.code));
        doc->setConfirmed(d.confirmed);
        doc->setArchived(d.archived);
    }
    library().moc()->qzSaveAndHandleError();
    library().invalidateUsedCurrenciesCache();
    const QStringList offered = names(library().supportedCurrencies());
    EXPECT_EQ(offered.mid(0, 4), (QStringList{library().currency(), "CHF", "GBP", "---"}));
    EXPECT_EQ(offered.size(), fixed + 4);
}

// ---------------------------------------------------------------- actions

using LibraryActions = FreshLibraryTest;

TEST_F(LibraryActions, NewEntryIsCountedAndCountIsAnnounced)
{
    const std::optional<QString> uid = library().doNewEntry();
    ASSERT_TRUE(uid);
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzGetRecord(library().moc().get(), *uid);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->date().date(), QDateTime::currentDateTimeUtc().date());
    library().handleDocumentsCount();
    EXPECT_EQ(library().count(), 1);
    EXPECT_TRUE(library().description().contains(QStringLiteral("docs=1")));
    EXPECT_TRUE(library().libraryInfo().contains(QStringLiteral("infoEnc = plain")));
    EXPECT_TRUE(library().libraryInfo().startsWith(QStringLiteral("dbEntriesCount = 1\nobservedFoldersCount = 0")));
}

// A burst of saves, as an import makes, is counted once it pauses, not once
// per save: in a large library each count reads more than the save wrote.
TEST_F(LibraryActions, CountFollowsABurstOfSavesWithOneCount)
{
    QSignalSpy counts(&library(), &KVTavrelLibrary::countChanged);
    const int saves = 8;
    for (int i = 0; i < saves; ++i) {
        ASSERT_TRUE(tavrel::model::qzNewDocument(library().moc().get()));
        library().moc()->qzSaveAndHandleError();
        // The main thread's own events between saves, as the queue's hops make.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return library().count() == saves; }));
    EXPECT_LT(counts.count(), saves);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(0).value<std::int64_t>(), saves);

    // A removal is counted too.
    library().moc()->deleteObject(
        library().moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate::truePredicate()).front());
    library().moc()->qzSaveAndHandleError();
    EXPECT_TRUE(testsupport::spinUntil([&] { return library().count() == saves - 1; }));
}

// ---------------------------------------------------------------- cloud download

class LibraryCloudDownload : public ::testing::Test
{
protected:
    // Opens a library whose files never arrive: its download sheet waits.
    OpenedLibrary openWaitingForItsFiles(Device &device, const QString &root)
    {
        cloud->refused << QStringLiteral("info.json") << QStringLiteral(".info.json");
        downloads.install();
        OpenedLibrary opened = openLibrary(device, root, {}, false);
        EXPECT_TRUE(testsupport::spinUntil([&] { return opened.window->download != nullptr; }));
        return opened;
    }
    FastCloudDownloads downloads;
    std::shared_ptr<FakeCloud> cloud = downloads.cloud;
};

TEST_F(LibraryCloudDownload, ReadyOnlyAfterTheDownloadedTransactionsWereApplied)
{
    Device writer(QStringLiteral("cloudW"));
    Device reader(QStringLiteral("cloudR"));
    const QString root = makeLibraryFolder(QStringLiteral("cloud-lib"));
    {
        OpenedLibrary w = openLibrary(writer, root);
        ASSERT_TRUE(w.library->isReady());
        w.library->settingsShare()->setSCurrency(QStringLiteral("CHF"));
        addDocument(*w.library, QStringLiteral("downloaded"));
    }
    downloads.install();
    OpenedLibrary opened = openLibrary(reader, root, {}, false);
    ASSERT_FALSE(opened.readError);
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.window->download != nullptr; }));
    EXPECT_FALSE(opened.library->isReady());
    // Commands that need the loaded library do nothing until it is ready.
    EXPECT_FALSE(opened.library->doNewEntry());
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.library->isReady(); }, 10000));
    EXPECT_GT(opened.window->download->totalFiles(), 0);
    EXPECT_EQ(opened.window->download->downloadedFiles(), opened.window->download->totalFiles());
    // The set-up of the first sync ran: transactions applied, currency set.
    EXPECT_EQ(opened.library->count(), 1);
    EXPECT_EQ(opened.library->currency(), QStringLiteral("CHF"));
    EXPECT_EQ(opened.window->finishLoadingCalls, 1);
}

TEST_F(LibraryCloudDownload, CancelClosesTheLibrary)
{
    Device device(QStringLiteral("cloudC"));
    const QString root = makeLibraryFolder(QStringLiteral("cloudc-lib"));
    cloud->refused << QStringLiteral("info.json") << QStringLiteral(".info.json");
    downloads.install();
    OpenedLibrary opened = openLibrary(device, root, {}, false);
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.window->download != nullptr; }));
    opened.window->download->cancelDownload();
    EXPECT_TRUE(opened.library->isClosed());
    EXPECT_FALSE(opened.library->isReady());
}

// Each library is made ready by the end of its own first sync: another
// library's, which ends while this one still waits for its files, must not
// make it ready, count its documents or release its busy ones.
TEST_F(LibraryCloudDownload, AnotherLibrarysFirstSyncLeavesOneStillDownloadingUnready)
{
    Device device(QStringLiteral("cloudO"));
    const QString waiting = makeLibraryFolder(QStringLiteral("cloudo-a"));
    const QString local = makeLibraryFolder(QStringLiteral("cloudo-b"));
    OpenedLibrary a = openWaitingForItsFiles(device, waiting);
    ASSERT_TRUE(a.window->download);
    // The second library's files are all on this computer.
    tavrel::storage::QzAssetLoading::setCloudDownloadState(std::make_shared<tavrel::storage::QzLocalDownloadState>());
    OpenedLibrary b = openLibrary(device, local);
    ASSERT_TRUE(b.library->isReady());
    QCoreApplication::processEvents();
    EXPECT_EQ(b.window->finishLoadingCalls, 1);
    EXPECT_FALSE(a.library->isReady());
    EXPECT_EQ(a.window->finishLoadingCalls, 0);
}

TEST_F(LibraryCloudDownload, DownloadOfAClosedLibraryCannotReadyTheNextOne)
{
    Device device(QStringLiteral("cloudS"));
    const QString first = makeLibraryFolder(QStringLiteral("clouds-a"));
    const QString second = makeLibraryFolder(QStringLiteral("clouds-b"));
    OpenedLibrary a = openWaitingForItsFiles(device, first);
    ASSERT_TRUE(a.window->download);
    const std::shared_ptr<CloudDownload> stale = a.window->download;
    a.library->close();

    OpenedLibrary b = openLibrary(device, second, {}, false);
    ASSERT_TRUE(testsupport::spinUntil([&] { return b.window->download != nullptr; }));
    // The old task finishes now (everything arrived): it must not touch the new library.
    cloud->refused.clear();
    cloud->markAllPresent();
    stale->start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::spinUntil([&] { return b.library->isReady(); }, 10000));
    EXPECT_EQ(b.window->finishLoadingCalls, 1);
    EXPECT_EQ(a.window->finishLoadingCalls, 0);
    EXPECT_FALSE(a.library->isReady());
}
