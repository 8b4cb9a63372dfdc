#pragma once

// Internal: the smoothing of images a page drawing shrinks.
//
// MuPDF's draw device shrinks an image through its filtered scaler, about a
// quarter of the time of drawing a scanned page at screen resolution. The
// smoothing is had far cheaper by averaging the source area each device
// pixel covers, or for a grey JPEG (the common scan) by decoding it at a
// smaller scale, done here before the draw device sees the image, which
// then paints it pixel for pixel.

extern "C" {
#include <mupdf/fitz.h>
}

namespace tavrel::pdf::detail {

// `src` (8 bits a component, any number of components; premultiplied alpha
// averages as any other) shrunk or stretched to `w` x `h`: every pixel the
// mean of the source area it covers. A new pixmap of the same colourspace.
// Throws as MuPDF does.
fz_pixmap *areaAveraged(fz_context *ctx, const fz_pixmap *src, int w, int h);

// Makes the draw device `dev`, drawing onto a page of `bounds`, shrink the
// images it fills that way; what it does not take (images tilted other
// than by quarter turns or sheared, mostly clipped away, translucent, in
// spot colours, stencil masks) the device draws as before.
void smoothShrunkImages(fz_device *dev, fz_irect bounds);

} // namespace tavrel::pdf::detail
