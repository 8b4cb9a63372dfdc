/*
 * Drives the report sheet as a user would: printing, saving, cancelling and answering the save
 * panel, then reads the resulting PDFs back or keeps pictures of the windows. The shared fixture
 * fills a library with 30 documents and stores the report settings; a test changes further
 * settings before it constructs the sheet, which takes the session and the documents' uids. Direct
 * printing returns its result, while saving and printing with the button are waited for in the
 * event loop. Where progress or the save panel must be handled, a timer is started before the
 * action and does its work while that action processes events.
 */
#include "exportfixture.h"
#include "savepanelanswer.h"
#include "shotrows.h"

#include "export/ui/reportsheet.h"
#include "export/vqprintdocument.h"

#include "library/kvtavrellibrary.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using namespace tavrel::exports::ui;

namespace {

// The sheet's report printed, as onto a printer, into a PDF file.
bool printToFile(ReportSheet &sheet, const QString &path, QString *error)
{
    // The PDF format makes the print run independent of an installed printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return sheet.print(printer, error);
}

// Gives the suites below a filled library and a known language, and puts back what they change for
// the whole application.
class ReportSheetTest : public exporttest::ExportLibraryTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because add, local and save work on the library it opens.
        ExportLibraryTest::SetUp();
        // Fixes the language, so that the texts and the proposed file name do not depend on the
        // machine's locale.
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        // Document 29, for example, is dated June 3, has a gross of 129.19 with 18.00 tax, and
        // carries a PDF saying "attached 29". Tests look for these values to prove that the last
        // document got through.
        for (int i = 0; i < 30; ++i)
            uids << add({.title = QStringLiteral("Invoice %1").arg(i), .date = QDate(2024, 1 + i % 12, 3), .gross = QStringLiteral("%1.19").arg(100 + i),
                         .taxes = {{19, QStringLiteral("%1.00").arg(16 + i % 3)}}, .contact = QStringLiteral("Smith"),
                         .category = QStringLiteral("Office"), .pdf = exporttest::pdfSaying(QStringLiteral("attached %1").arg(i))})
                        ->uid();
        local().setLReportTitle(QStringLiteral("Year 2024"));
        local().setLReportSum(true);
        save();
    }
    // Language and appearance outlive a single test, so the picture tests would otherwise leave
    // German or dark windows to the tests after them.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
    // Ids in the order the documents were added; a sheet reports on exactly these.
    QStringList uids;
};

TEST_F(ReportSheetTest, PrintsToAPdfFileAndSavesWithTheDocumentsAttached)
{
    ReportSheet sheet(opened.library->session(), uids);
    const QString dir = testsupport::freshDir(QStringLiteral("report-sheet"));
    QString error;
    ASSERT_TRUE(printToFile(sheet, dir + QStringLiteral("/printed.pdf"), &error)) << error.toStdString();
    const QString printed = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/printed.pdf"), QStringLiteral("-")}));
    EXPECT_TRUE(printed.contains(QStringLiteral("Year 2024")));
    // The gross of the last document, so the table was printed to its end.
    EXPECT_TRUE(printed.contains(QStringLiteral("129.19")));

    // Attaching is stored at once and rebuilds the report.
    sheet.findChildren<QCheckBox *>().at(3)->click();
    EXPECT_TRUE(local().lReportAttach());
    // All 30 documents have a PDF, so the rebuilt report must hold as many attachments.
    ASSERT_EQ(sheet.report().attachments.size(), 30);
    bool done = false;
    bool ok = false;
    sheet.saveAs(dir + QStringLiteral("/saved.pdf"), [&](bool result, const QString &why) {
        done = true;
        ok = result;
        error = why;
    });
    // Asserted rather than expected, since ok and error mean nothing before the callback has run.
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }, 30000));
    ASSERT_TRUE(ok) << error.toStdString();
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir + QStringLiteral("/saved.pdf")});
    const QString saved = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/saved.pdf"), QStringLiteral("-")}));
    // This text stands inside the last attached PDF and not in the table, so finding it proves the
    // joining.
    EXPECT_TRUE(saved.contains(QStringLiteral("attached 29")));
}

