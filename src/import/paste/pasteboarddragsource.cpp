/*
 * Turns dragged rows of the document list into drag data and runs the drag to its end. startDrag
 * builds the data first, one item per row through PasteboardHelper's writer, and stops with 0 when
 * there is nothing to carry. Only after that are the plain copies queued and the drag started.
 * Nothing is kept between calls: the list, the rows and the library come in each time.
 */
#include "import/paste/pasteboarddragsource.h"

#include "library/librarysession.h"

#include "foundation/log.h"

#include <QDrag>

#include <algorithm>

namespace tavrel::import {

namespace {

// The result follows list order and holds no repeats: with five listed documents, rows {3, 1, 3,
// 9} give those at 1 and 3.
PasteboardDragSource::Documents documentsAt(const PasteboardDragSource::Documents &listed, QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    PasteboardDragSource::Documents out;
    for (int row : std::as_const(rows))
        if (row >= 0 && row < int(listed.size()))
            out.push_back(listed[size_t(row)]);
    return out;
}

} // namespace

std::optional<PasteboardItem>
PasteboardDragSource::writerForRow(const Documents &listed, int row, const QList<int> &selectedRows,
                                   const QRect &rowRect, const tavrel::library::SessionLink &library)
{
    if (row < 0 || row >= int(listed.size()))
        return std::nullopt;
    if (rowRect.isEmpty() || rowRect.width() <= 0 || rowRect.height() <= 0)
        return std::nullopt;
    Documents all;
    // With rows 2, 4 and 7 selected, only row 2 passes the whole set; for 4 and 7 the set stays
    // empty, which tells writer to leave the texts out. contains() having succeeded, min_element
    // has an element to point at.
    if (selectedRows.contains(row)) {
        if (row == *std::min_element(selectedRows.begin(), selectedRows.end()))
            all = documentsAt(listed, selectedRows);
    } else {
        all = {listed[size_t(row)]};
    }
    return PasteboardHelper::shared().writer(*listed[size_t(row)], all, library);
}

std::unique_ptr<PasteboardMimeData>
PasteboardDragSource::mimeDataForRows(const Documents &listed, const QList<int> &draggedRows,
                                      const QList<int> &selectedRows,
                                      const tavrel::library::SessionLink &library)
{
    QList<int> rows = draggedRows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<PasteboardItem> items;
    for (int row : std::as_const(rows)) {
        // The list draws every row it drags; only the number matters here.
        if (auto item = writerForRow(listed, row, selectedRows, QRect(0, 0, 1, 1), library))
            items.push_back(std::move(*item));
    }
    const std::shared_ptr<tavrel::library::LibrarySession> target = library.session();
    if (items.empty() || !target)
        return nullptr;
    // The own formats are read from the first item: the one with the texts.
    const auto withTexts = std::find_if(items.begin(), items.end(), [](const PasteboardItem &i) { return i.r3.has_value(); });
    // The texts can sit further back: dragging rows 4 and 7 with 2 and 4 selected gives none to 4
    // and its own to 7. The rotation brings that item to the front and keeps the others in order.
    if (withTexts != items.end() && withTexts != items.begin())
        std::rotate(items.begin(), withTexts, withTexts + 1);
    return std::make_unique<PasteboardMimeData>(std::move(items), target);
}

void PasteboardDragSource::dragWillBegin(const Documents &listed, const QList<int> &draggedRows,
                                         const tavrel::library::SessionLink &library)
{
    const Documents documents = documentsAt(listed, draggedRows);
    PasteboardHelper::shared().preparePromisedFiles(documents, library);
    QZ_LOG_DEBUG(QStringLiteral("Drag started with ") + QString::number(documents.size()) + QStringLiteral(" items"));
}

void PasteboardDragSource::dragEnded(int operation)
{
    QZ_LOG_DEBUG(QStringLiteral("Drag ended with operation: ") + QString::number(operation));
}

int PasteboardDragSource::startDrag(QObject *source, const Documents &listed, const QList<int> &draggedRows,
                                    const QList<int> &selectedRows,
                                    const tavrel::library::SessionLink &library)
{
    auto data = mimeDataForRows(listed, draggedRows, selectedRows, library);
    if (!data || !source)
        return 0;
    // Must come before exec, which does not return until the drag is over; this call only queues
    // work.
    dragWillBegin(listed, draggedRows, library);
    auto *drag = new QDrag(source);
    drag->setMimeData(data.release());
    // Copy is the only action offered, so a drop target cannot ask for the documents to be moved
    // out of the library.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    dragEnded(int(action));
    return int(action);
}

} // namespace tavrel::import
