/*
 * Drives the export options window against a real library: its output switches, its column editor,
 * its help button and the start of an export. The switches live in the local settings record and
 * the tests change them there or through the window, expecting the controller to follow. Column
 * changes stay in the editor until the window is closed or started, and are then read back from
 * the record. The last tests run a complete export through ExportCommand and grab the window in
 * several languages and appearances.
 */
#include "common/testsupport.h"
#include "exportfixture.h"
#include "shotrows.h"

#include "export/columnconfig.h"
#include "export/columnsconfigviewmodel.h"
#include "export/exportrun.h"
#include "export/exportsettingsmodel.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"
#include "export/ui/exportcommand.h"
#include "export/ui/kvexportcontroller.h"

#include "library/kvtavrellibrary.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "support/recordingurlopener.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using namespace tavrel::exports::ui;

namespace {

class ExportControllerTest : public exporttest::ExportLibraryTest
{
protected:
    // The base set-up comes first because it opens the library that the tests use. Strings and
    // appearance are then fixed, so that texts and colours do not depend on the machine.
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        window.resize(900, 700);
        window.show();
    }
    // The screenshot tests switch language and appearance for the whole process, so both are reset
    // here before the library goes away.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
    // Gives tests a known start: with all six outputs off nothing can be exported, and a single
    // click or setter turns exactly one on.
    void allOutputsOff()
    {
        local().setLExportPDF(false);
        local().setLExportOriginal(false);
        local().setLExportXLS(false);
        local().setLExportJSON(false);
        local().setLExportDATEV(false);
        local().setLExportCSV(false);
    }
    // Reads the columns afresh from the record and merges them with the catalogue, so a test sees
    // what was really stored and not the editor's own state.
    QList<ColumnConfig> storedColumns()
    {
        return mergedColumns(KVExport(opened.library).catalogueContext(), tavrel::model::qzExportColumns(local()));
    }
    QWidget window;
};

using Setter = void (tavrel::model::LocalSchema::*)(const bool &);

struct OutputRow
{
    const char *name;
    // Pointer to the record's setter, called as (local().*output)(true). This lets one test body
    // serve every output.
    Setter output;
};

class ExportControllerOutputs : public ExportControllerTest, public ::testing::WithParamInterface<OutputRow>
{
};

