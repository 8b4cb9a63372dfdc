/*
 * Exports documents as formatted PDFs, where each page is set into a frame with stamps around it,
 * and reads the result back with command-line PDF tools. Tests fill the fixture with add(),
 * describe the export in ExportOptions, and job() gathers both into an ExportJob that
 * ExportRun::runNow carries out before it returns, without a dialog or an event loop. One test
 * checks page order and stamps across two documents; the parameterised one checks where a page of
 * a given shape lands inside the frame and how much the file grows.
 */
#include "exportfixture.h"

#include "export/exportrun.h"
#include "export/kvexport.h"
#include "settings/defaulttemplates.h"

#include "library/kvtavrellibrary.h"
#include "model/records/settingsschema.h"
#include "support/pdffixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrel::exports;

namespace {

// The formatted form draws with the painter, which needs the GUI
// application object this test program makes.
class FormattedPdfTest : public exporttest::ExportLibraryTest
{
protected:
    // In a parameterised test the name includes the row's name after a slash, so each row asks for
    // a folder of its own.
    QString folder() { return testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    // The documents come from the base fixture's docs, so every add() has to happen before this
    // call; one added later would not be in the job.
    ExportJob job(const ExportOptions &options, const QString &destination)
    {
        return gatherExportJob(KVExport(opened.library), docs, destination, options);
    }
};

TEST_F(FormattedPdfTest, FormattedPdfFramesEveryPageWithTheStampsOfItsDocument)
{
    tavrel::model::SettingsSchema *settings = library().settingsShare();
    // Stamps are drawn from templates in the library's settings. Two corners are set here; the
    // reference and the amount looked for below reach the page through them.
    settings->setSTemplatePDFTopLeft(tavrel::settings::qzDefaultTemplatePDFTopLeft());
    settings->setSTemplatePDFBottomRight(tavrel::settings::qzDefaultTemplatePDFBottomRight());
    save();
    add({.title = QStringLiteral("One"), .reference = QStringLiteral("REF-ONE"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("1234.50"),
         .pdf = exporttest::pdfSaying(QStringLiteral("page of one"))});
    // Two pages in one document, to show that the stamps are repeated on every page and not just
    // on the first.
    add({.title = QStringLiteral("Two"), .reference = QStringLiteral("REF-TWO"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("2.00"),
         .pdf = pdftest::makePdf({pdftest::textPage("two a"), pdftest::textPage("two b")})});
    ExportOptions options;
    // Combined puts all documents into one file; duplex makes each document start on a front side,
    // which adds an empty back after an odd number of pages.
    options.pdf = options.pdfFormatted = options.pdfCombined = options.pdfDuplex = true;
    const QString dir = folder();
    // runNow takes a flag that could stop it from elsewhere; it stays false here, so the run goes
    // to its end.
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Books")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QString pdf = dir + QStringLiteral("/Books.pdf");
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    // Document one has 1 page and gets 1 empty back, document two has 2 pages and needs none: 1 +
    // 1 + 2 = 4. The \b in the pattern keeps a count such as 40 from matching.
    EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {pdf})).contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))))
        << "one page, its empty back, then two";
    // First and last page are set to the same number to get the text of that page alone; "-" sends
    // it to standard output instead of a file.
    const auto pageText = [&](int page) {
        return QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                                               QString::number(page), pdf, QStringLiteral("-")}));
    };
    // The gross amount was given as "1234.50" and is expected on the page with its thousands
    // separator.
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("REF-ONE")) && pageText(1).contains(QStringLiteral("1,234.50"))) << pageText(1).toStdString();
    EXPECT_TRUE(pageText(2).trimmed().isEmpty()) << "the duplex back carries no stamps";
    EXPECT_TRUE(pageText(3).contains(QStringLiteral("REF-TWO")));
    EXPECT_TRUE(pageText(4).contains(QStringLiteral("REF-TWO")));
    // A picture for the eye, made only where the tool is installed and not checked. With
    // -singlefile the name gets no page number, just its ".png".
    if (exporttest::haveProgram(QStringLiteral("pdftoppm")))
        exporttest::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     pdf, QCoreApplication::applicationDirPath() + QStringLiteral("/export-formatted-page-1")});
}

// One document of one page shape, exported in the formatted form: the page
// is placed as it is, so its own words are found by position, and the file
// grows by little more than the frame and stamps.
struct PlacedPage
{
    const char *name;
    // In PDF space, given as left, lower edge, width and height. Because y grows upwards there,
    // QRectF's bottom(), which is y + height, is the upper edge of the page.
    QRectF mediaBox;
    int rotate;
    QPointF text;        // where the page's word starts, in its own space
    bool turned;         // shown turned by its rotation
    // Not read when turned is set, so the rotated row leaves it at 0.
    double scale;        // what the page is shrunk by to fit the frame
    // Has a default so that rows of a single page can leave it out.
    int pages = 1;
};

// Makes gtest print the row's name in its messages instead of the bytes of the struct.
void PrintTo(const PlacedPage &c, std::ostream *os)
{
    *os << c.name;
}

class FormattedPageTest : public FormattedPdfTest, public ::testing::WithParamInterface<PlacedPage>
{
};

