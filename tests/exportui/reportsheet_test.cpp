#include "exportfixture.h"

#include "export/ui/reportsheet.h"

#include "library/kvtavrellibrary.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using namespace tavrel::exports::ui;

namespace {

class ReportSheetTest : public exporttest::ExportLibraryTest
{
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        for (int i = 0; i < 30; ++i)
            uids << add({.title = QStringLiteral("Invoice %1").arg(i), .date = QDate(2024, 1 + i % 12, 3), .gross = QStringLiteral("%1.19").arg(100 + i),
                         .taxes = {{19, QStringLiteral("%1.00").arg(16 + i % 3)}}, .contact = QStringLiteral("Smith"),
                         .category = QStringLiteral("Office"), .pdf = exporttest::pdfSaying(QStringLiteral("attached %1").arg(i))})
                        ->uid();
        local().setLReportTitle(QStringLiteral("Year 2024"));
        local().setLReportSum(true);
        save();
    }
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        ExportLibraryTest::TearDown();
    }
    QStringList uids;
};

TEST_F(ReportSheetTest, PrintsToAPdfFileAndSavesWithTheDocumentsAttached)
{
    ReportSheet sheet(opened.library, uids);
    const QString dir = testsupport::freshDir(QStringLiteral("report-sheet"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir + QStringLiteral("/printed.pdf"));
    QString error;
    ASSERT_TRUE(sheet.print(printer, &error)) << error.toStdString();
    const QString printed = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/printed.pdf"), QStringLiteral("-")}));
    EXPECT_TRUE(printed.contains(QStringLiteral("Year 2024")));
    EXPECT_TRUE(printed.contains(QStringLiteral("129.19")));

    // Attaching is stored at once and rebuilds the report.
    sheet.findChildren<QCheckBox *>().at(3)->click();
    EXPECT_TRUE(local().lReportAttach());
    ASSERT_EQ(sheet.report().attachments.size(), 30);
    bool done = false;
    bool ok = false;
    sheet.saveAs(dir + QStringLiteral("/saved.pdf"), [&](bool result, const QString &why) {
        done = true;
        ok = result;
        error = why;
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }, 30000));
    ASSERT_TRUE(ok) << error.toStdString();
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir + QStringLiteral("/saved.pdf")});
    const QString saved = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/saved.pdf"), QStringLiteral("-")}));
    EXPECT_TRUE(saved.contains(QStringLiteral("attached 29")));
}

struct SheetShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class ReportSheetShots : public ReportSheetTest, public ::testing::WithParamInterface<SheetShot>
{
};

TEST_P(ReportSheetShots, GrabsTheSheet)
{
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    ReportSheet sheet(opened.library, uids);
    sheet.show();
    QApplication::processEvents();
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/report-sheet-%1.png").arg(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(sheet.grab().toImage().save(png));
}

INSTANTIATE_TEST_SUITE_P(Shots, ReportSheetShots,
                         ::testing::Values(SheetShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           SheetShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           SheetShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           SheetShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