TEST_F(ReportSheetTest, PrintWithAttachedDocumentsAsksForThePrinterOnceTheyAreJoinedAndKeepsTheSheetOpen)
{
    // The setting is stored before the sheet exists, so the sheet starts with attachments on.
    local().setLReportAttach(true);
    save();
    ReportSheet sheet(opened.library->session(), uids);
    sheet.show();
    const QString path = testsupport::freshDir(QStringLiteral("report-print-attached")) + QStringLiteral("/printed.pdf");
    bool asked = false;
    bool joinedWhenAsked = false;
    // Takes the place of the printer dialog: it records the moment of asking, directs the output
    // to a file and returns true to let the printing go on. It must be set before the click.
    sheet.setUpPrinter = [&](QPrinter &printer, QWidget *) {
        asked = true;
        // The joined pages are ready: no progress window stands over the panel.
        joinedWhenAsked = !sheet.busyWindow() || !sheet.busyWindow()->isVisible();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
    sheet.findChild<QPushButton *>(QStringLiteral("printReport"))->click();
    // The click may return before the documents are joined, so the test waits for the question and
    // for the file.
    ASSERT_TRUE(testsupport::spinUntil([&] { return asked && QFileInfo::exists(path); }, 30000));
    EXPECT_TRUE(joinedWhenAsked);
    const QString text = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("Year 2024")));
    // No other attachment's text contains "attached 0", as number 10 reads "attached 10"; together
    // with 29 this covers both ends of the list.
    EXPECT_TRUE(text.contains(QStringLiteral("attached 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("attached 29")));
    EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open after printing with attached documents";
    // Zero is a QDialog's result before it is finished, but also that of a rejected one, which is
    // why visibility is checked as well.
    EXPECT_EQ(sheet.result(), 0);
}

TEST_F(ReportSheetTest, PrintsAndSavesALandscapeReportOnTurnedPages)
{
    // Both orientations run through the same steps, so a setting that had no effect would fail one
    // of the two rounds.
    for (const bool landscape : {false, true}) {
        local().setLReportLandscape(landscape);
        save();
        // A new sheet for each round, made after the orientation was stored.
        ReportSheet sheet(opened.library->session(), uids);
        const QString dir = testsupport::freshDir(QStringLiteral("report-turned"));
        QString error;
        ASSERT_TRUE(printToFile(sheet, dir + QStringLiteral("/printed.pdf"), &error)) << error.toStdString();
        bool done = false;
        // The outcome is not kept here; a file that failed to appear would fail the size check
        // below.
        sheet.saveAs(dir + QStringLiteral("/saved.pdf"), [&](bool, const QString &) { done = true; });
        ASSERT_TRUE(testsupport::spinUntil([&] { return done; }, 30000));
        for (const QString &name : {QStringLiteral("printed.pdf"), QStringLiteral("saved.pdf")}) {
            const QString info = QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {dir + QLatin1Char('/') + name}));
            // A4 in points, width first as pdfinfo prints it. Printing and saving must agree on
            // the page.
            EXPECT_TRUE(info.contains(landscape ? QStringLiteral("842 x 595") : QStringLiteral("595 x 842")))
                << name.toStdString() << ": " << info.toStdString();
        }
    }
}

struct SheetShot
{
    // Names both the test and the picture file, so it must be unique and fit for either.
    const char *name;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in the test base class a
// second time.
class ReportSheetShots : public ReportSheetTest, public ::testing::WithParamInterface<SheetShot>
{
};

TEST_P(ReportSheetShots, GrabsTheSheet)
{
    // Language and appearance are set before the sheet is built, replacing the English tables from
    // SetUp.
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    ReportSheet sheet(opened.library->session(), uids);
    sheet.show();
    // The preview's pages are laid out in the background.
    ASSERT_TRUE(testsupport::spinUntil([&] { return sheet.printDocument()->isCompleted(); }, 30000));
    // Completion alone could also mean an empty preview.
    EXPECT_TRUE(sheet.printDocument()->hasPages());
    // Lets waiting paint and layout events run, so the picture shows the finished pages.
    QApplication::processEvents();
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/report-sheet-%1.png").arg(QString::fromLatin1(GetParam().name));
    // The test demands that the picture can be written; what it shows is not compared with
    // anything.
    ASSERT_TRUE(sheet.grab().toImage().save(png));
}

INSTANTIATE_TEST_SUITE_P(Shots, ReportSheetShots,
                         ::testing::Values(SheetShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           SheetShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           SheetShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           SheetShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

struct BusyCase
{
    const char *name;
    // True saves through saveAs, false prints to a PDF printer.
    bool save;
    bool attach;
    bool cancel;
};

// Runs one print or save under observation and keeps what the progress window showed, because that
// window is gone by the time the test checks it.
class ReportSheetBusy : public ReportSheetTest, public ::testing::WithParamInterface<BusyCase>
{
protected:
    // Prints or saves to path while a timer watches the progress window and,
    // when the row says so, cancels it as soon as it shows.
    bool printOrSave(ReportSheet &sheet, const QString &path, QString *error)
    {
        // With an interval of zero the timer fires whenever events are processed. During the
        // direct print call that happens inside print itself, so the window can be watched and
        // cancelled although the call blocks.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog *busy = sheet.busyWindow();
            // There may be no window yet, or no longer one.
            if (!busy || !busy->isVisible())
                return;
            // The highest values are kept, since the window may vanish between two ticks.
            seenMaximum = std::max(seenMaximum, busy->maximum());
            seenValue = std::max(seenValue, busy->value());
            if (GetParam().cancel)
                busy->cancel(); // as its Cancel button or Escape does
        });
        watch.start(0);
        if (!GetParam().save) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return sheet.print(printer, error);
        }
        // Saving reports through a callback, so the event loop must run until it arrives; the
        // locals it writes to live until then.
        bool done = false;
        bool ok = false;
        sheet.saveAs(path, [&](bool result, const QString &why) {
            done = true;
            ok = result;
            *error = why;
        });
        EXPECT_TRUE(testsupport::spinUntil([&] { return done; }, 30000));
        return ok;
    }
    int seenMaximum = 0;
    // Starts below zero, so that a window seen at value 0 already counts.
    int seenValue = -1;
};

