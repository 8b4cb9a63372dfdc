#pragma once

// Internal: drawing and text extraction of one page of a MuPDF document.

#include "pdf/doccore_p.h"
#include "pdf/pagetext.h"
#include "pdf/smartpdfpage.h"

#include <QImage>

namespace tavrel::pdf::detail {

// Whether drawPage() draws into an image of this format itself; any other
// format is drawn as Format_RGB888 and converted.
bool drawsInto(QImage::Format format);

// Draws page `index` onto `target` (already sized, of a format drawsInto()
// accepts), the rotated media box stretched over the whole image, opaque on
// white, within the options' limits. none when drawn; cannotGetPageAndContext when MuPDF
// fails; contentTooLarge, drawingTooSlow or drawingCancelled when a limit
// or a cancel stopped it (the image is then of no use).
// `white`: the target is opaque white already, and is drawn on as it is.
// `mayStoreImages`, when given, is set unless the page is known to draw no
// image, whose decoded pixels the drawing would leave in the shared store.
SmartPDFPageError drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                           QImage &target, const RenderOptions &options, bool white = false,
                           bool *mayStoreImages = nullptr);

// Page `index` drawn as drawPage() draws it into an image of
// `options.format`, turned grey into `grey` (Format_Grayscale8 of `size`)
// as QImage turns that drawing grey, pixel for pixel; the colour drawing is
// turned grey where it lies, so the two are never held side by side. Same
// errors as drawPage(), and cannotCreateBitmap without memory for it.
SmartPDFPageError drawPageGrey(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QSize size,
                               const RenderOptions &options, QImage &grey);

// The page's text with geometry, in PDF user space, within the default
// limits of drawing.
bool extractPageText(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, PageText &out);

} // namespace tavrel::pdf::detail
