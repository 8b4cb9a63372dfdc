#include "support/libraryfixture.h"

#include "library/importjournal.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/context/libraryassets.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// An import killed between noting a file in its journal and ending: the
// next opening removes the file the import stored for nobody, and never a
// file that is another document's, even when the journal names its index.
struct JournalCase
{
    const char *name;
    bool written;       // the killed import's file reached the disk
    bool indexIsTaken;  // the noted index holds another document's file
    bool fileRemains;
};

class InterruptedImportFiles : public ::testing::TestWithParam<JournalCase>
{
};

// Stored off the main thread, as imports store.
std::optional<QString> storeOff(tavrel::library::KVTavrelLibrary &library, const QByteArray &bytes, const QString &name,
                                const std::function<void(const QString &)> &willWrite = {})
{
    return std::async(std::launch::async, [&] {
               return library.assets()->store(bytes, name, QStringLiteral("application/pdf"), std::nullopt, willWrite);
           }).get();
}

QString fileOf(tavrel::library::KVTavrelLibrary &library, const QString &assetUrl)
{
    const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
    const auto storage = library.storage();
    return storage->fileUrl(storage->numberedPath(QStringLiteral("assets"), info->clientId, info->index));
}

TEST_P(InterruptedImportFiles, TheNextOpeningRemovesOnlyTheFileNoDocumentNames)
{
    const JournalCase &c = GetParam();
    Device device(QStringLiteral("journal-") + QString::fromLatin1(c.name));
    const QString root = makeLibraryFolder(QStringLiteral("journal-lib-") + QString::fromLatin1(c.name));
    QString file;
    {
        OpenedLibrary opened = openLibrary(device, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        auto &library = *opened.library;
        tavrel::library::ImportJournal *journal = library.importJournal();
        ASSERT_NE(journal, nullptr);
        const QString uid = QStringLiteral("interrupted-import");
        journal->begin(uid, std::nullopt, false);
        if (c.indexIsTaken) {
            // Another document's file, and the journal naming its index with
            // the bytes the killed import meant to write there.
            const auto theirs = storeOff(library, QByteArray("their invoice"), QStringLiteral("theirs.pdf"));
            ASSERT_TRUE(theirs);
            file = fileOf(library, *theirs);
            const auto info = tavrel::storage::assetInfoFromAssetUrl(*theirs);
            journal->noteStoredAsset(uid, tavrel::storage::makeAssetUrl(
                                              info->clientId, info->index,
                                              tavrel::storage::AssetContent(QByteArray("our invoice"), QStringLiteral("ours.pdf"),
                                                                            QStringLiteral("application/pdf"))));
        } else {
            QString noted;
            const auto ours = storeOff(library, QByteArray("our invoice"), QStringLiteral("ours.pdf"), [&](const QString &url) {
                noted = url;
                journal->noteStoredAsset(uid, url);
            });
            ASSERT_TRUE(ours);
            EXPECT_EQ(noted, *ours) << "the file is noted before it is written";
            file = fileOf(library, *ours);
            if (!c.written) {
                ASSERT_TRUE(QFile::remove(file));
            }
        }
        // Killed here: the journal keeps the entry, as a run that died would.
        opened.library->close();
        ASSERT_FALSE(journal->entries().empty());
    }
    OpenedLibrary reopened = openLibrary(device, root);
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    EXPECT_EQ(QFile::exists(file), c.fileRemains) << file.toStdString();
    EXPECT_TRUE(reopened.library->importJournal()->entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Kill, InterruptedImportFiles,
                         ::testing::Values(JournalCase{"afterTheWrite", true, false, false},
                                           JournalCase{"beforeTheWrite", false, false, false},
                                           JournalCase{"indexOfAnotherDocument", false, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A run killed on either side of an import's first save: the journal names
// the import from before its busy document reaches the store, and the next
// opening leaves no document of that import and hands its source to the
// import again, whether the document had been stored or not.
struct KilledAroundTheBusySave
{
    const char *name;
    bool documentStored;
};

class ImportKilledAroundItsFirstSave : public ::testing::TestWithParam<KilledAroundTheBusySave>
{
};

TEST_P(ImportKilledAroundItsFirstSave, LeavesNoDocumentAndItsSourceIsImportedAgain)
{
    const KilledAroundTheBusySave &c = GetParam();
    Device device(QStringLiteral("journal-busy-") + QString::fromLatin1(c.name));
    const QString root = makeLibraryFolder(QStringLiteral("journal-busy-lib-") + QString::fromLatin1(c.name));
    const QString uid = QStringLiteral("killed-import");
    const QUrl source = QUrl::fromLocalFile(QStringLiteral("/in/killed.pdf"));
    {
        OpenedLibrary opened = openLibrary(device, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        opened.library->importJournal()->begin(uid, source, false);
        if (c.documentStored) {
            auto *doc = tavrel::model::DocumentSchema::qzInsert(opened.library->moc().get(), uid, QStringLiteral("killed.pdf"));
            doc->setBusy(true);
            ASSERT_TRUE(opened.library->moc()->qzSaveAndHandleError());
        }
        // Killed here: the journal keeps the entry, as a run that died would.
        opened.library->close();
    }
    OpenedLibrary reopened = openLibrary(device, root);
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    EXPECT_EQ(tavrel::model::DocumentSchema::qzGetRecord(reopened.library->moc().get(), uid), nullptr);
    EXPECT_EQ(reopened.library->takeInterruptedImportSources(), QList<QUrl>{source});
    EXPECT_TRUE(reopened.library->importJournal()->entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Kill, ImportKilledAroundItsFirstSave,
                         ::testing::Values(KilledAroundTheBusySave{"beforeTheBusySave", false},
                                           KilledAroundTheBusySave{"afterTheBusySave", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a run left in the journal's file, read by the next opening: the form
// an earlier version wrote, and the lines of a run killed in the middle of
// writing one. An import begun after that is read back with the rest.
struct LeftCase
{
    const char *name;
    QByteArray left;      // the file as the killed run left it
    QStringList expected; // "uid:source:assets" of each entry, in order
};

class JournalLeftByARun : public ::testing::TestWithParam<LeftCase>
{
};

QStringList described(const std::vector<tavrel::library::ImportJournal::Entry> &entries)
{
    QStringList out;
    for (const auto &entry : entries)
        out << entry.uid + QLatin1Char(':') + (entry.source ? entry.source->fileName() : QString()) + QLatin1Char(':') +
                   entry.storedAssets.join(QLatin1Char(','));
    return out;
}

TEST_P(JournalLeftByARun, IsReadWithTheImportsBegunAfterIt)
{
    const LeftCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/device/importsInProgress.json");
    QDir().mkpath(dir.path() + QStringLiteral("/device"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.left);
    file.close();
    {
        tavrel::library::ImportJournal journal(path);
        journal.begin(QStringLiteral("later"), QUrl::fromLocalFile(QStringLiteral("/in/later.pdf")), false);
        journal.noteStoredAsset(QStringLiteral("later"), QStringLiteral("asset-later"));
    }
    QStringList expected = c.expected;
    expected << QStringLiteral("later:later.pdf:asset-later");
    EXPECT_EQ(described(tavrel::library::ImportJournal(path).entries()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kill, JournalLeftByARun,
    ::testing::Values(
        LeftCase{"arrayOfAnEarlierVersion",
                 R"([{"uid":"a","source":"file:///in/a.pdf","assets":["asset-a"]},{"uid":"b","replaces":true,"assets":[]}])",
                 {QStringLiteral("a:a.pdf:asset-a"), QStringLiteral("b::")}},
        LeftCase{"lineCutShort",
                 "{\"event\":\"begin\",\"uid\":\"a\",\"source\":\"file:///in/a.pdf\"}\n{\"event\":\"asset\",\"uid\":\"a\",\"ass",
                 {QStringLiteral("a:a.pdf:")}},
        LeftCase{"endedAndBegunAgain",
                 "{\"event\":\"begin\",\"uid\":\"a\"}\n{\"event\":\"begin\",\"uid\":\"b\"}\n{\"event\":\"asset\",\"uid\":"
                 "\"b\",\"asset\":\"asset-b\"}\n{\"event\":\"end\",\"uid\":\"a\"}\n{\"event\":\"begin\",\"uid\":\"b\"}\n",
                 {QStringLiteral("b::")}}),
    [](const auto &info) { return std::string(info.param.name); });

// Imports note their events from the queue's threads at once: every event
// reaches the file whole, and the file goes once the last import ended.
TEST(ImportJournalThreads, EveryEventOfImportsRunningAtOnceIsInTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/importsInProgress.json");
    tavrel::library::ImportJournal journal(path);
    constexpr int kThreads = 6;
    constexpr int kImports = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&journal, t] {
            for (int i = 0; i < kImports; ++i) {
                const QString uid = QStringLiteral("doc-%1-%2").arg(t).arg(i);
                journal.begin(uid, QUrl::fromLocalFile(QStringLiteral("/in/%1.pdf").arg(uid)), false);
                journal.noteStoredAsset(uid, QStringLiteral("asset-") + uid);
                // Every other import is still under way when the run dies.
                if (i % 2 == 0)
                    journal.end(uid);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    QStringList expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 1; i < kImports; i += 2) {
            const QString uid = QStringLiteral("doc-%1-%2").arg(t).arg(i);
            expected << uid + QLatin1Char(':') + uid + QStringLiteral(".pdf:asset-") + uid;
        }
    QStringList read = described(tavrel::library::ImportJournal(path).entries());
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);

    for (int t = 0; t < kThreads; ++t)
        for (int i = 1; i < kImports; i += 2)
            journal.end(QStringLiteral("doc-%1-%2").arg(t).arg(i));
    EXPECT_FALSE(QFile::exists(path)) << "nothing under way leaves no journal";
    EXPECT_TRUE(tavrel::library::ImportJournal(path).entries().empty());
}

} // namespace