TEST_P(ReportSheetBusy, ProgressIsShownAndACancelLeavesNothing)
{
    local().setLReportAttach(GetParam().attach);
    save();
    ReportSheet sheet(opened.library->session(), uids);
    sheet.show();
    const QString dir = testsupport::freshDir(QStringLiteral("report-busy"));
    const QString path = dir + QStringLiteral("/report.pdf");
    if (GetParam().save && GetParam().cancel) {
        // A report saved before over which the new one was to go.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, so its bytes are on disk before the save
        // starts.
        old.write("the report of last year");
    }
    // The marker makes an empty text meaningful: after a cancel, the error must have been cleared
    // and not merely left alone.
    QString error = QStringLiteral("unset");
    const bool ok = printOrSave(sheet, path, &error);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !sheet.busyWindow(); }, 5000)) << "the progress window goes away";
    if (GetParam().cancel) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.isEmpty()) << "a cancel is no failure to alert: " << error.toStdString();
        if (GetParam().save) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            // The earlier report must survive byte for byte, so the new one may not replace it
            // before it is complete.
            EXPECT_EQ(old.readAll(), QByteArray("the report of last year"));
            EXPECT_EQ(exporttest::fileTree(dir), QStringList{"report.pdf"}) << "no piece of the new one is left";
        } else {
            EXPECT_EQ(exporttest::fileTree(dir), QStringList()) << "nothing printed";
        }
        // The next print builds the pages again and completes.
        QPrinter printer(QPrinter::HighResolution);
        // The same sheet is used again. The watching timer ended with printOrSave, so nothing
        // cancels this run.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir + QStringLiteral("/again.pdf"));
        QString again;
        EXPECT_TRUE(sheet.print(printer, &again)) << again.toStdString();
        EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/again.pdf")).size() > 0);
        return;
    }
    ASSERT_TRUE(ok) << error.toStdString();
    // A successful run must have shown its window at least once with a page count, otherwise the
    // maximum would still be 0.
    EXPECT_GE(seenMaximum, 1) << "the window counted the pages";
    EXPECT_GE(seenValue, 0);
    const QString text = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("Year 2024")));
    // Compared for equality, so attached text must also be absent when attaching is off.
    EXPECT_EQ(text.contains(QStringLiteral("attached 29")), GetParam().attach);
}

