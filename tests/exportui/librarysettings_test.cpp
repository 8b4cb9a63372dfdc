/*
 * Checks the library settings view: the text names of its tabs, the mark on the log tab, the help
 * links of its rows and sections, the support button, and pictures of it in several languages and
 * appearances. The view is built on the session of the library that the base fixture opens, and
 * the tests reach its widgets by object name. Clicks on help go to a RecordingURLOpener shared
 * between the view and the test, so the address can be read back instead of opening a browser. A
 * tab is selected and the view shown before anything on it is clicked.
 */
#include "common/testsupport.h"
#include "exportfixture.h"
#include "shotrows.h"

#include "settings/ui/librarysettingsview.h"
#include "settings/ui/logsettingsview.h"
#include "support/recordingurlopener.h"
#include "uikit/apphelplabel.h"

#include "foundation/userlog.h"
#include "library/kvtavrellibrary.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrel::settings::ui;

namespace {

// Pairs a tab with its text name. It uses no library, so it does not derive from the library
// fixture.
class TabRawValue : public ::testing::TestWithParam<std::pair<LibrarySettingsTab, const char *>>
{
};

TEST_P(TabRawValue, RoundTrips)
{
    // Converted to std::string so that the comparison with the literal is by content.
    EXPECT_EQ(tabRawValue(GetParam().first).toStdString(), GetParam().second);
    // Both directions are checked from the same pair, so a tab whose name can be written but not
    // read back fails here. A name that is not recognised gives an empty result, which equals no
    // tab.
    EXPECT_EQ(tabFromRawValue(QString::fromLatin1(GetParam().second)), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabRawValue,
                         ::testing::Values(std::pair{LibrarySettingsTab::general, "general"},
                                           std::pair{LibrarySettingsTab::properties, "properties"},
                                           std::pair{LibrarySettingsTab::observedFolders, "observedFolders"},
                                           std::pair{LibrarySettingsTab::banking, "banking"},
                                           std::pair{LibrarySettingsTab::templates, "templates"},
                                           std::pair{LibrarySettingsTab::log, "log"}));

// The name differs from a real one, "templates", only in its capital letter: names are matched
// with case, and an unknown one gives an empty result rather than some default tab.
TEST(TabRawValueUnknown, NamesNoTab)
{
    EXPECT_FALSE(tabFromRawValue(QStringLiteral("Templates")));
}

class LibrarySettingsTest : public exporttest::ExportLibraryTest
{
protected:
    // The program's start-up installs the string tables before any window.
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The picture tests switch the language and the appearance; both are put back here so that the
    // next test starts in light, US English. The base is torn down last.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
};

TEST_F(LibrarySettingsTest, TheLogTabIsMarkedWhileTheLogHoldsWarnings)
{
    // Emptied first, so that a warning logged while the library was being opened cannot mark the
    // tab before the test logs its own.
    library().userLog().clear();
    LibrarySettingsView view(opened.library->session());
    EXPECT_EQ(view.selectedTab(), LibrarySettingsTab::general);
    EXPECT_FALSE(view.logMarked());
    library().userLog().warn(QStringLiteral("A file could not be read"));
    // No events are processed between the log call and this check, and the view is not rebuilt.
    // The mark must therefore be right immediately, both when a warning arrives and when the log
    // is cleared.
    EXPECT_TRUE(view.logMarked());
    library().userLog().clear();
    EXPECT_FALSE(view.logMarked());
}

// One picture: its name goes into the file name, so it has to differ from row to row.
struct WindowShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class LibrarySettingsShots : public LibrarySettingsTest, public ::testing::WithParamInterface<WindowShot>
{
};

TEST_P(LibrarySettingsShots, GrabsTheTemplatesTab)
{
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    // Logged before the view is built, so the pictures show the log tab in its marked state.
    library().userLog().warn(QStringLiteral("A file could not be read"));
    LibrarySettingsView view(opened.library->session());
    view.selectTab(LibrarySettingsTab::templates);
    view.resize(820, 640);
    view.show();
    QApplication::processEvents();
    // Only the saving is checked here; the picture itself is for looking at.
    ASSERT_TRUE(view.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/library-settings-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Shots, LibrarySettingsShots,
                         ::testing::Values(WindowShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           WindowShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           WindowShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           WindowShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

// The anchor serves twice: "help-" plus the anchor is the object name of the widget, and the
// opened address must end in "/help#" plus the anchor. The flag tells which kind of widget carries
// it, a whole section or the label of a single row.
struct HelpRow
{
    LibrarySettingsTab tab;
    const char *anchor;
    bool section;
};

class LibrarySettingsHelp : public LibrarySettingsTest, public ::testing::WithParamInterface<HelpRow>
{
};

TEST_P(LibrarySettingsHelp, RowsAndSectionsLinkToTheirPageOfTheHelp)
{
    // Held in a named variable so that it lives to the end of the test; a temporary would be gone
    // before the view is built and the link clicked.
    const testsupport::ProductSite site;
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    // The test keeps its own share of the opener, because it reads the recorded addresses after
    // the view has used it.
    auto links = std::make_shared<RecordingURLOpener>();
    LibrarySettingsView view(opened.library->session(), links);
    // The shell's own pane is placed there; the section around it is the screen's.
    view.setTabContent(LibrarySettingsTab::observedFolders, new QLabel(QStringLiteral("Folders")));
    view.selectTab(GetParam().tab);
    view.resize(820, 640);
    view.show();
    const QString name = QStringLiteral("help-") + QString::fromLatin1(GetParam().anchor);
    QWidget *target = nullptr;
    if (GetParam().section) {
        // The search is by type as well as name, so a row whose flag is wrong finds nothing and
        // stops at the assertion instead of clicking another widget.
        auto *section = view.findChild<tavrel::uikit::AppHelpSection *>(name);
        ASSERT_TRUE(section) << GetParam().anchor;
        EXPECT_TRUE(section->hasSection());
        // The link is on the section's heading, so the click goes there and not to the middle of
        // the section, where its content lies.
        target = section->header();
    } else {
        target = view.findChild<tavrel::uikit::AppHelpLabel *>(name);
        ASSERT_TRUE(target) << GetParam().anchor;
    }
    QTest::mouseClick(target, Qt::LeftButton);
    // Exactly one address: a click that was handled by both the label and its surroundings would
    // give two.
    ASSERT_EQ(links->opened().size(), 1);
    // Only the end is compared, which leaves the site in front of it open.
    EXPECT_TRUE(links->opened().first().toString().endsWith(QStringLiteral("/help#") + QString::fromLatin1(GetParam().anchor)))
        << links->opened().first().toString().toStdString();
}

// The index comes first in the test name, for example "0_deviceid", so a failing row can be
// counted off in this list.
INSTANTIATE_TEST_SUITE_P(
    Anchors, LibrarySettingsHelp,
    ::testing::Values(HelpRow{LibrarySettingsTab::general, "deviceid", false}, HelpRow{LibrarySettingsTab::general, "revsafe", false},
                      HelpRow{LibrarySettingsTab::general, "duplicate", false}, HelpRow{LibrarySettingsTab::general, "amount", false},
                      HelpRow{LibrarySettingsTab::general, "classification", false}, HelpRow{LibrarySettingsTab::general, "title", false},
                      HelpRow{LibrarySettingsTab::general, "setcurrency", false},
                      HelpRow{LibrarySettingsTab::general, "setfeaturerecognition", false},
                      HelpRow{LibrarySettingsTab::general, "settaxrates", false}, HelpRow{LibrarySettingsTab::general, "setdocument", false},
                      HelpRow{LibrarySettingsTab::properties, "setview", true},
                      HelpRow{LibrarySettingsTab::properties, "setsigdate", false},
                      HelpRow{LibrarySettingsTab::properties, "setjournal", false},
                      HelpRow{LibrarySettingsTab::properties, "setfiscalyear", false},
                      HelpRow{LibrarySettingsTab::general, "setreference", false},
                      HelpRow{LibrarySettingsTab::banking, "setbanking", true},
                      HelpRow{LibrarySettingsTab::templates, "template", true},
                      HelpRow{LibrarySettingsTab::observedFolders, "observe", true},
                      HelpRow{LibrarySettingsTab::log, "logs", true}),
    [](const auto &info) { return std::to_string(info.index) + "_" + info.param.anchor; });

// The second part of the pair is not an anchor but the end of the object name, after
// "helpSection-".
class LibrarySettingsPlainSections : public LibrarySettingsTest, public ::testing::WithParamInterface<std::pair<LibrarySettingsTab, const char *>>
{
};

// Sections without a page of their own: a plain title that opens the help
// as a whole.
TEST_P(LibrarySettingsPlainSections, OpenTheHelpAsAWhole)
{
    const testsupport::ProductSite site;
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    auto links = std::make_shared<RecordingURLOpener>();
    LibrarySettingsView view(opened.library->session(), links);
    view.selectTab(GetParam().first);
    view.resize(820, 640);
    view.show();
    auto *section = view.findChild<tavrel::uikit::AppHelpSection *>(QStringLiteral("helpSection-") + QString::fromLatin1(GetParam().second));
    ASSERT_TRUE(section) << GetParam().second;
    EXPECT_FALSE(section->hasSection());
    QTest::mouseClick(section->header(), Qt::LeftButton);
    ASSERT_EQ(links->opened().size(), 1);
    // An address with an anchor would end in "#" and a name, so this also proves that none was
    // added.
    EXPECT_TRUE(links->opened().first().toString().endsWith(QStringLiteral("/help"))) << links->opened().first().toString().toStdString();
}

// Tests are named by index alone, since names such as "s.general" contain a dot, which gtest does
// not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Sections, LibrarySettingsPlainSections,
                         ::testing::Values(std::pair{LibrarySettingsTab::general, "s.general"},
                                           std::pair{LibrarySettingsTab::general, "s.documentSection"},
                                           std::pair{LibrarySettingsTab::general, "s.featureSection"},
                                           std::pair{LibrarySettingsTab::general, "s.referenceSection"},
                                           std::pair{LibrarySettingsTab::properties, "s.journalSection"}),
                         [](const auto &info) { return std::to_string(info.index); });

// The log tab's Contact Support hands over to what the shell gave it, once
// a press; without a hand-over the button does nothing.
TEST_F(LibrarySettingsTest, ContactSupportOnTheLogTabCallsTheShellsSupport)
{
    LibrarySettingsView view(opened.library->session(), std::make_shared<RecordingURLOpener>());
    view.selectTab(LibrarySettingsTab::log);
    view.resize(820, 640);
    view.show();
    QPushButton *support = view.logView()->supportButton();
    ASSERT_TRUE(support);
    // Checked relative to the view, so the answer depends on the widgets between the button and
    // the view and not on the state of the window on screen.
    EXPECT_TRUE(support->isVisibleTo(&view));
    EXPECT_EQ(support->text(), QStringLiteral("Contact Support"));
    // Pressed before a hand-over is set: nothing may happen, and the press must not be kept for
    // later. The count of 1 at the end shows this, as it would be 2 if the first press were made
    // up for.
    QTest::mouseClick(support, Qt::LeftButton);
    int asked = 0;
    view.logView()->setContactSupport([&asked] { ++asked; });
    QTest::mouseClick(support, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}

class LibrarySettingsHelpShots : public LibrarySettingsTest, public ::testing::WithParamInterface<exporttest::ShotRow>
{
};

// Takes two pictures from one view, the general tab first and then the log tab, and compares the
// background of each with the row's appearance after reading the file back.
TEST_P(LibrarySettingsHelpShots, GrabsTheGeneralTabWithItsHelpLabels)
{
    tavrel::uikit::installStringTables(GetParam().locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    LibrarySettingsView view(opened.library->session(), std::make_shared<RecordingURLOpener>());
    view.resize(820, 720);
    view.show();
    QApplication::processEvents();
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/library-settings-help-%1.png").arg(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(view.grab().toImage().save(png));
    exporttest::expectBackgroundOf(QImage(png), GetParam().appearance);
    // Logged only after the first picture, so the general tab is grabbed before this warning
    // exists, and the log tab then has an entry to show.
    library().userLog().warn(QStringLiteral("A file could not be read"));
    view.selectTab(LibrarySettingsTab::log);
    // The change of tab and the new entry need another round of events before the second grab; the
    // earlier round covered only the general tab.
    QApplication::processEvents();
    const QString log = QCoreApplication::applicationDirPath() + QStringLiteral("/library-settings-log-%1.png").arg(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(view.grab().toImage().save(log));
    exporttest::expectBackgroundOf(QImage(log), GetParam().appearance);
}

INSTANTIATE_TEST_SUITE_P(Shots, LibrarySettingsHelpShots, exporttest::shotRows(), exporttest::shotRowName);

} // namespace
