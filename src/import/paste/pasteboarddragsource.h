#pragma once

#include "import/paste/pasteboardhelper.h"

#include <QList>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::import {

// What the document list calls when rows are dragged out of it: onto the
// file manager or another application (the PDF files, as file URLs) or into
// another library (the own format). The list hands its displayed documents
// in display order and the row numbers; the library is the list's, absent
// when its controller is gone. Main thread.
class PasteboardDragSource
{
public:
    using Documents = std::vector<tavrel::model::DocumentSchema *>;

    // The item of one dragged row: nothing for a row outside the list or one
    // without area on screen. The first selected row carries the texts of the
    // whole selection, other selected rows none, an unselected row its own.
    static std::optional<PasteboardItem> writerForRow(const Documents &listed, int row, const QList<int> &selectedRows,
                                                      const QRect &rowRect,
                                                      const tavrel::library::SessionLink &library);
    // The drag data of the dragged rows (ascending, rows outside the list
    // skipped): the items above in row order. Null when no row gives one.
    static std::unique_ptr<PasteboardMimeData>
    mimeDataForRows(const Documents &listed, const QList<int> &draggedRows, const QList<int> &selectedRows,
                    const tavrel::library::SessionLink &library);
    // The drag begins: the plain copies are prepared when there is a library.
    static void dragWillBegin(const Documents &listed, const QList<int> &draggedRows,
                              const tavrel::library::SessionLink &library);
    static void dragEnded(int operation);
    // Runs the drag from source with the rows' data; the drop action taken.
    static int startDrag(QObject *source, const Documents &listed, const QList<int> &draggedRows,
                         const QList<int> &selectedRows,
                         const tavrel::library::SessionLink &library);
};

} // namespace tavrel::import
