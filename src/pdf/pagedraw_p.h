#pragma once

// Internal: drawing and text extraction of one page of a MuPDF document.

#include "pdf/doccore_p.h"
#include "pdf/pagetext.h"

#include <QImage>

namespace tavrel::pdf::detail {

// Draws page `index` onto `target` (Format_RGB888, already sized), the
// rotated media box stretched over the whole image, on white.
bool drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QImage &target,
              bool antialias);

// The page's text with geometry, in PDF user space.
bool extractPageText(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, PageText &out);

} // namespace tavrel::pdf::detail
