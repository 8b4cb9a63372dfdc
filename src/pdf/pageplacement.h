#pragma once

#include "pdf/pdferror.h"

#include <QRectF>

namespace tavrel::pdf {

class SmartPDFDocument;
class SmartPDFPage;

// Draws `source`, a page of another document, beneath the content of page
// `index` of `target` as the page itself, not a picture of it: its content
// and its annotations' appearances become a form of `target`, with their
// fonts and images copied as they are stored, so its text stays text and the
// file grows by little more than the page's own objects. Objects that pages
// of one source share are copied once. The page is turned by its own
// rotation, clipped to its media box, centred in `frame` and shrunk to fit
// it, never enlarged. `frame` is in points from the top left of the target
// page. Fails on a page of `target` itself or an index out of range; a
// failed placement leaves the target page drawing as it did.
bool placePageBeneath(SmartPDFDocument &target, int index, const SmartPDFPage &source, const QRectF &frame,
                      PdfError *error = nullptr);

} // namespace tavrel::pdf
