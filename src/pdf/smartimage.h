#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <limits>
#include <optional>

namespace tavrel::pdf {

// An image as the page code handles it: a logical size in points (1/72 inch)
// and at most one bitmap drawn over that size. The resolution is what the two
// make together, so a page made from the image keeps its size in points
// whatever its pixel count.
class SmartImage
{
public:
    SmartImage() = default;
    SmartImage(QImage bitmap, QSizeF size) : m_bitmap(std::move(bitmap)), m_size(size) {}
    // The bitmap at its own resolution (dots per metre; Qt's 96 dpi default
    // for a bitmap that names none).
    static SmartImage fromBitmap(const QImage &bitmap);
    // Decodes PNG, JPEG or any format Qt reads; empty when the bytes are none.
    static SmartImage fromData(const QByteArray &data);

    bool isNull() const { return m_bitmap.isNull() && m_size.isEmpty(); }
    bool hasRepresentation() const { return !m_bitmap.isNull(); }
    const QImage &bitmap() const { return m_bitmap; }
    QSizeF size() const { return m_size; }
    // The bitmap with its dots per metre set to the resolution.
    QImage bitmapWithResolution() const;

    // Pixel width x 72 / logical width, rounded half away from zero; 72
    // without a bitmap.
    double smartDPI() const;

    std::optional<QByteArray> smartDataForPNGRepresentation() const;
    // Quality 0..1; outside (0, 1] logs a warning and encodes all the same.
    // Transparent areas come out white.
    std::optional<QByteArray> smartDataForJPGRepresentation(double quality) const;
    // A JP2 file, with the same quality warning and white background as
    // JPEG; quality 1 is lossless.
    std::optional<QByteArray> smartDataForJPG2000(double quality) const;
    // The other encoders of the diagnostic dump share the encoders above.
    std::optional<QByteArray> smartDataForPNGCoreImage() const { return smartDataForPNGRepresentation(); }
    std::optional<QByteArray> smartDataForJPGCoreImage(double quality) const;
    std::optional<QByteArray> smartDataForJPGImageIO(double quality) const;

    // Turned clockwise by quarter turns (90 right, 180 down, 270 or -90
    // left); the receiver itself for no whole quarter turn.
    SmartImage smartImageWithRotation(int degrees) const;

    // The same pixels over another logical size.
    SmartImage imageToSize(const QSizeF &size) const;
    // Shrunk (never enlarged) to fit a portrait or landscape box in mm.
    SmartImage imageFittingMillimeters(double width, double height) const;

private:
    QImage m_bitmap;
    QSizeF m_size;
};

enum class SmartImageMetaMode { undefined, png, jpg, jpg2000, tiff };

const char *smartImageMetaModeName(SmartImageMetaMode mode);

// The result of an image optimisation.
struct SmartImageMeta
{
    static constexpr std::int64_t noCount = std::numeric_limits<std::int64_t>::max();
    SmartImage image;
    QByteArray data; // the winning encoding, for embedding it as it is
    std::int64_t count = noCount;
    SmartImageMetaMode mode = SmartImageMetaMode::undefined;
};

} // namespace tavrel::pdf
