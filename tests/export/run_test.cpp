/*
 * Checks an export from the names it may give its files to the files it leaves on disk. The first
 * tests call the path functions directly: odd names are cleaned, long ones shortened, and a path
 * that leads out of the folder is refused. The later ones save documents through the fixture,
 * gather them into a job with job() or gatherExportJob, and hand that job to ExportRun, either
 * with runNow on the test's own thread or with start on a worker. They then compare the folder's
 * whole file tree, so a file too many fails as surely as a missing one. Contents are read back
 * with outside programs such as pdftotext and unzip.
 */
#include "exportfixture.h"

#include "export/exportpaths.h"
#include "export/exportrun.h"
#include "export/kvexport.h"

#include "foundation/qzstrings.h"
#include "library/kvtavrellibrary.h"
#include "foundation/qzjson.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace tavrel::exports;
using exporttest::DocSpec;

namespace {

// The cleaned path is compared in full, so a case also shows which parts of a name must stay
// untouched.
struct PathCase
{
    const char *name;
    const char *path;
    const char *cleaned;
};

class CleanRelativePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(CleanRelativePath, KeepsEverySegmentInsideTheFolder)
{
    EXPECT_EQ(cleanRelativePath(QString::fromUtf8(GetParam().path)).toStdString(), GetParam().cleaned);
}

// Only the segments "." and ".." and empty ones are dropped; a leading dot within a name stays, so
// "../../.ssh/authorized_keys" becomes ".ssh/authorized_keys". Backslashes separate segments just
// as slashes do, and each forbidden character becomes one "-", so "a:b*c?.pdf" gives "a-b-c-.pdf".
// A path made of dots alone ends up empty, which callers must be ready for.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanRelativePath,
    ::testing::Values(PathCase{"plain", "Smith/2024-01-05 Chair.pdf", "Smith/2024-01-05 Chair.pdf"},
                      PathCase{"climbing", "../../.ssh/authorized_keys", ".ssh/authorized_keys"},
                      PathCase{"only_dots", "..", ""},
                      PathCase{"dot_and_empty_segments", "a/./b//c", "a/b/c"},
                      PathCase{"absolute", "/etc/passwd", "etc/passwd"},
                      PathCase{"backslashes_of_another_system", "..\\..\\Windows\\x.pdf", "Windows/x.pdf"},
                      PathCase{"forbidden_characters", "a:b*c?.pdf", "a-b-c-.pdf"}),
    [](const auto &info) { return std::string(info.param.name); });

// The limit holds for each segment, not for the whole path, and the extension counts towards it:
// 304 characters become 120 that still end in ".pdf".
TEST(CleanRelativePathLength, ShortensLongSegmentsAndKeepsTheExtension)
{
    const QString cleaned = cleanRelativePath(QString(300, QLatin1Char('x')) + QStringLiteral("/") + QString(300, QLatin1Char('y'))
                                              + QStringLiteral(".pdf"));
    const QStringList segments = cleaned.split(QLatin1Char('/'));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].size(), 120);
    EXPECT_EQ(segments[1].size(), 120);
    EXPECT_TRUE(segments[1].endsWith(QLatin1String(".pdf")));
}

// A name longer than a file name may be is cut in its middle: what tells
// it apart at its end (an id, the number that makes it unique) and its
// extension stay, and it is cut between characters, however many bytes
// each takes.
struct LongName
{
    const char *name;
    QString segment; // or a folder and a name
    const char *start;
    const char *end;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside LongName; a failing
// case is then listed by its name and not by the bytes of the struct.
void PrintTo(const LongName &c, std::ostream *os)
{
    *os << c.name;
}

class ShortenedName : public ::testing::TestWithParam<LongName>
{
};

// Only the first segment is measured. That is the folder in the case with a slash and the whole
// name in the others.
TEST_P(ShortenedName, KeepsItsEndAndStaysWithinTheBytesOfAFileName)
{
    const QString cleaned = cleanRelativePath(GetParam().segment);
    const QString cut = cleaned.section(QLatin1Char('/'), 0, 0);
    EXPECT_LE(cut.toUtf8().size(), 120) << cleaned.toStdString();
    // The lower bound leaves ten bytes of slack, because a cut between characters of up to four
    // bytes can't always land on 120 exactly.
    EXPECT_GE(cut.toUtf8().size(), 110) << "no more is cut than needs be: " << cleaned.toStdString();
    // Half of a surrogate pair left at the cut would make the string invalid UTF-16.
    EXPECT_TRUE(cleaned.isValidUtf16()) << "no character cut in half";
    EXPECT_TRUE(cleaned.startsWith(QString::fromUtf8(GetParam().start))) << cleaned.toStdString();
    EXPECT_TRUE(cleaned.endsWith(QString::fromUtf8(GetParam().end))) << cleaned.toStdString();
}

// The lengths tell bytes from characters. The three-byte case has 80 letters and 11 ASCII
// characters: 91 UTF-16 units, which a limit counted in units would let through, but 251 bytes in
// UTF-8. The last case shows that the end of a folder's name, ".2024", is kept as an extension
// would be.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortenedName,
    ::testing::Values(LongName{"ascii", QStringLiteral("2025-03-04-") + QString(150, QLatin1Char('x')) + QStringLiteral("-a1b2c3.pdf"),
                               "2025-03-04-xxx", "xxx-a1b2c3.pdf"},
                      LongName{"two_byte_letters", QStringLiteral("2025-03-04-") + QString(100, QChar(0xfc)) + QStringLiteral("-a1b2c3 1.pdf"),
                               "2025-03-04-üüü", "üü-a1b2c3 1.pdf"},
                      LongName{"three_byte_letters", QString(80, QChar(0x6f22)) + QStringLiteral("-a1b2c3.pdf"), "漢漢", "漢-a1b2c3.pdf"},
                      LongName{"surrogate_pairs", QString::fromUtf8("😀").repeated(60) + QStringLiteral("-a1b2c3.pdf"), "😀😀",
                               "😀-a1b2c3.pdf"},
                      LongName{"folder_with_a_dot", QString(150, QLatin1Char('y')) + QStringLiteral(".2024/x.pdf"), "yyy", "y.2024/x.pdf"}),
    [](const auto &info) { return std::string(info.param.name); });

