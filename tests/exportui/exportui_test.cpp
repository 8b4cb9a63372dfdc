/*
 * Drives the export sheet as a user would, by clicking its boxes and its export button, then
 * checks the stored settings, the written files, the revealed paths and the alerts. Tests put
 * their settings into the library first and build the dialog afterwards, so the dialog starts from
 * them. In the full runs exportDocuments() hands back a command that owns the flow: its dialog is
 * clicked, an ExportDesktop supplies the path and receives what to reveal, and the finished signal
 * brings an ExportResult. Spies on that signal are attached before the click that starts the run,
 * and waiting on them runs the event loop the export needs.
 */
#include "exportfixture.h"
#include "savepanelanswer.h"
#include "shotrows.h"

#include "export/columnsconfigviewmodel.h"
#include "export/exportrun.h"
#include "export/exportsettingsmodel.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"
#include "export/ui/exportcommand.h"
#include "export/ui/exportdialog.h"

#include "library/kvtavrellibrary.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "support/recordingurlopener.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using namespace tavrel::exports::ui;
using Option = ExportSettingsModel::Option;

namespace {

class ExportUiTest : public exporttest::ExportLibraryTest
{
protected:
    // The base fixture goes first. The language is then pinned to US English because tests compare
    // visible words such as "Documents as PDF", which would differ under another locale.
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
    }
    // ExportDialogShots switches the string tables and the appearance to those of its row. Both
    // are set through free functions rather than on a dialog, so they outlast the test and would
    // carry over into the next one if they were not put back here. The base is torn down last, in
    // the reverse order of SetUp.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
    // Finds a box by its object name, "option-" followed by the enum's integer value. The result
    // is null when the dialog has no box of that name, and callers use it without a check, so an
    // option without a box must not be passed.
    QCheckBox *check(ExportDialog &dialog, Option option)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("option-%1").arg(int(option)));
    }
    static QStringList tree(const QString &dir) { return exporttest::fileTree(dir); }
};

// One state of the sheet: the boxes in "on" are clicked in their order, then the two lists are
// compared with what is enabled. A box named in neither list is not checked, so a row need only
// name the ones it is about.
struct EnableCase
{
    const char *name;
    std::vector<Option> on;
    std::vector<Option> enabled;
    std::vector<Option> disabled;
    bool canExport;
};

class ExportDialogEnables : public ExportUiTest, public ::testing::WithParamInterface<EnableCase>
{
};

TEST_P(ExportDialogEnables, SubOptionsFollowTheirMasterAndExportNeedsAnOutput)
{
    // click() toggles, so the masters must start unchecked for a click to mean "on". Each pass
    // uses a temporary model that is gone by the next one; the value therefore has to reach the
    // library, which is where the dialog built below gets it from.
    for (Option o : {Option::pdf, Option::original, Option::xls, Option::csv, Option::json, Option::datev, Option::zip,
                     Option::showDestination})
        ExportSettingsModel(opened.library).setOption(o, false);
    ExportDialog dialog(opened.library->session(), nullptr);
    // A disabled button ignores click(), so an option listed in "on" must be enabled by the time
    // its turn comes.
    for (Option o : GetParam().on)
        check(dialog, o)->click();
    for (Option o : GetParam().enabled)
        EXPECT_TRUE(check(dialog, o)->isEnabled()) << int(o);
    for (Option o : GetParam().disabled)
        EXPECT_FALSE(check(dialog, o)->isEnabled()) << int(o);
    EXPECT_EQ(dialog.exportButton()->isEnabled(), GetParam().canExport);
}