TEST_P(FormattedPageTest, PlacesThePageAsItIsInsideTheFrame)
{
    // Every check of position depends on these tools, so the test is skipped without them.
    // GTEST_SKIP returns from the test body, so nothing below runs.
    for (const char *tool : {"pdftotext", "qpdf"})
        if (!exporttest::haveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    const PlacedPage &c = GetParam();
    std::vector<pdftest::PageSpec> pages;
    for (int i = 0; i < c.pages; ++i) {
        // The text is a single word without a space, because pdftotext reports one box per word
        // and the pattern below looks for exactly this one.
        pdftest::PageSpec page = pdftest::textPage("Placedword", c.text.x(), c.text.y(), 12);
        page.mediaBox = c.mediaBox;
        page.rotate = c.rotate;
        pages.push_back(page);
    }
    const QByteArray source = pdftest::makePdf(pages);
    add({.title = QStringLiteral("Shape"), .reference = QStringLiteral("REF-SHAPE"), .pdf = source});
    tavrel::model::SettingsSchema *settings = library().settingsShare();
    settings->setSTemplatePDFTopLeft(tavrel::settings::qzDefaultTemplatePDFTopLeft());
    save();
    ExportOptions options;
    options.pdf = options.pdfFormatted = options.pdfCombined = true;
    const QString dir = folder();
    std::atomic<bool> cancel{false};
    const ExportResult result = ExportRun::runNow(job(options, dir + QStringLiteral("/Shapes")), cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QString pdf = dir + QStringLiteral("/Shapes.pdf");
    exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});

    // With -bbox the tool writes each word with its box, in points from the top left of the page.
    // Only page 1 is read, also in the row with many pages.
    const QString boxes = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                                                           QStringLiteral("1"), QStringLiteral("-l"),
                                                                                           QStringLiteral("1"), pdf, QStringLiteral("-")}));
    const QRegularExpressionMatch word = QRegularExpression(QStringLiteral(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Placedword<")).match(boxes);
    ASSERT_TRUE(word.hasMatch()) << "the page's own text is text: " << boxes.toStdString();
    EXPECT_TRUE(boxes.contains(QStringLiteral(">REF-SHAPE<"))) << "the stamps as before";
    const QRectF box(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                     QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()));
    // A4 paper, the frame 2 cm from the left, 1 cm from the right and
    // 1.5 cm from top and bottom, in points from the top left.
    const QRectF frame(56.7, 42.525, 595 - 85.05, 842 - 85.05);
    EXPECT_TRUE(frame.contains(box)) << "inside the frame";
    // A word written level is wider than it is high; after a quarter turn it is higher than wide.
    EXPECT_EQ(box.height() > box.width(), c.turned) << "turned as the page's rotation says";
    if (!c.turned) {
        // Centred, shrunk by the scale: the word starts where its place on
        // the page falls.
        const QSizeF shown = c.mediaBox.size() * c.scale;
        // For the A4 row the shown width is 509.95, so the page starts at 311.675 - 254.975 =
        // 56.7, and the word, 100 points in at a scale of about 0.857, at about 142.4. Subtracting
        // the box's left edge matters where the page does not begin at 0: for the box starting at
        // 100, a word at 150 counts as 50 points in.
        const double left = frame.center().x() - shown.width() / 2 + (c.text.x() - c.mediaBox.left()) * c.scale;
        // The page's y grows upwards and the reported one downwards, so the distance is taken from
        // the upper edge. For the box from 200 to 600, a word at 500 lies 100 below the top: 421 -
        // 200 + 100 = 321.
        const double baseline = frame.center().y() - shown.height() / 2 + (c.mediaBox.bottom() - c.text.y()) * c.scale;
        EXPECT_NEAR(box.left(), left, 1.5);
        // The tool gives the box of the word, not its baseline, so the baseline is only required
        // to fall between top and bottom, with one point to spare.
        EXPECT_TRUE(box.top() < baseline && baseline < box.bottom() + 1) << box.top() << " " << baseline << " " << box.bottom();
    }
    // Each page adds its frame and stamps, not a picture of itself.
    EXPECT_LT(QFileInfo(pdf).size(), source.size() + 10000 + c.pages * 1000) << QFileInfo(pdf).size();
    if (exporttest::haveProgram(QStringLiteral("pdftoppm")))
        exporttest::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     pdf, QCoreApplication::applicationDirPath() + QStringLiteral("/export-formatted-") + QString::fromLatin1(c.name)});
}

// The scale is the smaller of the two ratios of frame to page, and at most 1. A4 gives 509.95 /
// 595 = 0.857 across and 756.95 / 842 = 0.899 down, so the width decides. The page of 200 by 100
// would fit more than twice over and still stays at 1.0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FormattedPageTest,
    ::testing::Values(PlacedPage{"a4_shrunk_to_the_frame", QRectF(0, 0, 595, 842), 0, QPointF(100, 700), false, (595 - 85.05) / 595},
                      PlacedPage{"landscape_not_turned", QRectF(0, 0, 842, 595), 0, QPointF(100, 500), false, (595 - 85.05) / 842},
                      PlacedPage{"small_never_enlarged", QRectF(0, 0, 200, 100), 0, QPointF(20, 50), false, 1.0},
                      PlacedPage{"media_box_away_from_the_origin", QRectF(100, 200, 300, 400), 0, QPointF(150, 500), false, 1.0},
                      PlacedPage{"turned_by_its_rotation", QRectF(0, 0, 595, 842), 90, QPointF(100, 700), true, 0},
                      PlacedPage{"many_pages_of_one_font", QRectF(0, 0, 595, 842), 0, QPointF(100, 700), false, (595 - 85.05) / 595, 40}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