// "Smith/x.pdf" looks harmless as text; only following the link shows that it leaves the folder.
// "Jones" does not exist yet and must still be accepted, since an export creates its folders as it
// goes.
TEST(PathInsideFolder, RefusesALinkThatLeadsOutside)
{
    const QString folder = testsupport::freshDir(QStringLiteral("inside"));
    const QString outside = testsupport::freshDir(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/Smith")));
    EXPECT_FALSE(pathInsideFolder(folder, QStringLiteral("Smith/x.pdf")));
    EXPECT_EQ(pathInsideFolder(folder, QStringLiteral("Jones/x.pdf")), folder + QStringLiteral("/Jones/x.pdf"));
    EXPECT_FALSE(pathInsideFolder(folder, QStringLiteral("..")));
}

class ExportRunTest : public exporttest::ExportLibraryTest
{
protected:
    // Takes the name of the running test, so it can only be called while a test runs. A test that
    // needs another folder adds a suffix and creates that one itself.
    QString folder() { return testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    // Gathers anew from the fixture's current documents on each call, so documents and settings
    // have to be in place before it.
    ExportJob job(const ExportOptions &options, const QString &destination)
    {
        return gatherExportJob(KVExport(opened.library), docs, destination, options);
    }
    static QStringList tree(const QString &dir) { return exporttest::fileTree(dir); }
};

// Each title stands for one rule: two names that differ only in case, one that climbs, one whose
// slash makes a subfolder, and one document without a stored PDF, which gets a placeholder file
// because that option is on.
TEST_F(ExportRunTest, DocumentPdfsGetUniqueNamesIgnoringCaseAndStayInsideTheFolder)
{
    for (const char *title : {"ACME", "Acme", "../../escape", "Smith/2024-01", "No file"})
        add({.title = QString::fromLatin1(title), .date = QDate(2024, 1, 5), .gross = QStringLiteral("10.00"),
             .pdf = QByteArray(title) == "No file" ? std::nullopt : std::optional(exporttest::pdfSaying(QString::fromLatin1(title)))});
    ExportOptions options;
    options.pdf = options.csv = options.placeholder = true;
    const QString dir = folder();
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Books")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    // The folder's name is localized, so it is looked up under its key and not written out here.
    const QString documents = tavrel::foundation::qzLocalized(QStringLiteral("export.fileNameDocuments"));
    EXPECT_EQ(tree(dir), (QStringList{"Books.csv", documents + "/ACME.pdf", documents + "/Acme 1.pdf", documents + "/No file.pdf",
                                      documents + "/Smith/2024-01.pdf", documents + "/escape.pdf"}));
    // The search respects case, so finding "Acme" shows that the numbered file holds the second
    // document's PDF and not the one saying "ACME".
    EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + "/" + documents + "/Acme 1.pdf", QStringLiteral("-")}))
                    .contains(QStringLiteral("Acme")));
    // Looks through the whole scratch directory, where a file that had climbed out would be a
    // second match beside the one expected.
    EXPECT_TRUE(tree(testsupport::scratchDir()).filter(QStringLiteral("escape")).size() == 1) << "nothing outside the folder";
}

