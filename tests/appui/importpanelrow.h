// The row of a name in the folder the import panel lists.
#pragma once

#include "import/ui/importpanel.h"

#include <QAbstractItemView>
#include <QListView>
#include <QModelIndex>

namespace appuitest {

// Invalid until the panel has read the folder.
inline QModelIndex listedRow(const tavrel::import::ui::ImportPanel &panel, const QString &name)
{
    QAbstractItemView *view = panel.listView();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        if (const QModelIndex index = view->model()->index(row, 0, root); index.data().toString() == name)
            return index;
    return {};
}

} // namespace appuitest
