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
SmartPDFPageError drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                           QImage &target, const RenderOptions &options, bool white = false);

// The page's text with geometry, in PDF user space, within the default
// limits of drawing.
bool extractPageText(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, PageText &out);

} // namespace tavrel::pdf::detail