// The table's "Export File Name" column names the file the document's PDF
// has in this export: the second of two names that differ only in case
// gets its number there too, and a later export of that document alone
// names it as it is written then.
TEST_F(ExportRunTest, TheExportFileNameColumnNamesTheFileWrittenInThisExport)
{
    for (const char *title : {"ACME", "Acme"})
        add({.title = QString::fromLatin1(title), .date = QDate(2024, 1, 5), .gross = QStringLiteral("10.00"),
             .pdf = exporttest::pdfSaying(QString::fromLatin1(title))});
    // The two stored entries come first in the merged column order, which puts the file name into
    // field 1 of each row read back below.
    tavrel::model::qzSetExportColumns(local(), tavrel::foundation::qzJSONParse(QByteArray(
                                                    R"([{"id":"title","title":"Title","hidden":false,"fixed":false},)"
                                                    R"({"id":"filename","title":"File","hidden":false,"fixed":false}])")));
    save();
    ExportOptions options;
    options.pdf = options.csv = options.json = true;
    const QString documents = tavrel::foundation::qzLocalized(QStringLiteral("export.fileNameDocuments"));
    // Names are made unique within one export only: "Acme" is "Acme 1.pdf" beside "ACME" but plain
    // "Acme.pdf" when exported alone.
    const struct
    {
        const char *name;
        QList<tavrel::model::DocumentSchema *> docs;
        QStringList files;
    } runs[] = {{"both", docs, {"ACME.pdf", "Acme 1.pdf"}}, {"second_alone", {docs[1]}, {"Acme.pdf"}}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        // A folder for each run keeps the first run's files out of the second run's tree.
        const QString dir = folder() + QLatin1Char('-') + QString::fromLatin1(run.name);
        QDir().mkpath(dir);
        std::atomic<bool> cancel{false};
        const ExportResult result =
            ExportRun::runNow(gatherExportJob(KVExport(opened.library), run.docs, dir + QStringLiteral("/Books"), options), cancel);
        ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
        QStringList written;
        for (const QString &file : run.files)
            written << documents + QLatin1Char('/') + file;
        EXPECT_EQ(tree(dir), QStringList({"Books.csv", "Books.json"}) + written);
        const QJsonArray rows = exporttest::readBack(QStringLiteral("csv"), dir + QStringLiteral("/Books.csv"));
        const QJsonArray items = exporttest::readBack(QStringLiteral("json"), dir + QStringLiteral("/Books.json"));
        // The CSV starts with a header row, so document i is row i + 1 there but item i in the
        // JSON.
        ASSERT_EQ(rows.size(), run.files.size() + 1);
        ASSERT_EQ(items.size(), run.files.size());
        for (qsizetype i = 0; i < run.files.size(); ++i) {
            EXPECT_EQ(rows[i + 1].toArray()[1].toString().toStdString(), run.files[i].toStdString()) << "row " << i + 1;
            EXPECT_EQ(items[i].toObject().value(QStringLiteral("exportFileName")).toString().toStdString(), run.files[i].toStdString())
                << "item " << i;
        }
    }
}

TEST_F(ExportRunTest, ZipHoldsTheOutputsAtItsTopLevelAndNothingElseRemains)
{
    if (!exporttest::haveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "unzip is needed";
    add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("10.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("chair"))});
    ExportOptions options;
    options.pdf = options.csv = options.json = options.zip = true;
    const QString dir = folder();
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Books.zip")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    // The archive is the one output reported, and the tree below shows that no table or PDF stays
    // beside it.
    EXPECT_EQ(result.outputs, QStringList{dir + QStringLiteral("/Books.zip")});
    EXPECT_EQ(tree(dir), QStringList{"Books.zip"});
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), dir + QStringLiteral("/Books.zip")});
    const QString documents = tavrel::foundation::qzLocalized(QStringLiteral("export.fileNameDocuments"));
    // Lists one entry name per line in the order of the archive, so this also fixes that order:
    // the tables, then the documents' folder.
    EXPECT_EQ(QString::fromUtf8(exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), dir + QStringLiteral("/Books.zip")}))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"Books.csv", "Books.json", documents + "/Chair.pdf"}));
}

// The document without a file sits between the two others, so a page put in for it would show both
// in the page count and between the two texts.
TEST_F(ExportRunTest, CombinedPdfJoinsTheStoredFilesAndPassesQpdf)
{
    add({.title = QStringLiteral("First"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("1.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("first page"))});
    add({.title = QStringLiteral("Without"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("2.00")});
    add({.title = QStringLiteral("Second"), .date = QDate(2024, 1, 7), .gross = QStringLiteral("3.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("second page"))});
    ExportOptions options;
    // The placeholder option is on to show that it adds no page when the PDFs are joined.
    options.pdf = options.pdfCombined = options.placeholder = true;
    const QString dir = folder();
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Books")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tree(dir), QStringList{"Books.pdf"});
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir + QStringLiteral("/Books.pdf")});
    const QString text = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/Books.pdf"), QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("first page")) && text.contains(QStringLiteral("second page"))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("first page")), text.indexOf(QStringLiteral("second page")));
    // The word boundary keeps a count such as 20 from passing as 2.
    EXPECT_EQ(QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {dir + QStringLiteral("/Books.pdf")})).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))), true)
        << "no placeholder page in the joined form";
    // Duplex: each of the two one-page documents gets an empty back.
    options.pdfDuplex = true;
    const QString duplex = folder() + QStringLiteral("-duplex");
    QDir().mkpath(duplex);
    ASSERT_TRUE(ExportRun::runNow(job(options, duplex + QStringLiteral("/Books")), cancel).ok);
    EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {duplex + QStringLiteral("/Books.pdf")}))
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))));
}

