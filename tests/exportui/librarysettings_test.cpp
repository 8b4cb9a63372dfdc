#include "exportfixture.h"

#include "settings/ui/librarysettingsview.h"

#include "foundation/userlog.h"
#include "library/kvtavrellibrary.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace tavrel::settings::ui;

namespace {

class TabRawValue : public ::testing::TestWithParam<std::pair<LibrarySettingsTab, const char *>>
{
};

TEST_P(TabRawValue, RoundTrips)
{
    EXPECT_EQ(tabRawValue(GetParam().first).toStdString(), GetParam().second);
    EXPECT_EQ(tabFromRawValue(QString::fromLatin1(GetParam().second)), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabRawValue,
                         ::testing::Values(std::pair{LibrarySettingsTab::general, "general"},
                                           std::pair{LibrarySettingsTab::properties, "properties"},
                                           std::pair{LibrarySettingsTab::observedFolders, "observedFolders"},
                                           std::pair{LibrarySettingsTab::banking, "banking"},
                                           std::pair{LibrarySettingsTab::templates, "templates"},
                                           std::pair{LibrarySettingsTab::log, "log"}));

TEST(TabRawValueUnknown, NamesNoTab)
{
    EXPECT_FALSE(tabFromRawValue(QStringLiteral("Templates")));
}

class LibrarySettingsTest : public exporttest::ExportLibraryTest
{
protected:
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
};

TEST_F(LibrarySettingsTest, TheLogTabIsMarkedWhileTheLogHoldsWarnings)
{
    library().userLog().clear();
    LibrarySettingsView view(opened.library);
    EXPECT_EQ(view.selectedTab(), LibrarySettingsTab::general);
    EXPECT_FALSE(view.logMarked());
    library().userLog().warn(QStringLiteral("A file could not be read"));
    EXPECT_TRUE(view.logMarked());
    library().userLog().clear();
    EXPECT_FALSE(view.logMarked());
}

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
    library().userLog().warn(QStringLiteral("A file could not be read"));
    LibrarySettingsView view(opened.library);
    view.selectTab(LibrarySettingsTab::templates);
    view.resize(820, 640);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(view.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/library-settings-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Shots, LibrarySettingsShots,
                         ::testing::Values(WindowShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           WindowShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           WindowShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           WindowShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
