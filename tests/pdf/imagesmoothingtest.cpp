#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/mupdfreference.h"
#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdlib>

using namespace tavrel::pdf;

namespace {

constexpr int kImageWidth = 320;
constexpr int kImageHeight = 240;

// Four blocks of their own shade or colour, so a mirrored, turned or
// shifted image shows; the top left one is of one-pixel stripes, black and
// white, which a drawing that samples instead of smoothing shows as either.
QByteArray samples(int components)
{
    const unsigned char shades[4][3] = {{0, 0, 0}, {200, 40, 40}, {30, 230, 230}, {250, 250, 250}};
    QByteArray data;
    data.reserve(kImageWidth * kImageHeight * components);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            const int block = (y >= kImageHeight / 2 ? 2 : 0) + (x >= kImageWidth / 2 ? 1 : 0);
            for (int c = 0; c < components; ++c) {
                unsigned char v = shades[block][components == 1 ? 1 : c];
                if (block == 0)
                    v = (x % 2) ? 255 : 0;
                data.append(char(v));
            }
        }
    return data;
}

// The samples as a baseline JPEG of one or three components.
QByteArray jpeg(int components)
{
    const QByteArray raw = samples(components);
    const QImage image(reinterpret_cast<const uchar *>(raw.constData()), kImageWidth, kImageHeight,
                       kImageWidth * components, components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return out;
}

struct Placement
{
    const char *name;
    const char *matrix; // the image's matrix on a page of 200 x 150
    int rotate;
};

// The image drawn smaller than it is, so the drawing shrinks it.
QByteArray imagePage(const Placement &placement, int components, const QByteArray &extra, bool asJpeg)
{
    const QByteArray space = components == 1 ? "/DeviceGray" : "/DeviceRGB";
    const QByteArray content = "q " + QByteArray(placement.matrix) + " cm /Im Do Q";
    return pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Rotate " + QByteArray::number(placement.rotate)
            + " /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
        pdftest::stream("", content),
        pdftest::stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(kImageWidth) + " /Height "
                            + QByteArray::number(kImageHeight) + " /ColorSpace " + space + " /BitsPerComponent 8"
                            + extra + (asJpeg ? " /Filter /DCTDecode" : ""),
                        asJpeg ? jpeg(components) : samples(components)),
    });
}

} // namespace

// Without anti-aliasing (what recognition, the squeeze and printing draw) an
// image drawn smaller than it is lands where MuPDF's own drawing puts it,
// the right way round, in its colours, and smoothed: the stripes become
// grey, not black or white.
TEST(ShrunkImages, LandAsMuPDFDrawsThemAndSmoothed)
{
    const Placement placements[] = {
        {"upright", "120 0 0 80 30 40", 0},
        {"mirrored", "-120 0 0 80 150 40", 0},
        {"upside down", "120 0 0 -80 30 120", 0},
        {"a quarter turn in the content", "0 80 -120 0 150 30", 0},
        {"on a page turned a quarter", "120 0 0 80 30 40", 90},
        {"on a page turned half", "120 0 0 80 30 40", 180},
        {"at an odd place and size", "101.3 0 0 67.7 17.45 33.2", 0},
        // 160 x 120 pixels, half the image, on whole pixels.
        {"at half its size", "115.2 0 0 86.4 36 36", 0},
        {"at half its size, upside down", "115.2 0 0 -86.4 36 122.4", 0},
    };
    struct Kind
    {
        const char *name;
        int components;
        QByteArray extra;
        bool jpeg = false;
    };
    const Kind kinds[] = {
        {"grey", 1, ""},
        {"colour", 3, ""},
        {"grey with a colour key", 1, " /Mask [245 255]"},
        {"grey JPEG", 1, "", true},
        {"colour JPEG", 3, "", true},
        {"grey JPEG, inverted", 1, " /Decode [1 0]", true},
    };
    for (const Kind &kind : kinds)
        for (const Placement &placement : placements) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << placement.name);
            const QByteArray pdf = imagePage(placement, kind.components, kind.extra, kind.jpeg);
            const auto doc = SmartPDFDocument::fromData(pdf);
            ASSERT_TRUE(doc);
            const auto page = doc->smartPage(0);
            const QSize size = (page->boundsForBox().size() * (100.0 / 72)).toSize();
            RenderOptions options{false};
            options.format = QImage::Format_RGB888;
            SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
            const QImage image = page->renderBitmap(size.width(), size.height(), &error, options);
            ASSERT_EQ(error, SmartPDFPageError::none);
            const QImage reference = pdftest::mupdfRender(pdf, 0, size, false);
            ASSERT_FALSE(reference.isNull());
            // The stripes' block is found where MuPDF drew it: its own
            // smoothing shows it as a grey between the other blocks' shades.
            const QImage greyReference = reference.convertToFormat(QImage::Format_Grayscale8);
            const auto stripes = [&](int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int v = qGray(greyReference.pixel(x + dx, y + dy));
                        if (v < 100 || v > 156)
                            return false;
                    }
                return true;
            };
            int striped = 0;
            int sampled = 0;
            int apart = 0;
            for (int y = 1; y + 1 < image.height(); ++y)
                for (int x = 1; x + 1 < image.width(); ++x) {
                    const QRgb ours = image.pixel(x, y);
                    if (stripes(x, y)) {
                        // Smoothed, whichever way: grey, neither black nor
                        // white. (A JPEG decoded at a smaller scale beats
                        // against stripes this fine, so the grey varies.)
                        ++striped;
                        if (qGray(ours) < 64 || qGray(ours) > 192)
                            ++sampled;
                        continue;
                    }
                    // Elsewhere the filters part by a few levels at the
                    // blocks' edges; a shift by a pixel differs fully along
                    // an edge, a mirror or a wrong colour over whole blocks.
                    const QRgb theirs = reference.pixel(x, y);
                    const int largest = std::max({std::abs(qRed(ours) - qRed(theirs)), std::abs(qGreen(ours) - qGreen(theirs)),
                                                  std::abs(qBlue(ours) - qBlue(theirs))});
                    if (largest > 40)
                        ++apart;
                }
            EXPECT_LT(apart, 40);
            EXPECT_GT(striped, 500);
            EXPECT_EQ(sampled, 0);
        }
}
