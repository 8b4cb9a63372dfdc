#include "support/libraryfixture.h"

#include "library/importjournal.h"
#include "model/context/libraryassets.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"

#include <QFile>

#include <future>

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

} // namespace
