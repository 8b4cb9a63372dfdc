#pragma once

namespace tavrel::foundation {
struct LibraryChanges;
}

namespace tavrel::detail {

// What a saved change set asks of the PDF pane: the found values it marks on
// the page are read from the document's values and its contact's.
struct PdfRepaint
{
    // A marked value changed: the page is drawn again.
    bool redraw = false;

    static PdfRepaint of(const tavrel::foundation::LibraryChanges &changes);
};

} // namespace tavrel::detail
