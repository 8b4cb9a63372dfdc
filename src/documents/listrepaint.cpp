/*
 * Filters a saved change set down to the uids of documents with a change in one of six drawn
 * fields; a field newly drawn in a row must join that set.
 */
#include "documents/listrepaint.h"

#include "foundation/librarychanges.h"

namespace tavrel::documents {

ListRepaint ListRepaint::of(const tavrel::foundation::LibraryChanges &changes)
{
    static const tavrel::foundation::RecordKeys drawn{"DocumentSchema.paymentDate", "DocumentSchema.currencyCode",
                                                      "DocumentSchema.confirmed",   "DocumentSchema.star",
                                                      "DocumentSchema.statusCode",  "DocumentSchema.amount"};
    return ListRepaint{changes.uidsChanging(drawn)};
}

} // namespace tavrel::documents