// The rows separate outputs from modifiers. Zip and show destination alone leave the export button
// disabled, and zip also disables the folder option, which is enabled when nothing is chosen. CSV
// is an output and enables the button, yet leaves sign disabled; XLS enables both sign and
// grouping. Row names become test names, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, ExportDialogEnables,
    ::testing::Values(
        EnableCase{"nothing", {}, {Option::createFolder}, {Option::pdfFormatted, Option::placeholder, Option::xlsGrouped, Option::sign}, false},
        EnableCase{"zip_and_finder_only", {Option::zip, Option::showDestination}, {}, {Option::createFolder}, false},
        EnableCase{"pdf", {Option::pdf}, {Option::pdfFormatted, Option::placeholder}, {Option::xlsGrouped, Option::sign}, true},
        EnableCase{"csv_does_not_enable_signs", {Option::csv}, {}, {Option::sign, Option::xlsGrouped}, true},
        EnableCase{"excel", {Option::xls}, {Option::sign, Option::xlsGrouped}, {Option::pdfFormatted}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExportUiTest, OpeningWritesNothingAndAnEditStoresTheWholeList)
{
    // The precondition of the test: with no list stored yet, the same check after the dialog is
    // built can show that building it wrote nothing.
    ASSERT_FALSE(tavrel::model::qzExportColumns(local()));
    ExportDialog dialog(opened.library->session(), nullptr);
    EXPECT_FALSE(tavrel::model::qzExportColumns(local())) << "opening the sheet writes nothing";
    auto *editor = dialog.findChild<ColumnsConfigView *>();
    ASSERT_TRUE(editor);
    // The edits go through the items themselves, as typing and ticking would. No save or accept
    // follows, so each change has to reach the settings on its own for the read below to find it.
    editor->item(0)->setCheckState(Qt::Checked); // "ID" shown
    editor->item(2)->setText(QStringLiteral("Day"));
    const auto stored = tavrel::model::qzExportColumns(local());
    ASSERT_TRUE(stored);
    // The stored list is laid over the catalogue's columns and the result is read by position: row
    // 0 and row 2 of the editor are expected at index 0 and 2 of the merged list.
    const QList<ColumnConfig> merged = mergedColumns(KVExport(opened.library).catalogueContext(), stored);
    EXPECT_FALSE(merged[0].hidden);
    EXPECT_EQ(merged[2].title, QStringLiteral("Day"));
    dialog.findChild<QPushButton *>(QStringLiteral("resetColumns"))->click();
    // The settings are read afresh, since "stored" still holds the edited list. The first column
    // is hidden again because that is its default, which is why the test ticked it to begin with.
    EXPECT_TRUE(mergedColumns(KVExport(opened.library).catalogueContext(), tavrel::model::qzExportColumns(local()))[0].hidden);
}

using exporttest::ShotRow;

class ExportDialogShots : public ExportUiTest, public ::testing::WithParamInterface<ShotRow>
{
};

TEST_P(ExportDialogShots, GrabsTheDialogAndTheColumnEditor)
{
    // Language and appearance are installed before the dialog is constructed, so its texts and
    // colours come from the row from the start.
    tavrel::uikit::installStringTables(GetParam().locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    local().setLExportPDF(true);
    local().setLExportXLS(true);
    local().setLExportCSV(true);
    ExportDialog dialog(opened.library->session(), nullptr);
    dialog.show();
    // Lets pending layout and paint events run, so that the grab shows the dialog as it settles on
    // screen.
    QApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath();
    // Pictures land next to the test program and carry the row's name. Two rows of the same name
    // would overwrite each other's files.
    const QString shot = dir + QStringLiteral("/export-dialog-%1.png").arg(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(dialog.grab().toImage().save(shot));
    auto *editor = dialog.findChild<ColumnsConfigView *>();
    ASSERT_TRUE(editor->grab().toImage().save(dir + QStringLiteral("/export-columns-%1.png").arg(QString::fromLatin1(GetParam().name))));
    // Reads the saved file back, so the background check covers the picture on disk and not just
    // the one in memory.
    const QImage image(shot);
    exporttest::expectBackgroundOf(image, GetParam().appearance);
    const bool german = GetParam().locale.language() == QLocale::German;
    EXPECT_EQ(check(dialog, Option::pdf)->text(), german ? QStringLiteral("Belege als PDF") : QStringLiteral("Documents as PDF"));
}

INSTANTIATE_TEST_SUITE_P(Shots, ExportDialogShots, exporttest::shotRows(), exporttest::shotRowName);

TEST_F(ExportUiTest, TheCommandRunsFromTheDialogToTheFilesAndACancelLeavesNothing)
{
    QStringList uids;
    // Twelve documents, one for each month of 2024, and each with a PDF of its own; the file count
    // further down relies on both.
    for (int month = 1; month <= 12; ++month)
        uids << add({.title = QStringLiteral("Invoice %1").arg(month), .date = QDate(2024, month, 10), .gross = QStringLiteral("119.00"),
                     .taxes = {{19, QStringLiteral("19.00")}}, .contact = QStringLiteral("Smith"),
                     .pdf = exporttest::pdfSaying(QStringLiteral("invoice"))})
                    ->uid();
    local().setLExportPDF(true);
    local().setLExportCSV(true);
    local().setLExportXLS(true);
    local().setLExportJSON(true);
    local().setLExportDATEV(true);
    local().setLExportCreateFolder(true);
    local().setLExportShowDestination(true);
    const QString dir = testsupport::freshDir(QStringLiteral("command"));
    QStringList revealed;
    ExportDesktop desktop;
    // Stands in for the save panel: it returns a path at once, so no window has to be answered.
    // The lambdas hold references to dir and revealed, which must live until the command has
    // finished.
    desktop.choosePath = [&](QWidget *, const QString &, bool) { return std::optional(dir + QStringLiteral("/Year 2024")); };
    desktop.reveal = [&](const QStringList &paths) { revealed = paths; };

    ExportCommand *command = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    QSignalSpy finished(command, &ExportCommand::finished);
    ASSERT_TRUE(command->dialog());
    command->dialog()->exportButton()->click();
    // wait() counts only signals sent while it is waiting. The command must therefore finish from
    // the event loop; a finished sent from inside click() would already be over, and this would
    // run into its 30 seconds.
    ASSERT_TRUE(finished.wait(30000));
    const auto result = finished.takeFirst().at(0).value<ExportResult>();
    EXPECT_TRUE(result.ok) << result.cancelled << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(revealed, QStringList{dir + QStringLiteral("/Year 2024")});
    const QStringList files = tree(dir + QStringLiteral("/Year 2024"));
    // Sixteen files: one PDF for each of the twelve documents, and four more for CSV, XLS, JSON
    // and DATEV. Adding a format to the settings above changes the 4, adding a document the 12.
    EXPECT_EQ(files.size(), 4 + 12) << files.join(QLatin1Char(',')).toStdString();
    // Only the last part of the chosen path is remembered as the name, not the folder it was in.
    EXPECT_EQ(local().lExportFileName(), QStringLiteral("Year 2024"));

    // A second export, cancelled from its progress window as soon as it shows.
    const QString second = testsupport::freshDir(QStringLiteral("command-cancel"));
    desktop.choosePath = [&](QWidget *, const QString &, bool) { return std::optional(second + QStringLiteral("/Again")); };
    ExportCommand *again = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    QSignalSpy againDone(again, &ExportCommand::finished);
    again->dialog()->exportButton()->click();
    // Events are run just until the progress window exists, so the cancel comes as early in the
    // export as this test can send it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return again->progress() != nullptr; }, 10000));
    emit again->progress()->canceled(); // its Cancel button
    ASSERT_TRUE(againDone.wait(30000));
    EXPECT_TRUE(againDone.takeFirst().at(0).value<ExportResult>().cancelled);
    EXPECT_EQ(tree(second), QStringList());
    EXPECT_TRUE(alertPresenter->records().empty()) << "a cancel shows no alert";
}

TEST_F(ExportUiTest, RecordsAreReadInStepsThatLetTheWindowAnswer)
{
    QStringList uids;
    // The day is 1 + i % 28, so it stays valid in any month: i = 27 gives the 28th and i = 28
    // starts again at the 1st. What matters is the number of documents, enough for reading them to
    // take several steps.
    for (int i = 0; i < 160; ++i)
        uids << add({.title = QStringLiteral("Doc %1").arg(i), .date = QDate(2024, 1, 1 + i % 28), .gross = QStringLiteral("1.00")})->uid();
    local().setLExportCSV(true);
    local().setLExportCreateFolder(false);
    const QString dir = testsupport::freshDir(QStringLiteral("steps"));
    ExportDesktop desktop;
    desktop.choosePath = [&](QWidget *, const QString &, bool) { return std::optional(dir + QStringLiteral("/Books")); };
    int turns = 0;
    // A timer with interval 0 fires whenever the event loop is free, so turns counts how often
    // control came back to it. If the records were read in one go, the window could not answer
    // meanwhile.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ExportCommand *command = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    QSignalSpy finished(command, &ExportCommand::finished);
    ticker.start(0);
    command->dialog()->exportButton()->click();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.takeFirst().at(0).value<ExportResult>().ok);
    EXPECT_GE(turns, 3) << "the event loop ran between the steps of reading";
    // With the folder option off the file lies directly in dir, under the chosen name plus ".csv".
    EXPECT_EQ(tree(dir), QStringList{"Books.csv"});

    // Cancelled while the records are still being read: nothing is written.
    const QString second = testsupport::freshDir(QStringLiteral("steps-cancel"));
    desktop.choosePath = [&](QWidget *, const QString &, bool) { return std::optional(second + QStringLiteral("/Books")); };
    ExportCommand *again = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    QSignalSpy againDone(again, &ExportCommand::finished);
    again->dialog()->exportButton()->click();
    // Here the progress window must exist as soon as click() returns. No events are run between
    // the click and the cancel, so the cancel meets the export at its first steps; spinning first,
    // as the previous test does, could let the reading finish.
    ASSERT_TRUE(again->progress());
    emit again->progress()->canceled(); // its Cancel button
    ASSERT_TRUE(againDone.wait(30000));
    EXPECT_TRUE(againDone.takeFirst().at(0).value<ExportResult>().cancelled);
    EXPECT_EQ(tree(second), QStringList());
}

TEST_F(ExportUiTest, AFailedExportIsAlertedAndNothingIsShown)
{
    const QString uid = add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("10.00"),
                             .pdf = exporttest::pdfSaying(QStringLiteral("chair"))})
                            ->uid();
    local().setLExportPDF(true);
    local().setLExportShowDestination(true);
    bool revealed = false;
    ExportDesktop desktop;
    // A folder that went away while the panel was open.
    desktop.choosePath = [](QWidget *, const QString &, bool) {
        // The "missing" folder is never created, so the export has no place to write to and has to
        // fail after the path was accepted.
        return std::optional(testsupport::freshDir(QStringLiteral("gone")) + QStringLiteral("/missing/Books"));
    };
    desktop.reveal = [&](const QStringList &) { revealed = true; };
    ExportCommand *command = exportDocuments(opened.library->session(), {uid}, nullptr, desktop);
    QSignalSpy finished(command, &ExportCommand::finished);
    command->dialog()->exportButton()->click();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(finished.takeFirst().at(0).value<ExportResult>().ok);
    EXPECT_FALSE(revealed) << "a failed export reveals nothing";
    // Exactly one alert: a failure is reported once, whereas a cancelled export, as the earlier
    // test checks, reports none.
    ASSERT_EQ(alertPresenter->records().size(), 1u);
    EXPECT_EQ(alertPresenter->records()[0].message, QStringLiteral("The export could not be completed"));
}

