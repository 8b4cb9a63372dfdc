#include "exportfixture.h"

#include "export/exportrun.h"
#include "export/kvexport.h"
#include "settings/defaulttemplates.h"

#include "library/kvtavrellibrary.h"
#include "model/records/settingsschema.h"
#include "support/pdffixtures.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrel::exports;

namespace {

// The formatted form draws with the painter, which needs the GUI
// application object this test program makes.
class FormattedPdfTest : public exporttest::ExportLibraryTest
{
protected:
    QString folder() { return testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    ExportJob job(const ExportOptions &options, const QString &destination)
    {
        return gatherExportJob(KVExport(opened.library), docs, destination, options);
    }
};

TEST_F(FormattedPdfTest, FormattedPdfFramesEveryPageWithTheStampsOfItsDocument)
{
    tavrel::model::SettingsSchema *settings = library().settingsShare();
    settings->setSTemplatePDFTopLeft(tavrel::settings::qzDefaultTemplatePDFTopLeft());
    settings->setSTemplatePDFBottomRight(tavrel::settings::qzDefaultTemplatePDFBottomRight());
    save();
    add({.title = QStringLiteral("One"), .reference = QStringLiteral("REF-ONE"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("1234.50"),
         .pdf = exporttest::pdfSaying(QStringLiteral("page of one"))});
    add({.title = QStringLiteral("Two"), .reference = QStringLiteral("REF-TWO"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("2.00"),
         .pdf = pdftest::makePdf({pdftest::textPage("two a"), pdftest::textPage("two b")})});
    ExportOptions options;
    options.pdf = options.pdfFormatted = options.pdfCombined = options.pdfDuplex = true;
    const QString dir = folder();
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Books")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QString pdf = dir + QStringLiteral("/Books.pdf");
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {pdf})).contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))))
        << "one page, its empty back, then two";
    const auto pageText = [&](int page) {
        return QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                                               QString::number(page), pdf, QStringLiteral("-")}));
    };
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("REF-ONE")) && pageText(1).contains(QStringLiteral("1,234.50"))) << pageText(1).toStdString();
    EXPECT_TRUE(pageText(2).trimmed().isEmpty()) << "the duplex back carries no stamps";
    EXPECT_TRUE(pageText(3).contains(QStringLiteral("REF-TWO")));
    EXPECT_TRUE(pageText(4).contains(QStringLiteral("REF-TWO")));
    if (exporttest::haveProgram(QStringLiteral("pdftoppm")))
        exporttest::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     pdf, QCoreApplication::applicationDirPath() + QStringLiteral("/export-formatted-page-1")});
}

} // namespace
