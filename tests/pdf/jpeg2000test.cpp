#include "pdf/smartimage.h"

#include "logcapture.h"

#include <openjpeg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace pdf;

namespace {

struct Source
{
    const QByteArray *bytes;
    qint64 pos = 0;
};

OPJ_SIZE_T readFn(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    const qint64 left = s->bytes->size() - s->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = std::min<qint64>(left, qint64(count));
    std::memcpy(buffer, s->bytes->constData() + s->pos, size_t(n));
    s->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipFn(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    s->pos += count;
    return count;
}

OPJ_BOOL seekFn(OPJ_OFF_T to, void *user)
{
    static_cast<Source *>(user)->pos = to;
    return OPJ_TRUE;
}

// Decodes a JP2 file with OpenJPEG itself into an 8-bit grey or RGB image.
QImage decodeJp2(const QByteArray &bytes)
{
    Source src{&bytes};
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream, readFn);
    opj_stream_set_skip_function(stream, skipFn);
    opj_stream_set_seek_function(stream, seekFn);
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_setup_decoder(codec, &params);
    opj_image_t *image = nullptr;
    QImage out;
    if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
        const int w = int(image->comps[0].w), h = int(image->comps[0].h);
        const int n = int(image->numcomps);
        out = QImage(w, h, n == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < std::min(n, 3); ++c)
                    out.scanLine(y)[x * (n == 1 ? 1 : 3) + c] = uchar(image->comps[c].data[y * w + x]);
    }
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return out;
}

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
        EXPECT_TRUE(jp2->startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)));
        const QImage back = decodeJp2(*jp2);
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
    EXPECT_LT(good->size(), 256 * 256 * 3 / 2);
}

TEST(SmartImage, Jpeg2000QualityWarningAndWhiteGround)
{
    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const SmartImage image(clear, QSizeF(16, 16));
    for (double q : {0.0, -0.5, 1.5}) {
        pdftest::LogCapture log;
        EXPECT_TRUE(image.smartDataForJPG2000(q)) << q;
        EXPECT_TRUE(log.contains(QStringLiteral("Only values between >0 and <=1 allowed, received "))) << q;
    }
    pdftest::LogCapture log;
    const auto jp2 = image.smartDataForJPG2000(1);
    ASSERT_TRUE(jp2);
    EXPECT_FALSE(log.contains(QStringLiteral("Only values")));
    EXPECT_EQ(decodeJp2(*jp2).pixelColor(8, 8), QColor(Qt::white));
    EXPECT_FALSE(SmartImage().smartDataForJPG2000(0.5));
}
