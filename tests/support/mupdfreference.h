#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A page drawn by MuPDF's API alone, the way its own tools draw it: an RGB
// pixmap without alpha, cleared to white, the page fitted to the pixel size
// exactly. The yardstick our drawing is held against.
namespace pdftest {

QImage mupdfRender(const QByteArray &pdf, int page, QSize pixels, bool antialias = true);

struct PixelDifference
{
    int largest = 0;      // the largest difference of one colour channel
    qint64 overTolerance = 0; // pixels with a channel further off than the tolerance
    qint64 notOpaque = 0; // pixels of `shown` whose alpha is not 255
};
// Compares the colours of `shown` (any format) with `reference`; both must
// have one size.
PixelDifference compareColours(const QImage &shown, const QImage &reference, int tolerance);

} // namespace pdftest