// Stops the run after each of its first eleven progress steps, with and without a zip. A cancelled
// result is neither ok nor an error, and the folder must be empty whatever was already written.
TEST_F(ExportRunTest, ACancelledRunLeavesNoFileBehind)
{
    for (int i = 0; i < 4; ++i)
        add({.title = QStringLiteral("Doc %1").arg(i), .date = QDate(2024, 1, 5 + i), .gross = QStringLiteral("10.00"),
             .pdf = exporttest::pdfSaying(QStringLiteral("doc"))});
    ExportOptions options;
    options.pdf = options.csv = options.xls = options.json = options.datev = true;
    for (const bool zip : {false, true}) {
        options.zip = zip;
        const QString dir = folder();
        // The run has to report at least eleven steps, or the later rounds would never set the
        // flag and would fail as not cancelled. Keep that in mind when taking away documents or
        // outputs.
        for (int stopAfter = 1; stopAfter < 12; ++stopAfter) {
            // A new flag for each round, as one left set would cancel the next run from the start.
            std::atomic<bool> cancel{false};
            const ExportResult result = ExportRun::runNow(job(options, dir + (zip ? "/Books.zip" : "/Books")), cancel,
                                                          [&](int done, int) {
                                                              if (done >= stopAfter)
                                                                  cancel = true;
                                                          });
            EXPECT_TRUE(result.cancelled) << stopAfter;
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.errors.isEmpty()) << "a cancel is no failure";
            EXPECT_EQ(tree(dir), QStringList()) << "zip " << zip << " stopped after " << stopAfter;
        }
    }
}

TEST_F(ExportRunTest, RunsOffTheMainThreadWithProgressAndCanBeCancelled)
{
    add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("10.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("chair"))});
    ExportOptions options;
    options.pdf = options.csv = true;
    const QString dir = folder();

    ExportRun first;
    // Both spies are connected before start, so no early signal is missed; wait then turns the
    // event loop that brings signals over from the worker.
    QSignalSpy progress(&first, &ExportRun::progressChanged);
    QSignalSpy done(&first, &ExportRun::finished);
    first.start(job(options, dir + QStringLiteral("/Books")));
    ASSERT_TRUE(done.wait(20000));
    const auto result = done.takeFirst().at(0).value<ExportResult>();
    EXPECT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(progress.isEmpty());
    // The last progress signal must have reached its total.
    EXPECT_EQ(progress.last().at(0).toInt(), progress.last().at(1).toInt());

    // A second run whose file read waits until the run was asked to stop.
    const QString second = folder() + QStringLiteral("-second");
    QDir().mkpath(second);
    ExportJob held = job(options, second + QStringLiteral("/Books"));
    // Shared pointers captured by value, so that every copy of the reader made with the job works
    // on the same two flags as this test.
    auto readerThread = std::make_shared<std::atomic<QThread *>>(nullptr);
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The reader first reports its thread, then spins until released. This holds the run in the
    // middle of a file, so the cancel below arrives while work is under way and not by luck of
    // timing.
    held.files << ExportFile{QStringLiteral("held.pdf"), [readerThread, release]() -> std::optional<QByteArray> {
                                 *readerThread = QThread::currentThread();
                                 while (!*release)
                                     QThread::yieldCurrentThread();
                                 return QByteArray("%PDF-1.4");
                             }};
    ExportRun run;
    QSignalSpy cancelled(&run, &ExportRun::finished);
    run.start(std::move(held));
    ASSERT_TRUE(testsupport::spinUntil([&] { return readerThread->load() != nullptr; }, 20000));
    EXPECT_NE(readerThread->load(), QThread::currentThread()) << "files are read on the writer's thread";
    // Cancel before release: the other way round, the read could return and the run finish before
    // it was told to stop.
    run.cancel();
    *release = true;
    ASSERT_TRUE(cancelled.wait(20000));
    EXPECT_TRUE(cancelled.takeFirst().at(0).value<ExportResult>().cancelled);
    EXPECT_EQ(tree(second), QStringList());
}

} // namespace
