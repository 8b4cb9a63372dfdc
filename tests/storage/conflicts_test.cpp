/*
 * Checks how copies left by sync clients are recognised by name and folded back into the library.
 * resolveConflictsAt walks a folder, fills in originals that are missing, keeps those that exist,
 * and removes the copies it has settled. Its result says whether it found copies, not whether each
 * one was merged. The tests lay out real files in a fresh folder, run it, and then compare the
 * files left on disk and the log.
 */
#include "storage/qzconflictversions.h"
#include "storage/qzfileio.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testsupport::LogCapture;

using namespace tavrel::storage;

using testsupport::fileBytes;

namespace {

} // namespace

TEST(ConflictCopies, RecognisesTheSyncClientsNames)
{
    struct Row { QString name; std::optional<QString> original; };
    // Two patterns count: ".sync-conflict-" with a full date and time, and a bracketed "conflicted
    // copy" in any case, with or without an owner or date. A stamp of just "2024", or the words
    // without brackets, leaves an ordinary name.
    const Row rows[] = {
        {"7.sync-conflict-20240101-120000-ABCDEFG.dat", QString("7.dat")},
        {"info.sync-conflict-20240101-120000.json", QString("info.json")},
        {"7 (conflicted copy 2024-01-01 120000).dat", QString("7.dat")},
        {"7 (Anna's conflicted copy 2024-01-01).dat", QString("7.dat")},
        {"info (Conflicted Copy).json", QString("info.json")},
        {"7.dat", std::nullopt},
        {"conflicted copy.dat", std::nullopt},
        {"7.sync-conflict-2024.dat", std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(qzOriginalNameOfConflictCopy(r.name), r.original) << r.name.toStdString();
}

TEST(ConflictCopies, MissingFilesAreTakenOverAndTheLibrarysOwnFilesStay)
{
    const QString root = testsupport::freshDir("conflicts");
    const QString tx = root + "/transactions/C/1/";
    // No 7.dat exists, so this copy holds the only content and has to become the original.
    qzAtomicWriteFile(tx + "7.sync-conflict-20240101-120000-ABCDEFG.dat", "sealed bytes of 7");
    // Here the original exists, so it wins and the copy's differing content is dropped.
    qzAtomicWriteFile(root + "/info.json", "library info");
    qzAtomicWriteFile(root + "/info (conflicted copy 2024-01-01 120000).json", "other info");
    qzAtomicWriteFile(tx + "8 (conflicted copy 2024-01-01 120000).dat", QByteArray());

    LogCapture log;
    EXPECT_TRUE(resolveConflictsAt(root));
    EXPECT_EQ(fileBytes(tx + "7.dat"), QByteArray("sealed bytes of 7"));
    EXPECT_EQ(fileBytes(root + "/info.json"), QByteArray("library info"));
    EXPECT_FALSE(QFileInfo::exists(tx + "8.dat")) << "an empty copy is not copied";
    EXPECT_TRUE(log.contains("iCloud: Conflicting file version detected: "));
    // Of the three copies only the one for 7.dat is written; info.json is kept and the empty copy
    // is passed over.
    EXPECT_EQ(log.count("iCloud: Writing "), 1);
    EXPECT_TRUE(log.contains("iCloud: Writing 7.dat from conflict version."));
    // This includes the empty copy and the one that lost to info.json, neither of which was
    // written anywhere.
    EXPECT_TRUE(qzFindConflictCopies(root).empty()) << "settled copies are removed";
    EXPECT_FALSE(resolveConflictsAt(root)) << "nothing left for the next run";
}

TEST(ConflictCopies, ACopyThatCouldNotBeMergedStays)
{
    const testsupport::ProductSite site;
    const QString root = testsupport::freshDir("conflictfail");
    const QString copy = root + "/assets/C/1/3.sync-conflict-20240101-120000-ABCDEFG.dat";
    qzAtomicWriteFile(copy, "asset bytes");
    QDir().mkpath(root + "/assets/C/1/3.dat"); // a folder where the file should go
    // A second copy that can be merged shows that one failure does not end the run.
    qzAtomicWriteFile(root + "/assets/C/1/4 (conflicted copy).dat", "four");
    LogCapture log;
    // Copies were found, so the result is true although one of them failed.
    EXPECT_TRUE(resolveConflictsAt(root));
    EXPECT_TRUE(QFileInfo::exists(copy)) << "its content is not yet safe in the library";
    EXPECT_EQ(fileBytes(root + "/assets/C/1/4.dat"), QByteArray("four"));
    EXPECT_FALSE(QFileInfo::exists(root + "/assets/C/1/4 (conflicted copy).dat"));
    // The expectations inside the loop would pass unnoticed if no line matched, so the match
    // itself is recorded and checked afterwards.
    bool warned = false;
    for (const auto &line : log.lines())
        if (line.message.startsWith("iCloud: Failed to merge conflict file to ")) {
            warned = true;
            EXPECT_EQ(line.level, 0x07);
            EXPECT_TRUE(line.userInfo.toString().endsWith("/help#icloud"));
        }
    EXPECT_TRUE(warned);
}

TEST(ConflictCopies, NoCopiesOrNoFolder)
{
    const QString root = testsupport::freshDir("noconflict");
    qzAtomicWriteFile(root + "/transactions/C/1/0.dat", "x");
    LogCapture log;
    // A library without copies is passed over silently, while the missing folder below also
    // returns false but leaves a log message.
    EXPECT_FALSE(resolveConflictsAt(root));
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(resolveConflictsAt(root + "/missing"));
    EXPECT_TRUE(log.contains("Not current url " + root + "/missing"));
}

TEST(ConflictCopies, FindsCopiesOnlyAmongRegularFiles)
{
    const QString root = testsupport::freshDir("conflictwalk");
    const QString stamp = ".sync-conflict-20240101-120000-ABCDEFG";
    qzAtomicWriteFile(root + "/transactions/C/1/7" + stamp + ".dat", "seven");
    qzAtomicWriteFile(root + "/.info" + stamp + ".json", "hidden");
    // A folder with a conflict copy's name is walked into, not taken.
    qzAtomicWriteFile(root + "/assets/D" + stamp + "/1/2" + stamp + ".dat", "two");
    // The name carries the conflict stamp but ends in the suffix of a temporary file, so it must
    // not be taken for a finished copy.
    qzAtomicWriteFile(root + "/.x" + stamp + ".tvtmp-abc123", "an unfinished write");
    qzAtomicWriteFile(root + "/target.dat", "linked");
    // A link to an existing file counts as a file and is found; the next one points at nothing and
    // is skipped.
    QFile::link(root + "/target.dat", root + "/link" + stamp + ".dat");
    QFile::link(root + "/gone.dat", root + "/dangling" + stamp + ".dat");

    std::vector<std::pair<QString, QString>> found;
    // Cutting off the root leaves paths that can be compared whatever the test folder is called.
    for (const auto &copy : qzFindConflictCopies(root))
        found.emplace_back(copy.path.mid(root.size()), copy.originalPath.mid(root.size()));
    // The order is compared too, so copies must come sorted by path. In the second pair only the
    // file name loses its stamp; the folder D keeps it, because that is where the original
    // belongs.
    const std::vector<std::pair<QString, QString>> expected{
        {"/.info" + stamp + ".json", "/.info.json"},
        {"/assets/D" + stamp + "/1/2" + stamp + ".dat", "/assets/D" + stamp + "/1/2.dat"},
        {"/link" + stamp + ".dat", "/link.dat"},
        {"/transactions/C/1/7" + stamp + ".dat", "/transactions/C/1/7.dat"},
    };
    EXPECT_EQ(found, expected);
}
