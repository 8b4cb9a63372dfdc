/*
 * Draws one PDF page with MuPDF straight into a QImage, and measures pixel by pixel how far
 * another image departs from a reference. mupdfRender returns a null image when the image, the
 * context or a drawing step fails. compareColours converts both images to fixed byte layouts
 * first, so the formats its arguments come in do not matter to the loop.
 */
#include "support/mupdfreference.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstdlib>

namespace pdftest {

QImage mupdfRender(const QByteArray &pdf, int page, QSize pixels, bool antialias)
{
    QImage image(pixels, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return {};
    fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_set_error_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    fz_document *doc = nullptr;
    fz_page *p = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    bool ok = false;
    // fz_try rests on setjmp, so a local changed inside the block could hold a stale value after
    // an error jumps out. fz_var prevents that, and the drops below then see exactly what was
    // created.
    fz_var(buffer);
    fz_var(stream);
    fz_var(doc);
    fz_var(p);
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        fz_set_aa_level(ctx, antialias ? 8 : 0);
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(pdf.constData()),
                                                size_t(pdf.size()));
        stream = fz_open_buffer(ctx, buffer);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
        p = fz_load_page(ctx, doc, page);
        const fz_rect bounds = fz_bound_page(ctx, p);
        // fz_concat applies its left matrix first: the page's corner moves to the origin, then
        // each axis is scaled by itself. A 595 x 842 page at 1190 x 1684 pixels gets a factor of 2
        // both ways.
        const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                        fz_scale(float(pixels.width()) / (bounds.x1 - bounds.x0),
                                                 float(pixels.height()) / (bounds.y1 - bounds.y0)));
        // The pixmap writes into the image's own memory, so nothing is copied afterwards. The
        // stride must be bytesPerLine because QImage pads rows to four bytes: 5 RGB pixels take 15
        // bytes in a row of 16.
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), image.width(), image.height(), nullptr, 0,
                                      int(image.bytesPerLine()), image.bits());
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, p, dev, ctm, nullptr);
        // Closing flushes what the device still holds, so it comes before ok is set.
        fz_close_device(ctx, dev);
        ok = true;
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike; MuPDF's drop functions accept null, so it does not
        // matter how far the block got.
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, p);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) ok = false;
    fz_drop_context(ctx);
    return ok ? image : QImage();
}

PixelDifference compareColours(const QImage &shown, const QImage &reference, int tolerance)
{
    PixelDifference out;
    const QImage a = shown.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = reference.convertToFormat(QImage::Format_RGB888);
    // Images of different sizes cannot be paired. 256 is more than two 8-bit channels can differ
    // by, so it marks this case, and each pixel of `shown` counts as over the tolerance.
    if (a.size() != b.size()) {
        out.largest = 256;
        out.overTolerance = qint64(a.width()) * a.height();
        return out;
    }
    for (int y = 0; y < a.height(); ++y) {
        const uchar *pa = a.constScanLine(y);
        const uchar *pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts once, by its worst channel: (10, 20, 30) against (12, 20, 25) gives
            // 5, which is over a tolerance of 4 but not of 5.
            int worst = 0;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(pa[4 * x + k]) - int(pb[3 * x + k])));
            out.largest = std::max(out.largest, worst);
            out.overTolerance += worst > tolerance;
            out.notOpaque += pa[4 * x + 3] != 255;
        }
    }
    return out;
}

} // namespace pdftest