// Starting from all off, each row switches one output on and off again. That one output alone must
// be enough to enable the export button.
TEST_P(ExportControllerOutputs, CanExportFollowsEachOutputWhoeverSwitchesIt)
{
    allOutputsOff();
    KVExportController controller(opened.library->session(), nullptr);
    QSignalSpy told(&controller, &KVExportController::canExportChanged);
    EXPECT_FALSE(controller.canExport());
    EXPECT_FALSE(controller.exportButton()->isEnabled());
    // Switched on in the record, not through the window.
    (local().*GetParam().output)(true);
    // The signal may come during the setter call or later from the event loop. QSignalSpy::wait
    // only notices signals emitted while it waits, so the count is looked at first.
    ASSERT_TRUE(told.count() == 1 || told.wait(5000));
    // takeFirst also empties the spy, so the count of 1 tested after switching off refers to a new
    // signal.
    EXPECT_TRUE(told.takeFirst().at(0).toBool());
    EXPECT_TRUE(controller.canExport());
    EXPECT_TRUE(controller.exportButton()->isEnabled());
    (local().*GetParam().output)(false);
    ASSERT_TRUE(told.count() == 1 || told.wait(5000));
    EXPECT_FALSE(controller.canExport());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportControllerOutputs,
                         ::testing::Values(OutputRow{"pdf", &tavrel::model::LocalSchema::setLExportPDF},
                                           OutputRow{"original", &tavrel::model::LocalSchema::setLExportOriginal},
                                           OutputRow{"xls", &tavrel::model::LocalSchema::setLExportXLS},
                                           OutputRow{"json", &tavrel::model::LocalSchema::setLExportJSON},
                                           OutputRow{"datev", &tavrel::model::LocalSchema::setLExportDATEV},
                                           OutputRow{"csv", &tavrel::model::LocalSchema::setLExportCSV}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExportControllerTest, WithoutALibraryNothingCanBeExportedOrStored)
{
    // An expired session stands for a library that is gone. The window must still open, with
    // default columns to show.
    KVExportController controller(std::weak_ptr<tavrel::library::LibrarySession>(), nullptr);
    EXPECT_FALSE(controller.canExport());
    EXPECT_FALSE(controller.columns().columns().isEmpty()) << "the editor shows its default columns";
    controller.saveColumnConfig(); // nothing to store into, and no crash
}

// A button's object name and the code the sheet must end with. The values 0 and 1 match QDialog's
// Rejected and Accepted.
struct CloseRow
{
    const char *name;
    const char *button;
    int returnCode;
};

class ExportControllerCloses : public ExportControllerTest, public ::testing::WithParamInterface<CloseRow>
{
};

TEST_P(ExportControllerCloses, TheSheetEndsWithItsCodeAndTheColumnsStayStored)
{
    local().setLExportCSV(true);
    // What another installation or an old version left: no list of columns.
    local().setLExportColumns(QStringLiteral("{\"not\":\"a list\"}"));
    // Left empty until the callback runs, so a callback that never came is distinguishable from
    // the cancel code 0.
    std::optional<int> code;
    // The sheet deletes itself after closing, and QPointer turns null when that happens, so the
    // end of the test can wait for it.
    QPointer<KVExportController> controller =
        presentExportController(opened.library->session(), nullptr, &window, [&](int returnCode) { code = returnCode; });
    // nullopt means that no columns are stored, which yields the defaults. The unreadable record
    // must lead the editor to the same list.
    const QList<ColumnConfig> defaults = mergedColumns(KVExport(opened.library).catalogueContext(), std::nullopt);
    ASSERT_EQ(controller->columns().columns().size(), defaults.size());
    EXPECT_EQ(controller->columns().columns().first().id, defaults.first().id) << "the default columns are shown";
    EXPECT_TRUE(controller->windowModality() == Qt::WindowModal);
    // Brings the second column to the front, so the first id now differs from the default and a
    // later match proves that the order was stored.
    controller->columns().move(1, 0);
    const QString moved = controller->columns().columns().first().id;
    controller->findChild<QPushButton *>(QString::fromLatin1(GetParam().button))->click();
    // Checked without running the event loop: the callback has to come within the click itself.
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, GetParam().returnCode);
    EXPECT_TRUE(tavrel::model::qzExportColumns(local())) << "the editor's list replaced what was stored";
    EXPECT_EQ(storedColumns().first().id, moved) << "closing stores the new order, cancel too";
    // Deletion happens later than the click, so events must be processed until the pointer clears.
    EXPECT_TRUE(testsupport::spinUntil([&] { return controller.isNull(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ExportControllerCloses,
                         ::testing::Values(CloseRow{"cancel", "cancelExport", 0}, CloseRow{"start", "confirmExport", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExportControllerTest, AWindowThatIsNoSheetStaysOpenButStoresItsColumns)
{
    local().setLExportCSV(true);
    KVExportController controller(opened.library->session(), nullptr);
    QSignalSpy finished(&controller, &QDialog::finished);
    controller.show();
    controller.columns().move(2, 0);
    // Called directly on a window shown with show(), not presented as a sheet. Starting must store
    // the columns yet neither hide the window nor emit finished.
    controller.doStartExport();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(storedColumns().first().id, controller.columns().columns().first().id);
}

TEST_F(ExportControllerTest, HelpOpensTheExportPage)
{
    const testsupport::ProductSite site;
    // Keeps the requested URLs in a list, so the test can inspect the link.
    auto links = std::make_shared<RecordingURLOpener>();
    KVExportController controller(opened.library->session(), links);
    controller.findChild<QToolButton *>(QStringLiteral("exportHelp"))->click();
    ASSERT_EQ(links->opened().size(), 1);
    const QUrl url = links->opened().front();
    // Path, query and fragment are compared one by one, which leaves the host out of the
    // expectation.
    EXPECT_EQ(url.path(), QStringLiteral("/help"));
    EXPECT_EQ(url.query(), QStringLiteral("ref=tavrelhub"));
    EXPECT_EQ(url.fragment(), QStringLiteral("export"));
}

TEST_F(ExportControllerTest, StartRunsTheExportWithTheStoredOptions)
{
    QStringList uids;
    for (int month = 1; month <= 3; ++month)
        uids << add({.title = QStringLiteral("Invoice %1").arg(month), .date = QDate(2024, month, 10), .gross = QStringLiteral("119.00"),
                     .taxes = {{19, QStringLiteral("19.00")}}})
                    ->uid();
    allOutputsOff();
    // With no folder of its own the export writes straight to the chosen path, hence the plain
    // "Books.csv" in the final listing.
    local().setLExportCreateFolder(false);
    const QString dir = testsupport::freshDir(QStringLiteral("controller-start"));
    ExportDesktop desktop;
    // Answers the path question in place of a file dialog, which would block the test. The path
    // has no extension; the export adds ".csv".
    desktop.choosePath = [&](QWidget *, const QString &, bool) { return std::optional(dir + QStringLiteral("/Books")); };
    auto *command = new ExportCommand(opened.library->session(), uids, desktop, &window);
    // Connected before the command starts, so no early signal is missed.
    QSignalSpy finished(command, &ExportCommand::finished);
    command->startFromOptionsWindow();
    auto *controller = qobject_cast<KVExportController *>(command->dialog());
    ASSERT_TRUE(controller);
    // Check boxes are named after the option's enum value. A click toggles, so CSV ends up on only
    // because all outputs were switched off before.
    controller->findChild<QCheckBox *>(QStringLiteral("option-%1").arg(int(ExportSettingsModel::Option::csv)))->click();
    controller->exportButton()->click();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.takeFirst().at(0).value<ExportResult>().ok);
    // Three documents go into one CSV file, and no other output leaves anything behind.
    EXPECT_EQ(exporttest::fileTree(dir), QStringList{"Books.csv"});
}

using exporttest::ShotRow;

class ExportControllerShots : public ExportControllerTest, public ::testing::WithParamInterface<ShotRow>
{
};

TEST_P(ExportControllerShots, GrabsTheOptionsWindow)
{
    // Language and appearance are set before the window is built, so it is created with this row's
    // texts and colours.
    tavrel::uikit::installStringTables(GetParam().locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    local().setLExportPDF(true);
    local().setLExportJSON(true);
    QPointer<KVExportController> controller = presentExportController(opened.library->session(), nullptr, &window, nullptr);
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    const QString shot =
        QCoreApplication::applicationDirPath() + QStringLiteral("/export-options-%1.png").arg(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(controller->grab().toImage().save(shot));
    // The image is loaded back from disk, so the background check covers the saved file and not
    // just the grab in memory.
    const QImage image(shot);
    exporttest::expectBackgroundOf(image, GetParam().appearance);
    const bool german = GetParam().locale.language() == QLocale::German;
    EXPECT_EQ(controller->findChild<QPushButton *>(QStringLiteral("cancelExport"))->text(),
              german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
    // Closes the sheet while the fixture's window and library still exist.
    controller->doCancel();
}

INSTANTIATE_TEST_SUITE_P(Shots, ExportControllerShots, exporttest::shotRows(), exporttest::shotRowName);

} // namespace
