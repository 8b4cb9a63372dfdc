/*
 * Converts between bitmaps, encoded bytes and a logical size in points. Decoded bytes pass through
 * fromBitmap, which derives the size from the bitmap's resolution. Rotating and resizing build new
 * values and leave the receiver unchanged, and resizing touches only the logical size, never the
 * pixels. The lossy encoders first flatten transparency onto white.
 */
#include "pdf/smartimage.h"

#include "pdf/jpeg2000_p.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tavrel::pdf {

namespace {

std::optional<QByteArray> encode(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default, which the PNG encoding uses.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

// JPEG has no alpha channel, so transparent pixels are blended with white here; an image without
// alpha passes through unpainted.
QImage onWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// Maps 0..1 onto Qt's 0..100 scale: 0.75 gives 75, and 1.7 is clamped to 100.
int qtQuality(double quality)
{
    return int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
}

// Warns only and leaves the value as it is. The negated comparison also catches NaN, for which
// every ordering test is false.
void checkQuality(double quality)
{
    if (!(quality > 0) || quality > 1)
        QZ_LOG_WARNING(QStringLiteral("Only values between >0 and <=1 allowed, received ") + QString::number(quality));
}

} // namespace

SmartImage SmartImage::fromBitmap(const QImage &bitmap)
{
    if (bitmap.isNull())
        return {};
    // Dots per metre times 0.0254 is dots per inch: 11811 gives about 300, so 2480 pixels span
    // about 595.2 points. An axis without a resolution counts as 72 dpi, one point per pixel.
    const double dpiX = bitmap.dotsPerMeterX() > 0 ? bitmap.dotsPerMeterX() * 0.0254 : 72.0;
    const double dpiY = bitmap.dotsPerMeterY() > 0 ? bitmap.dotsPerMeterY() * 0.0254 : 72.0;
    return SmartImage(bitmap, QSizeF(bitmap.width() * 72.0 / dpiX, bitmap.height() * 72.0 / dpiY));
}

SmartImage SmartImage::fromData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Outside images may declare any size: refuse what a page never needs.
    reader.setAllocationLimit(512);
    QImage image;
    if (!reader.read(&image))
        return {};
    return fromBitmap(image);
}

QImage SmartImage::bitmapWithResolution() const
{
    QImage out = m_bitmap;
    if (!out.isNull() && m_size.width() > 0 && m_size.height() > 0) {
        // The reverse of fromBitmap: 2480 pixels over 595.2 points are 300 dpi, stored as 11811
        // dots per metre.
        out.setDotsPerMeterX(int(std::lround(out.width() * 72.0 / m_size.width() / 0.0254)));
        out.setDotsPerMeterY(int(std::lround(out.height() * 72.0 / m_size.height() / 0.0254)));
    }
    return out;
}

double SmartImage::smartDPI() const
{
    if (m_bitmap.isNull() || !(m_size.width() > 0))
        return 72.0;
    return std::round(m_bitmap.width() * 72.0 / m_size.width());
}

std::optional<QByteArray> SmartImage::smartDataForPNGRepresentation() const
{
    return encode(m_bitmap, "png", -1);
}

std::optional<QByteArray> SmartImage::smartDataForJPGRepresentation(double quality) const
{
    checkQuality(quality);
    return encode(onWhite(m_bitmap), "jpeg", qtQuality(quality));
}

std::optional<QByteArray> SmartImage::smartDataForJPG2000(double quality) const
{
    checkQuality(quality);
    return detail::encodeJpeg2000(onWhite(m_bitmap), quality);
}

std::optional<QByteArray> SmartImage::smartDataForJPGCoreImage(double quality) const
{
    return encode(onWhite(m_bitmap), "jpeg", qtQuality(quality));
}

std::optional<QByteArray> SmartImage::smartDataForJPGImageIO(double quality) const
{
    return encode(onWhite(m_bitmap), "jpeg", qtQuality(quality));
}

SmartImage SmartImage::smartImageWithRotation(int degrees) const
{
    // Whole turns drop out and the division truncates towards zero: 450 gives 1, -90 gives -1, and
    // 45 gives 0, which returns the image unturned.
    const int level = (degrees % 360) / 90;
    QZ_LOG_DEBUG(QStringLiteral("level %1").arg(level));
    if (level == 0)
        return *this;
    int turn = 0;
    const char *name = "";
    int orientation = 0;
    switch (level) {
    case 1:
    case -3:
        turn = 90, name = "right", orientation = 6;
        break;
    case 2:
    case -2:
        turn = 180, name = "down", orientation = 3;
        break;
    // Levels 3 and -1 meet here, as 270 degrees clockwise equals 90 counterclockwise.
    default:
        turn = 270, name = "left", orientation = 8;
        break;
    }
    QZ_LOG_DEBUG(QString::fromLatin1(name));
    QZ_LOG_DEBUG(QStringLiteral("orientation %1").arg(orientation));
    if (m_bitmap.isNull())
        return *this;
    const QImage turned = m_bitmap.transformed(QTransform().rotate(turn));
    if (turned.isNull())
        return *this;
    // The turned bitmap keeps the receiver's resolution on each axis.
    const QSizeF size = turn == 180 ? m_size : QSizeF(m_size.height(), m_size.width());
    return SmartImage(turned, size);
}

SmartImage SmartImage::imageToSize(const QSizeF &size) const
{
    if (m_bitmap.isNull()) {
        QZ_LOG_WARNING(QStringLiteral("No representation found"));
        return *this;
    }
    return SmartImage(m_bitmap, size);
}

SmartImage SmartImage::imageFittingMillimeters(double width, double height) const
{
    double boxW = width * 72 / 25.4;
    double boxH = height * 72 / 25.4;
    // The box is taken as portrait, so its sides swap for a landscape or square image: 210 x 297
    // mm becomes about 842 x 595 points.
    if (!(m_size.height() > m_size.width()))
        std::swap(boxW, boxH);
    if (!(m_size.width() > 0) || !(m_size.height() > 0))
        return *this;
    const double scale = std::min(boxW / m_size.width(), boxH / m_size.height());
    // The scale is judged in whole percent: 0.996 rounds to 100 and leaves the image alone, as
    // does anything larger, while 0.99 shrinks it.
    if (std::round(scale * 100) >= 100)
        return *this;
    return imageToSize(m_size * scale);
}

const char *smartImageMetaModeName(SmartImageMetaMode mode)
{
    switch (mode) {
    case SmartImageMetaMode::undefined:
        return "undefined";
    case SmartImageMetaMode::png:
        return "png";
    case SmartImageMetaMode::jpg:
        return "jpg";
    case SmartImageMetaMode::jpg2000:
        return "jpg2000";
    case SmartImageMetaMode::tiff:
        return "tiff";
    }
    return "undefined";
}

} // namespace tavrel::pdf
