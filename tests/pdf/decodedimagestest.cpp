// MuPDF keeps the decoded pixels of a drawn image in the store all
// documents share. Once the document is let go nothing can use them again:
// they must go with it, or every scanned page drawn (each import's
// recognition draws one) stays in memory until the store is full.

#include "pdf/mupdfcontext_p.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/testsupport.h"
#include "support/pdffixtures.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrel::pdf;

namespace {

// The bytes the shared store holds now, as MuPDF reports them.
qint64 storeBytes()
{
    fz_context *ctx = detail::threadContext();
    fz_buffer *buffer = fz_new_buffer(ctx, 4096);
    fz_output *out = fz_new_output_with_buffer(ctx, buffer);
    fz_debug_store(ctx, out);
    fz_close_output(ctx, out);
    fz_drop_output(ctx, out);
    unsigned char *data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    const QByteArray report(reinterpret_cast<const char *>(data), qsizetype(length));
    fz_drop_buffer(ctx, buffer);
    const auto m = QRegularExpression(QStringLiteral("max=\\d+, size=(\\d+)")).match(QString::fromLatin1(report));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// A page filled by one grey image of width x height, Flate-compressed.
QByteArray flateImagePage(int width, int height, bool throughForm = false)
{
    QByteArray pixels(qsizetype(width) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[qsizetype(y) * width + x] = char((x * 7 + y * 13) & 0xff);
    const QByteArray zlib = qCompress(pixels).mid(4); // without Qt's length prefix
    std::vector<QByteArray> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Through a form, the image is named by the form's resources only.
    objects.push_back(throughForm ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                                    "/Fm0 6 0 R >> >> /Contents 4 0 R >>"
                                  : "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                                    "/Im0 5 0 R >> >> /Contents 4 0 R >>");
    objects.push_back(pdftest::stream({}, throughForm ? "/Fm0 Do" : "q 595 0 0 842 0 0 cm /Im0 Do Q"));
    objects.push_back(pdftest::stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
                                          + QByteArray::number(height)
                                          + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                      zlib));
    if (throughForm)
        objects.push_back(pdftest::stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << "
                                          "/Im0 5 0 R >> >>",
                                          "q 595 0 0 842 0 0 cm /Im0 Do Q"));
    return pdftest::makePdfFromObjects(objects);
}

QByteArray dataFile(const char *relative)
{
    QFile file(testsupport::dataPath(QString::fromLatin1(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct DrawnImageRow
{
    const char *name;
    QByteArray (*pdf)();
    int page;
    int dpi;
};

class DecodedImages : public testing::TestWithParam<DrawnImageRow>
{
};

} // namespace

TEST_P(DecodedImages, GoWithTheirDocument)
{
    const QByteArray pdf = GetParam().pdf();
    ASSERT_FALSE(pdf.isEmpty());
    const qint64 before = storeBytes();
    ASSERT_GE(before, 0);
    {
        const std::shared_ptr<SmartPDFDocument> doc = SmartPDFDocument::fromData(pdf);
        ASSERT_TRUE(doc);
        const std::shared_ptr<SmartPDFPage> page = doc->smartPage(GetParam().page);
        ASSERT_TRUE(page);
        ASSERT_FALSE(page->renderImage(GetParam().dpi).isNull());
        // The drawing went through the store: what follows is not vacuous.
        ASSERT_GT(storeBytes() - before, 256 << 10);
    }
    // What stays may be the store's own bookkeeping, never the pixels.
    EXPECT_LT(storeBytes() - before, 64 << 10);
}

// A page drawn grey is drawn for recognition, once: its decoded pixels
// leave the store with the drawing, while the document still lives (through
// the reading of the page and the writing of its text layer), and the page
// draws again all the same.
TEST_P(DecodedImages, OfAGreyDrawingGoWithTheDrawing)
{
    const QByteArray pdf = GetParam().pdf();
    ASSERT_FALSE(pdf.isEmpty());
    const qint64 before = storeBytes();
    ASSERT_GE(before, 0);
    const std::shared_ptr<SmartPDFDocument> doc = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(doc);
    const std::shared_ptr<SmartPDFPage> page = doc->smartPage(GetParam().page);
    ASSERT_TRUE(page);
    const QImage grey = page->renderGreyImage(GetParam().dpi);
    ASSERT_FALSE(grey.isNull());
    EXPECT_LT(storeBytes() - before, 64 << 10);
    EXPECT_EQ(page->renderGreyImage(GetParam().dpi), grey);
}

// A document about to go (the view's, as the next one is drawn) lets go of
// its decoded pixels first, so that the next drawing reuses that memory; it
// stays whole, and draws the same again.
TEST_P(DecodedImages, LeaveTheStoreWhenTheDocumentDropsWhatIsStored)
{
    const qint64 before = storeBytes();
    const auto doc = SmartPDFDocument::fromData(GetParam().pdf());
    const auto page = doc ? doc->smartPage(GetParam().page) : nullptr;
    ASSERT_TRUE(before >= 0 && page);
    const QImage drawn = page->renderImage(GetParam().dpi);
    ASSERT_FALSE(drawn.isNull());
    ASSERT_GT(storeBytes() - before, 256 << 10) << "drawn through the store";
    doc->dropStoredContent();
    EXPECT_LT(storeBytes() - before, 64 << 10);
    EXPECT_EQ(page->renderImage(GetParam().dpi), drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, DecodedImages,
    testing::Values(DrawnImageRow{"ScannedJpegPage", [] { return dataFile("invoices/doc-03.pdf"); }, 0, 300},
                    DrawnImageRow{"TextAndScannedPage", [] { return dataFile("invoices/mixed-text-scan.pdf"); }, 1, 150},
                    DrawnImageRow{"FlateImageEnlarged", [] { return flateImagePage(1200, 1700); }, 0, 300},
                    DrawnImageRow{"FlateImageShrunk", [] { return flateImagePage(2400, 3400); }, 0, 72},
                    DrawnImageRow{"FlateImageInsideAForm", [] { return flateImagePage(1200, 1700, true); }, 0, 300}),
    [](const testing::TestParamInfo<DrawnImageRow> &info) { return std::string(info.param.name); });
