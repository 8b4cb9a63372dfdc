/*
 * Hands a fixed list of document and contact field keys to the change set and returns its answer
 * as the flag to redraw the page.
 */
#include "detail/pdfrepaint.h"

#include "foundation/librarychanges.h"

namespace tavrel::detail {

PdfRepaint PdfRepaint::of(const tavrel::foundation::LibraryChanges &changes)
{
    static const tavrel::foundation::RecordKeys marked{
        "DocumentSchema.date", "DocumentSchema.gross",   "DocumentSchema.tax", "DocumentSchema.iban",
        "DocumentSchema.title", "DocumentSchema.content", "ContactSchema.vatId"};
    return PdfRepaint{changes.changes(marked)};
}

} // namespace tavrel::detail