// An archive named in the desktop's save panel: the name is typed as a
// user types it, with or without its suffix; the archive is written under
// the name with ".zip", and the next export proposes the name once, with
// its suffix once.
struct ArchiveName
{
    const char *name;
    const char *typed;
    const char *written;
    const char *stored;
};

// gtest finds this by the argument's type and uses it to print the parameter; otherwise it would
// dump the bytes of the struct.
void PrintTo(const ArchiveName &c, std::ostream *os)
{
    *os << c.name;
}

class ExportArchiveName : public ExportUiTest, public ::testing::WithParamInterface<ArchiveName>
{
};

TEST_P(ExportArchiveName, TheSavePanelAddsTheSuffixAndTheNextExportProposesTheNameOnce)
{
    const ArchiveName &c = GetParam();
    const QStringList uids{add({.title = QStringLiteral("Invoice"), .date = QDate(2024, 3, 10), .gross = QStringLiteral("119.00"),
                                .pdf = exporttest::pdfSaying(QStringLiteral("invoice"))})
                               ->uid()};
    local().setLExportPDF(false);
    local().setLExportCSV(true);
    local().setLExportZIP(true);
    local().setLExportShowDestination(true);
    save();
    const QString dir = testsupport::freshDir(QStringLiteral("archive-name"));
    QStringList revealed;
    // Unlike the other runs, the path does not come from a lambda: the standard desktop opens its
    // save panel, so the handling of the suffix is part of the test. Only the reveal is replaced,
    // to record the paths.
    const ExportDesktop desktop = standardExportDesktop(nullptr, [&](const QStringList &paths) { revealed = paths; });

    ExportCommand *command = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    QSignalSpy finished(command, &ExportCommand::finished);
    ASSERT_TRUE(command->dialog());
    // The answer is set up before the click, because the click is what opens the panel. The
    // returned object is filled in later and tells whether a panel was answered and which name it
    // proposed.
    const auto first = exporttest::answerNextSavePanel(dir, QString::fromUtf8(c.typed));
    QTest::mouseClick(command->dialog()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_TRUE(first->answered);
    const QString written = dir + QLatin1Char('/') + QString::fromUtf8(c.written);
    EXPECT_TRUE(QFileInfo(written).isFile()) << tree(dir).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(tree(dir), QStringList{QString::fromUtf8(c.written)});
    EXPECT_EQ(revealed, QStringList{written});
    EXPECT_EQ(local().lExportFileName(), QString::fromUtf8(c.stored));

    ExportCommand *again = exportDocuments(opened.library->session(), uids, nullptr, desktop);
    // Without a name to type, the panel is cancelled; this round only needs the name it proposed.
    const auto second = exporttest::answerNextSavePanel({}, std::nullopt);
    QTest::mouseClick(again->dialog()->exportButton(), Qt::LeftButton);
    // Waits for the panel to be answered and also to be gone. Going on while it is still open
    // would check the folder too early and leave a modal window behind for the next test.
    ASSERT_TRUE(testsupport::spinUntil([&] { return second->answered && !QApplication::activeModalWidget(); }, 20000));
    // For "Books.ZIP" the stored name is "Books" and the proposal "Books.zip", so the capitals are
    // kept in the file but not in the next proposal. For "Books.2024" the ending is no archive
    // suffix: it stays in the stored name, and "Books.2024.zip" is proposed.
    EXPECT_EQ(second->proposed, QString::fromUtf8(c.stored) + QStringLiteral(".zip"));
    EXPECT_EQ(tree(dir), QStringList{QString::fromUtf8(c.written)}) << "a cancelled panel writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Names, ExportArchiveName,
                         ::testing::Values(ArchiveName{"typed_without_suffix", "Books", "Books.zip", "Books"},
                                           ArchiveName{"typed_with_suffix", "Books.zip", "Books.zip", "Books"},
                                           ArchiveName{"suffix_in_capitals", "Books.ZIP", "Books.ZIP", "Books"},
                                           ArchiveName{"a_dot_in_the_name", "Books.2024", "Books.2024.zip", "Books.2024"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
