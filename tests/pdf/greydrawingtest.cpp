#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/testsupport.h"
#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <cstring>
#include <vector>

using namespace tavrel::pdf;

namespace {

// The grey page as recognition read it before it was made in place: the
// whole colour drawing, turned grey by QImage beside it.
QImage wholeDrawingTurnedGrey(const SmartPDFPage &page, int dpi)
{
    const QImage colour = page.renderImage(dpi);
    return colour.isNull() ? colour : colour.convertToFormat(QImage::Format_Grayscale8);
}

// Rows (from the top) where the two grey drawings differ, at most a few.
std::vector<int> rowsApart(const QImage &a, const QImage &b)
{
    std::vector<int> rows;
    for (int y = 0; y < a.height() && rows.size() < 5; ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width())) != 0)
            rows.push_back(y);
    return rows;
}

void expectSamePixels(const SmartPDFPage &page, int dpi)
{
    const QImage whole = wholeDrawingTurnedGrey(page, dpi);
    ASSERT_FALSE(whole.isNull());
    SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
    const QImage grey = page.renderGreyImage(dpi, &error);
    ASSERT_EQ(error, SmartPDFPageError::none);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(grey.size(), whole.size());
    EXPECT_EQ(grey.dotsPerMeterX(), whole.dotsPerMeterX());
    EXPECT_EQ(grey.dotsPerMeterY(), whole.dotsPerMeterY());
    const std::vector<int> apart = rowsApart(grey, whole);
    EXPECT_TRUE(apart.empty()) << "first rows apart: " << testing::PrintToString(apart);
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

// A picture of fine detail: stripes, a gradient and blocks, so that a row
// or column sampled from another source pixel shows.
QImage picture(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x / 3) + (y / 2)) % 2 == 0;
            line[3 * x] = uchar(stripe ? 0 : (x * 255) / width);
            line[3 * x + 1] = uchar((y * 255) / height);
            line[3 * x + 2] = uchar(stripe ? 255 : ((x ^ y) & 0xFF));
        }
    }
    return image.convertToFormat(format);
}

// One image drawn through `matrix` on a page of `width` x `height` points.
QByteArray imagePage(double width, double height, const QByteArray &matrix, const QImage &image, bool asJpeg,
                     const QByteArray &more = {}, const QByteArray &resources = {})
{
    const bool grey = image.format() == QImage::Format_Grayscale8;
    QByteArray samples;
    for (int y = 0; y < image.height(); ++y)
        samples.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * (grey ? 1 : 3));
    const QByteArray content = "q " + matrix + " cm /Im Do Q" + more;
    return pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height)
            + "] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> " + resources + " >> >>",
        pdftest::stream("", content),
        pdftest::stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height "
                            + QByteArray::number(image.height()) + " /ColorSpace "
                            + (grey ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8"
                            + (asJpeg ? " /Filter /DCTDecode" : ""),
                        asJpeg ? jpegOf(image) : samples),
    });
}

} // namespace

// The grey page made in place of the colour drawing is the grey of that
// drawing, pixel for pixel, whatever the page draws: scans enlarged
// (MuPDF's own scaling) and shrunk (the smoothing of shrunk images), turned,
// tilted, slanted paths, text, and pages that blend (drawn with alpha, and
// drawn again without it for their holes).
TEST(GreyDrawing, IsTheWholeDrawingTurnedGrey)
{
    const QImage greyScan = picture(620, 877, QImage::Format_Grayscale8);
    const QImage colourScan = picture(620, 877, QImage::Format_RGB888);
    const QImage fineScan = picture(1800, 2540, QImage::Format_Grayscale8);
    const QByteArray slanted = " 0.2 0.3 0.7 rg 20 30 m 280 400 l 60 410 l f 1 0 0 RG 3 w 10 10 m 290 390 l S";
    struct Case
    {
        const char *name;
        QByteArray pdf;
        int dpi;
    };
    const Case cases[] = {
        {"a grey scan enlarged", imagePage(300, 420, "300 0 0 420 0 0", greyScan, false), 300},
        {"a grey JPEG scan enlarged", imagePage(300, 420, "300 0 0 420 0 0", greyScan, true), 300},
        {"a colour JPEG scan enlarged", imagePage(300, 420, "300 0 0 420 0 0", colourScan, true), 300},
        {"a scan placed at an odd place and size", imagePage(300, 420, "251.3 0 0 377.7 17.45 13.2", greyScan, true), 300},
        {"a scan turned a quarter", imagePage(300, 420, "0 420 -300 0 300 0", colourScan, false), 300},
        {"a scan tilted", imagePage(300, 420, "280 20 -20 400 25 5", greyScan, false), 300},
        {"a grey scan shrunk", imagePage(300, 420, "300 0 0 420 0 0", fineScan, false), 300},
        {"a grey JPEG scan shrunk", imagePage(300, 420, "300 0 0 420 0 0", fineScan, true), 300},
        {"a colour scan shrunk", imagePage(300, 420, "300 0 0 420 0 0", picture(1800, 2540, QImage::Format_RGB888), false),
         300},
        {"a scan under slanted paths", imagePage(300, 420, "300 0 0 420 0 0", greyScan, false, slanted), 300},
        {"a scan under a translucent mark",
         imagePage(300, 420, "300 0 0 420 0 0", colourScan, true, " /GS0 gs 0.9 0.1 0.1 rg 40 40 200 300 re f",
                   "/ExtGState << /GS0 << /ca 0.5 >> >>"),
         300},
        {"slanted paths at another resolution", imagePage(300, 420, "300 0 0 420 0 0", greyScan, false, slanted), 217},
        {"text", pdftest::makePdf({pdftest::textPage("Rechnung 2024-117 Gesamtbetrag 364,32 EUR", 60, 500, 19)}),
         300},
        {"pattern fills drawn again without alpha", pdftest::patternFillsPdf(), 300},
        {"Type 3 glyphs with patterns", pdftest::type3PatternGlyphsPdf(), 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = SmartPDFDocument::fromData(c.pdf);
        ASSERT_TRUE(doc);
        expectSamePixels(*doc->smartPage(0), c.dpi);
    }
}

// Every page of every PDF under `folder` (damaged ones and pages the drawing
// refuses aside); how many pages were compared.
static int expectSamePixelsUnder(const QString &folder)
{
    QDirIterator files(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const auto doc = SmartPDFDocument::fromData(file.readAll());
        if (!doc)
            continue;
        for (int i = 0; i < doc->pageCount(); ++i) {
            SCOPED_TRACE(testing::Message() << path.toStdString() << ", page " << i + 1);
            const auto page = doc->smartPage(i);
            if (wholeDrawingTurnedGrey(*page, 300).isNull())
                continue;
            expectSamePixels(*page, 300);
            ++pages;
        }
    }
    return pages;
}

// At the resolution the import recognises pages at: the test data's PDFs,
// and the sample corpus's scanned and printed invoices.
TEST(GreyDrawing, OfEveryTestPdfIsTheWholeDrawingTurnedGrey)
{
    EXPECT_GT(expectSamePixelsUnder(testsupport::dataPath(QString())), 0) << "the test data's PDFs were not found";
}

TEST(GreyDrawing, OfEveryCorpusPdfIsTheWholeDrawingTurnedGrey)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("invoices/truth.json"));
    EXPECT_GT(expectSamePixelsUnder(testsupport::fixturePath(QStringLiteral("invoices"))), 0);
}
