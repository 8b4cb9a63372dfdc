#pragma once

#include <QStringList>

namespace tavrel::foundation {
struct LibraryChanges;
}

namespace tavrel::documents {

// What a saved change set asks of the rows of a document list. Which
// documents a list holds follows the sidebar's nodes: the list reads them
// again whenever the tree is built again (sidebar/treerepaint.h).
struct ListRepaint
{
    // The documents a value of whose row changed: the rows are drawn again.
    QStringList changedRows;

    static ListRepaint of(const tavrel::foundation::LibraryChanges &changes);
};

} // namespace tavrel::documents
