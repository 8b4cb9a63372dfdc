#include "export/ui/columnsconfigview.h"

#include "export/columnsconfigviewmodel.h"

#include <QDropEvent>

namespace tavrel::exports::ui {

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
}

ColumnsConfigView::ColumnsConfigView(ColumnsConfigViewModel &model, QWidget *parent) : QListWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("columnsConfigView"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(true);
    connect(&m_model, &ColumnsConfigViewModel::columnsChanged, this, &ColumnsConfigView::reload);
    connect(this, &QListWidget::itemChanged, this, &ColumnsConfigView::itemEdited);
    reload();
}

void ColumnsConfigView::reload()
{
    m_loading = true;
    const int current = currentRow();
    clear();
    for (const ColumnConfig &column : m_model.columns()) {
        auto *item = new QListWidgetItem(column.title, this);
        item->setData(kIdRole, column.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable
                       | Qt::ItemIsDragEnabled);
        item->setCheckState(column.hidden ? Qt::Unchecked : Qt::Checked);
    }
    setCurrentRow(current);
    m_loading = false;
}

void ColumnsConfigView::itemEdited(QListWidgetItem *item)
{
    if (m_loading)
        return;
    const int row = this->row(item);
    const QString id = item->data(kIdRole).toString();
    const bool hidden = item->checkState() != Qt::Checked;
    if (row >= 0 && row < m_model.columns().size() && m_model.columns()[row].hidden != hidden) {
        m_model.setHidden(row, hidden);
        return;
    }
    if (item->text().trimmed().isEmpty()) {
        // An empty title is not committed; the row shows the old one again.
        reload();
        return;
    }
    m_model.updateTitle(id, item->text());
}

void ColumnsConfigView::dropEvent(QDropEvent *event)
{
    const int from = currentRow();
    QListWidget::dropEvent(event);
    const int to = currentRow();
    // The list moved its item; the model follows and reports the new order.
    m_model.move(from, to);
}

} // namespace tavrel::exports::ui