// The eight rows are all combinations of print or save, attached or not, cancelled or not.
INSTANTIATE_TEST_SUITE_P(Runs, ReportSheetBusy,
                         ::testing::Values(BusyCase{"print", false, false, false}, BusyCase{"print_cancelled", false, false, true},
                                           BusyCase{"save", true, false, false}, BusyCase{"save_cancelled", true, false, true},
                                           BusyCase{"save_attached", true, true, false},
                                           BusyCase{"save_attached_cancelled", true, true, true},
                                           BusyCase{"print_attached", false, true, false},
                                           BusyCase{"print_attached_cancelled", false, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class ReportBusyShots : public ReportSheetTest, public ::testing::WithParamInterface<exporttest::ShotRow>
{
};

// Takes a picture of the progress window in the middle of a real print run, then cancels the run.
TEST_P(ReportBusyShots, GrabsTheProgressWindow)
{
    tavrel::uikit::installStringTables(GetParam().locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    ReportSheet sheet(opened.library->session(), uids);
    sheet.show();
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/print-progress-%1.png").arg(QString::fromLatin1(GetParam().name));
    bool grabbed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog *busy = sheet.busyWindow();
        // Once a picture is saved, later ticks do nothing.
        if (grabbed || !busy || !busy->isVisible())
            return;
        // Holds the result of the save, so the check at the end also fails when the picture could
        // not be written.
        grabbed = busy->grab().toImage().save(png);
        // Reads the picture back from disk and checks that its background suits the appearance.
        exporttest::expectBackgroundOf(QImage(png), GetParam().appearance);
        // The picture is all that is wanted, so the rest of the printing is cut short.
        busy->cancel();
    });
    watch.start(0);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(testsupport::freshDir(QStringLiteral("busy-shot")) + QStringLiteral("/shot.pdf"));
    QString error;
    // The result is ignored, as the run is cancelled on purpose.
    sheet.print(printer, &error);
    EXPECT_TRUE(grabbed);
}

INSTANTIATE_TEST_SUITE_P(Shots, ReportBusyShots, exporttest::shotRows(), exporttest::shotRowName);

// "Save as PDF…" through the desktop's save panel, answered as a user
// answers it: the panel proposes the library's name and " Report", a name
// typed without ".pdf" gets it, and the sheet ends once the panel closes,
// also when it was cancelled.
struct ReportSave
{
    const char *name;
    std::optional<QString> typed; // none: the panel is cancelled
    // The one file expected in the folder, or null when none may appear.
    const char *written;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// ReportSave; it makes messages show the row's name instead of raw bytes.
void PrintTo(const ReportSave &c, std::ostream *os)
{
    *os << c.name;
}

class ReportSaveAs : public ReportSheetTest, public ::testing::WithParamInterface<ReportSave>
{
};

TEST_P(ReportSaveAs, ProposesTheLibrarysReportSavesAPdfAndEndsTheSheet)
{
    const ReportSave &c = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("report-save-as"));
    // Lives on the heap because it deletes itself on closing; the pointer must not be used after
    // the sheet has ended.
    auto *sheet = new ReportSheet(opened.library->session(), uids);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The spy keeps the recorded results, so they can be read after the sheet is gone.
    QSignalSpy ended(sheet, &QDialog::finished);
    sheet->open();
    // The answer must be waiting before the click, which may not return until the panel has
    // closed.
    const auto answer = exporttest::answerNextSavePanel(dir, c.typed);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveReport")), Qt::LeftButton);
    // A cancelled panel ends the sheet at once, within the click.
    ASSERT_TRUE(!ended.isEmpty() || ended.wait(30000)) << "the sheet ends";
    // The sheet could also end without a panel having appeared.
    ASSERT_TRUE(answer->answered);
    // The sheet ends with the same code whether the report was saved or the panel cancelled.
    EXPECT_EQ(ended.takeFirst().at(0).toInt(), 2);
    // completeBaseName drops just the last suffix, so a library called "a.b.c" would propose "a.b
    // Report.pdf".
    const QString libraryName = QFileInfo(opened.library->fileUrl()->toLocalFile()).completeBaseName();
    EXPECT_EQ(answer->proposed, libraryName + QStringLiteral(" Report.pdf"));
    // Compares the whole folder, which catches a wrong suffix as well as a stray second file.
    EXPECT_EQ(exporttest::fileTree(dir), c.written ? QStringList{QString::fromUtf8(c.written)} : QStringList());
    if (c.written) {
        const QString text =
            QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QLatin1Char('/') + QString::fromUtf8(c.written), QStringLiteral("-")}));
        EXPECT_TRUE(text.contains(QStringLiteral("Year 2024")));
    }
}

// "Quarter.PDF" counts as having its suffix and keeps its capitals, while ".2024" is no PDF
// suffix, so ".pdf" is appended and does not replace it.
INSTANTIATE_TEST_SUITE_P(Panel, ReportSaveAs,
                         ::testing::Values(ReportSave{"typed_without_suffix", QStringLiteral("Quarter"), "Quarter.pdf"},
                                           ReportSave{"typed_with_suffix", QStringLiteral("Quarter.PDF"), "Quarter.PDF"},
                                           ReportSave{"a_dot_in_the_name", QStringLiteral("Quarter.2024"), "Quarter.2024.pdf"},
                                           ReportSave{"cancelled", std::nullopt, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
