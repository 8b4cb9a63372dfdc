#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/testsupport.h"
#include "support/mupdfreference.h"
#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tavrel::pdf;

namespace {

QByteArray dataFile(const char *relative)
{
    QFile file(testsupport::dataPath(QString::fromLatin1(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Source
{
    const char *name;
    QByteArray bytes;
};

std::vector<Source> sources()
{
    return {{"text invoice", dataFile("invoices/doc-03.pdf")},
            {"invoice with embedded fonts", dataFile("invoices/doc-01.pdf")},
            {"pattern fills", pdftest::patternFillsPdf()},
            {"pattern fills in Type 3 glyphs", pdftest::type3PatternGlyphsPdf()}};
}

} // namespace

// Every format a caller may ask for shows the page as MuPDF's own tools draw
// it, opaque: a page with tiling patterns through text over coloured ground
// included, which MuPDF's pixmaps with alpha draw with holes down to the
// ground below. Without anti-aliasing an edge on a pixel's centre falls to
// either side by the last bit of the page's matrix, so there the yardstick
// is our own drawing without alpha, the way MuPDF's tools draw.
TEST(PageRenderFidelity, EveryFormatShowsThePageAsMuPDFDrawsIt)
{
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB888, QImage::Format_Grayscale8};
    for (const Source &source : sources()) {
        ASSERT_FALSE(source.bytes.isEmpty()) << source.name;
        const auto doc = SmartPDFDocument::fromData(source.bytes);
        ASSERT_TRUE(doc) << source.name;
        const auto page = doc->smartPage(0);
        const QSize size = (page->boundsForBox().size() * (100.0 / 72)).toSize();
        for (const bool antialias : {true, false}) {
            RenderOptions plain{antialias};
            plain.format = QImage::Format_RGB888;
            const QImage reference = antialias ? pdftest::mupdfRender(source.bytes, 0, size)
                                               : page->renderBitmap(size.width(), size.height(), nullptr, plain);
            ASSERT_FALSE(reference.isNull()) << source.name;
            for (const QImage::Format format : formats) {
                SCOPED_TRACE(testing::Message() << source.name << ", format " << format << ", antialias " << antialias);
                RenderOptions options{antialias};
                options.format = format;
                SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
                const QImage image = page->renderBitmap(size.width(), size.height(), &error, options);
                ASSERT_EQ(error, SmartPDFPageError::none);
                ASSERT_EQ(image.format(), format);
                // Grey is held against MuPDF's colours turned grey the same way.
                const QImage yardstick = format == QImage::Format_Grayscale8
                                             ? reference.convertToFormat(QImage::Format_Grayscale8)
                                             : reference;
                const pdftest::PixelDifference d = pdftest::compareColours(image, yardstick, 2);
                EXPECT_EQ(d.overTolerance, 0) << "largest difference " << d.largest;
                EXPECT_EQ(d.notOpaque, 0);
            }
        }
    }
}

// A page drawn onto a white canvas the caller hands in is the same drawing
// as onto a bitmap of the layer's own; a canvas that does not fit (another
// size or format) is left unused, and one the caller still holds is never
// drawn on, so the caller's copy stays white.
TEST(PageRenderFidelity, AWhiteCanvasGivesTheSameDrawingAndASharedOneStaysWhite)
{
    const QByteArray bytes = dataFile("invoices/doc-01.pdf");
    ASSERT_FALSE(bytes.isEmpty());
    const auto doc = SmartPDFDocument::fromData(bytes);
    ASSERT_TRUE(doc);
    const auto page = doc->smartPage(0);
    const QSize size = (page->boundsForBox().size() * (100.0 / 72)).toSize();
    RenderOptions plain{true};
    plain.format = QImage::Format_RGB32;
    const QImage reference = page->renderBitmap(size.width(), size.height(), nullptr, plain);
    ASSERT_FALSE(reference.isNull());
    const auto white = [](QSize s, QImage::Format format) {
        QImage canvas(s, format);
        canvas.fill(Qt::white);
        return canvas;
    };
    struct Row
    {
        const char *name;
        QImage canvas;
        bool keptByCaller;
    };
    Row rows[] = {{"fitting", white(size, QImage::Format_RGB32), false},
                  {"held by the caller too", white(size, QImage::Format_RGB32), true},
                  {"a pixel narrower", white(size - QSize(1, 0), QImage::Format_RGB32), false},
                  {"another format", white(size, QImage::Format_ARGB32_Premultiplied), false}};
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        RenderOptions options = plain;
        // Else the options hold the only reference.
        options.whiteCanvas = row.keptByCaller ? row.canvas : std::move(row.canvas);
        SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
        const QImage drawn = page->renderBitmap(size.width(), size.height(), &error, std::move(options));
        ASSERT_EQ(error, SmartPDFPageError::none);
        ASSERT_EQ(drawn.format(), QImage::Format_RGB32);
        EXPECT_EQ(drawn, reference);
        if (row.keptByCaller) {
            EXPECT_EQ(row.canvas, white(size, QImage::Format_RGB32)) << "the caller's canvas was drawn on";
        }
    }
}
