/*
 * Turns pages into images, reduces them to a target resolution and keeps the smaller of a PNG and
 * a JPEG encoding. The page overload of optimizeImage renders and passes the picture to the image
 * overload, which downsamples if needed, encodes both ways and decodes the winner, so that the
 * returned picture matches the returned bytes. A second path starts from a page's recorded
 * original and applies the recorded rotation to the picture. Failures on the way mostly fall back
 * to the image at hand.
 */
#include "pdf/smartimageoptimizer.h"

#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfpagemeta.h"

#include "foundation/log.h"

#include <QLocale>

#include <cmath>

namespace tavrel::pdf::SmartImageOptimizer {

namespace {

// "300.0", "0.75": a decimal number that always shows a fraction.
QString decimal(double v)
{
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. A whole number such
    // as 300 gains its fraction below, while exponents, inf and nan stay as they are.
    QString s = QString::number(v, 'g', 15);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

QString describe(const SmartImageMeta &meta)
{
    return QStringLiteral("SmartImageMeta(image: %1 x %2 pt, %3 x %4 px, count: %5, mode: %6)")
        .arg(meta.image.size().width())
        .arg(meta.image.size().height())
        .arg(meta.image.bitmap().width())
        .arg(meta.image.bitmap().height())
        .arg(meta.count)
        .arg(QString::fromLatin1(smartImageMetaModeName(meta.mode)));
}

// Each return of the image overload goes through here, so its outcome is logged even when nothing
// was encoded.
SmartImageMeta finish(SmartImageMeta meta)
{
    QZ_LOG_DEBUG(QStringLiteral("Result ") + describe(meta));
    return meta;
}

QString byteCount(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

SmartImage renderImage(const SmartPDFPage &page, int dpi, SmartPDFPageError *error)
{
    QImage bitmap = page.renderImage(dpi, error);
    if (bitmap.isNull())
        return {};
    // The ground is opaque: an alpha channel would only weigh on the encoders.
    bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    const QRectF box = page.boundsForBox();
    // The box is swapped for a quarter turn to match the rendering: 612 x 792 points with rotation
    // 90 gives 792 x 612.
    const bool turned = page.rotation() % 180 != 0;
    return SmartImage(bitmap, turned ? QSizeF(box.height(), box.width()) : box.size());
}

// Gives nothing only when the page yields no bitmap; a failed encoding still returns a result,
// with mode undefined.
std::optional<SmartImageMeta> optimizeImage(const SmartPDFPage &page, const SmartPDFSqueezeMode &squeeze)
{
    SmartPDFPageError error = SmartPDFPageError::none;
    const SmartImage image = renderImage(page, int(squeeze.dpi()), &error);
    if (!image.hasRepresentation()) {
        QZ_LOG_WARNING(QStringLiteral("Error cannot render page (%1)").arg(int(error)));
        return std::nullopt;
    }
    return optimizeImage(image, &squeeze);
}

SmartImageMeta optimizeImage(const SmartImage &image, const SmartPDFSqueezeMode *squeeze)
{
    SmartImageMeta result;
    result.image = image;
    // Without a squeeze mode the image goes back as it came, with no data and count left at
    // noCount.
    if (!squeeze)
        return finish(result);
    const double dpi = image.smartDPI();
    QZ_LOG_INFO(QStringLiteral("DPI ") + decimal(dpi) + QStringLiteral(" > ") + QString::number(squeeze->dpi()));
    // Resolution is only ever lowered: with a target of 150, a 300 dpi image is resampled and a
    // 100 dpi one keeps its pixels.
    const SmartImage working = dpi > double(squeeze->dpi()) ? smartImageTransform(image, int(squeeze->dpi())) : image;
    result.image = working;
    const QSizeF size = working.size();
    // Both encodings have to succeed before either is chosen; otherwise the result holds the
    // working image without data.
    const auto png = working.smartDataForPNGRepresentation();
    if (!png)
        return finish(result);
    const auto jpg = working.smartDataForJPGRepresentation(double(squeeze->quality()) / 100.0);
    if (!jpg)
        return finish(result);
    const QByteArray *best = nullptr;
    std::int64_t bestLength = SmartImageMeta::noCount;
    SmartImageMetaMode bestMode = SmartImageMetaMode::undefined;
    for (const auto &[mode, bytes] : {std::pair{SmartImageMetaMode::png, &*png}, std::pair{SmartImageMetaMode::jpg, &*jpg}}) {
        QZ_LOG_DEBUG(QStringLiteral("Size %1 = %2").arg(QString::fromLatin1(smartImageMetaModeName(mode))).arg(bytes->size()));
        // PNG comes first and the comparison is strict, so PNG wins a tie. The starting length
        // exceeds any real size, so best is set after the first round and can be dereferenced
        // below.
        if (bytes->size() < bestLength) {
            best = bytes;
            bestLength = bytes->size();
            bestMode = mode;
        }
    }
    result.count = bestLength;
    result.mode = bestMode;
    result.data = *best;
    // Decoding the winner makes the picture show any JPEG losses. The earlier size in points is
    // put back, because fromData derives one from the resolution in the encoded bytes.
    const SmartImage decoded = SmartImage::fromData(*best);
    if (!decoded.hasRepresentation())
        return finish(result);
    result.image = SmartImage(decoded.bitmap(), size);
    return finish(result);
}

SmartImage smartImageTransform(const SmartImage &image, int dpi)
{
    // Points times dpi over 72 is the pixel count: 612 x 792 points at 150 dpi become 1275 x 1650
    // pixels.
    const double tw = image.size().width() * dpi / 72.0;
    const double th = image.size().height() * dpi / 72.0;
    // The negated tests also reject NaN sizes, and the product limits the target to 100 million
    // pixels, so 10000 x 10000 still passes. A refused image is returned unchanged, not as an
    // error.
    if (!image.hasRepresentation() || !(tw >= 1) || !(th >= 1) || tw * th > 1.0e8) {
        QZ_LOG_INFO(QStringLiteral("Error getting the image"));
        return image;
    }
    QImage source = image.bitmap();
    if (source.hasAlphaChannel())
        source = source.convertToFormat(QImage::Format_RGB32);
    const QImage scaled = source.scaled(int(tw), int(th), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        QZ_LOG_INFO(QStringLiteral("Error getting the image Plan B"));
        return image;
    }
    // Fewer pixels over the same size in points is what lowers the resolution.
    return SmartImage(scaled, image.size());
}

std::optional<SmartImage> smartOCRImage(const SmartPDFPageMeta &meta)
{
    // An original image takes precedence over an original page; when both are present, the page is
    // not rendered.
    if (meta.originalImage) {
        QZ_LOG_DEBUG(QStringLiteral("Use original image with dpi=") + decimal(meta.originalImage->smartDPI()));
        return meta.originalImage->smartImageWithRotation(meta.rotation);
    }
    if (meta.originalPage) {
        QZ_LOG_DEBUG(QStringLiteral("Use original page"));
        // Turning the rendering instead of the page leaves the page, which
        // other threads may read, untouched.
        return smartOCRImage(*meta.originalPage).smartImageWithRotation(meta.rotation);
    }
    QZ_LOG_WARNING(QStringLiteral("No matching original found"));
    return std::nullopt;
}

SmartImage smartOCRImage(const SmartPDFPage &page)
{
    const QRectF box = page.boundsForBox();
    // The longest side counts as at least 1024 points before scaling to 300 dpi: a 612 x 792 page
    // asks for a square of about 4267 pixels, a 2000 point side for about 8333.
    const double side = std::max({1024.0, box.width(), box.height()}) * 300.0 / 72.0;
    const QImage thumb = page.thumbnail72DPI(QSizeF(side, side));
    // One point per pixel, so the result reports 72 dpi whatever resolution was rendered.
    const SmartImage thumbnail(thumb, QSizeF(thumb.size()));
    const auto png = thumbnail.smartDataForPNGRepresentation();
    if (!png)
        return thumbnail;
    const SmartImage decoded = SmartImage::fromData(*png);
    // If the PNG cannot be read back, the direct rendering serves instead, with the same size.
    return decoded.hasRepresentation() ? SmartImage(decoded.bitmap(), thumbnail.size()) : thumbnail;
}

// Going from 300 to 72 dpi turns 2480 x 3508 into 595.2 x 841.92; fromDpi must not be zero.
QSizeF scaledSize(const QSizeF &size, int fromDpi, int toDpi)
{
    return size * (double(toDpi) / double(fromDpi));
}

// Only writes to the log, yet encodes the image anew for each figure, five times in all. An
// encoding that fails is shown as zero bytes.
void dumpImageInfo(const std::optional<SmartImage> &image, double quality)
{
    if (!image)
        return;
    const auto len = [](const std::optional<QByteArray> &b) { return byteCount(b ? b->size() : 0); };
    const QString q = decimal(quality);
    QZ_LOG_INFO(QStringLiteral("\n\nImage visual size=(") + decimal(image->size().width()) + QStringLiteral(", ")
                + decimal(image->size().height()) + QStringLiteral(")"));
    QZ_LOG_INFO(QStringLiteral("  NSBitmap  PNG=") + len(image->smartDataForPNGRepresentation()) + QStringLiteral(", JPG/")
                + q + QStringLiteral("=") + len(image->smartDataForJPGRepresentation(quality)));
    QZ_LOG_INFO(QStringLiteral("  CoreImage PNG=") + len(image->smartDataForPNGCoreImage()) + QStringLiteral(", JPG/") + q
                + QStringLiteral("=") + len(image->smartDataForJPGCoreImage(quality)));
    QZ_LOG_INFO(QStringLiteral("  CGImage   JPG/") + q + QStringLiteral("=") + len(image->smartDataForJPGImageIO(quality)));
    if (image->hasRepresentation()) {
        const QImage &b = image->bitmap();
        const double dpi = image->size().width() > 0 ? std::round(b.width() * 72.0 / image->size().width()) : 72.0;
        QZ_LOG_INFO(QStringLiteral("  Representation visual size=(") + decimal(image->size().width()) + QStringLiteral(", ")
                    + decimal(image->size().height()) + QStringLiteral("), pixels=(") + QString::number(b.width())
                    + QStringLiteral(", ") + QString::number(b.height()) + QStringLiteral("); dpi=") + decimal(dpi));
    }
    QZ_LOG_INFO(QStringLiteral("\n\n"));
}

} // namespace tavrel::pdf::SmartImageOptimizer
