#include "exportfixture.h"

#include "settings/templatetokens.h"
#include "settings/ui/templatepane.h"

#include "library/kvtavrellibrary.h"
#include "model/records/settingsschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavrel::settings;
using namespace tavrel::settings::ui;

namespace {

struct TextCase
{
    const char *name;
    const char *text;
    int tokens;
    const char *back; // the text the items give again
};

class TemplateText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TemplateText, ReadsBracedTokenNamesAndKeepsTheRestAsText)
{
    const QzTemplate items = templateFromText(QString::fromUtf8(GetParam().text), {});
    int tokens = 0;
    for (const QzTemplateItem &item : items)
        tokens += std::holds_alternative<QzTemplateToken>(item) ? 1 : 0;
    EXPECT_EQ(tokens, GetParam().tokens);
    EXPECT_EQ(templateText(items).toStdString(), GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(Texts, TemplateText,
                         ::testing::Values(TextCase{"plain", "Invoice", 0, "Invoice"},
                                           TextCase{"tokens_and_text", "{Date} - {Contact}/{Unique ID}", 3, "{Date} - {Contact}/{Unique ID}"},
                                           TextCase{"unknown_name_stays_text", "{Secret key} {Title}", 1, "{Secret key} {Title}"},
                                           TextCase{"unbalanced_braces", "{Date", 0, "{Date"}),
                         [](const auto &info) { return std::string(info.param.name); });

class TemplatePaneTest : public exporttest::ExportLibraryTest
{
protected:
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
};

TEST_F(TemplatePaneTest, EditsAndResetsAreStoredInTheLibrary)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    library().settingsShare()->setSTemplateExport(qzDefaultTemplateExport());
    save();
    TemplatePane pane(opened.library);
    EXPECT_EQ(pane.field(0)->text(), QStringLiteral("{Date}-{Contact}-{Unique ID (Short: d4027e)}"));
    pane.field(0)->setText(QStringLiteral("{Contact}/{Date} {Title}"));
    emit pane.field(0)->editingFinished();
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplateExport());
    ASSERT_TRUE(stored);
    EXPECT_EQ(templateText(*stored), QStringLiteral("{Contact}/{Date} {Title}"));
    pane.findChild<QPushButton *>(QStringLiteral("token-notes"))->click();
    EXPECT_EQ(templateText(*qzTemplateUnserialize(library().settingsShare()->sTemplateExport())),
              QStringLiteral("{Contact}/{Date} {Title} {Notes}"));
    EXPECT_TRUE(pane.findChild<QLabel *>(QStringLiteral("preview-0"))->text().startsWith(QStringLiteral("Contact/")));
}

struct PaneShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class TemplatePaneShots : public TemplatePaneTest, public ::testing::WithParamInterface<PaneShot>
{
};

TEST_P(TemplatePaneShots, GrabsThePane)
{
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    for (const auto &[get, value] : {std::pair{&tavrel::model::SettingsSchema::setSTemplateExport, qzDefaultTemplateExport()},
                                     std::pair{&tavrel::model::SettingsSchema::setSTemplatePDFTopLeft, qzDefaultTemplatePDFTopLeft()},
                                     std::pair{&tavrel::model::SettingsSchema::setSTemplatePDFBottomRight, qzDefaultTemplatePDFBottomRight()}})
        (library().settingsShare()->*get)(value);
    save();
    TemplatePane pane(opened.library);
    pane.resize(720, 560);
    pane.show();
    QApplication::processEvents();
    ASSERT_TRUE(pane.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/template-pane-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Shots, TemplatePaneShots,
                         ::testing::Values(PaneShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           PaneShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           PaneShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           PaneShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
