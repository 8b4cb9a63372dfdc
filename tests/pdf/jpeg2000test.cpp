/*
 * Encodes synthetic pictures to JPEG 2000 through SmartImage, decodes them with OpenJPEG and
 * measures how far the pixels moved. The decoder is independent of SmartImage, so a mistake in
 * writing cannot be hidden by the same mistake in reading.
 */
#include "pdf/smartimage.h"

#include "jp2decode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrel::pdf;

namespace {

// Peak signal-to-noise ratio in decibels over the three channels; a mean squared error of about
// 6.5 gives 40. Identical pictures would divide by zero, so they count as 99. Both images must be
// of one size, as b is read at a's rows and columns.
double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(x.constScanLine(row)[i]) - double(y.constScanLine(row)[i]);
            sum += d * d;
        }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Smooth gradients in red and green, fine detail in blue: pixel (60, 45) of 120 x 90 becomes (127,
// 127, 119).
QImage photoLike(QImage::Format format, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 255) / w, (y * 255) / h, ((x ^ y) * 7) & 0xFF));
    return img.convertToFormat(format);
}

} // namespace

TEST(SmartImage, Jpeg2000RoundTripsWithinItsQuality)
{
    struct Case
    {
        const char *name;
        QImage bitmap;
        double quality;
        // One sample off by one level in 120 x 90 RGB gives about 93, so 99 does demand equal
        // pixels.
        double minPsnr; // 99: lossless
        int components;
    };
    const Case cases[] = {
        {"rgb lossless", photoLike(QImage::Format_RGB32, 120, 90), 1.0, 99, 3},
        {"grey lossless", photoLike(QImage::Format_Grayscale8, 120, 90), 1.0, 99, 1},
        {"rgb good", photoLike(QImage::Format_RGB32, 120, 90), 0.9, 40, 3},
        {"rgb poor", photoLike(QImage::Format_RGB32, 120, 90), 0.1, 25, 3},
        {"tiny", photoLike(QImage::Format_RGB32, 3, 2), 0.8, 30, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto jp2 = SmartImage(c.bitmap, QSizeF(c.bitmap.size())).smartDataForJPG2000(c.quality);
        ASSERT_TRUE(jp2);
        // The JP2 signature box. The length is given because the first byte is zero and would end
        // a C string.
        EXPECT_TRUE(jp2->startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)));
        const QImage back = pdftest::decodeJp2(*jp2);
        ASSERT_EQ(back.size(), c.bitmap.size());
        EXPECT_EQ(back.format() == QImage::Format_Grayscale8 ? 1 : 3, c.components);
        EXPECT_GE(psnr(back, c.bitmap), c.minPsnr);
    }
    // Lower quality, fewer bytes; lossy well below the raw pixels.
    const SmartImage photo(photoLike(QImage::Format_RGB32, 256, 256), QSizeF(256, 256));
    const auto good = photo.smartDataForJPG2000(0.9);
    const auto poor = photo.smartDataForJPG2000(0.1);
    ASSERT_TRUE(good && poor);
    EXPECT_LT(poor->size(), good->size());
    // At most half the raw size: under 98304 of 196608 bytes.
    EXPECT_LT(good->size(), 256 * 256 * 3 / 2);
    EXPECT_FALSE(SmartImage().smartDataForJPG2000(0.5));
}
