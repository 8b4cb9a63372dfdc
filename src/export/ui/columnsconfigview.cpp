/*
 * Shows the model's columns as a list to tick, rename and drag, and hands each change to the
 * model, which holds the order, titles and hidden flags. A drop does not move items here: it asks
 * the model to reorder, and the model's change signal rebuilds the rows. Two flags keep this
 * circle from feeding itself, one muting item changes while the rows are filled, the other
 * skipping the rebuild while an edit is being stored.
 */
#include "export/ui/columnsconfigview.h"

#include "export/columnsconfigviewmodel.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <algorithm>

namespace tavrel::exports::ui {

namespace {
// Keeps the column's id beside its title, so that a renamed row can still be matched to its
// column.
constexpr int kIdRole = Qt::UserRole + 1;

// Names the view a drag came from: rows dragged from another list, or from
// another program, never reorder this one.
QString viewToken(const ColumnsConfigView *view)
{
    return QStringLiteral("%1:%2").arg(QCoreApplication::applicationPid()).arg(quintptr(view));
}
} // namespace

ColumnsConfigView::ColumnsConfigView(ColumnsConfigViewModel &model, QWidget *parent) : QListWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("columnsConfigView"));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(true);
    connect(&m_model, &ColumnsConfigViewModel::columnsChanged, this, &ColumnsConfigView::reload);
    connect(this, &QListWidget::itemChanged, this, &ColumnsConfigView::itemEdited);
    reload();
}

QString ColumnsConfigView::rowsMimeType()
{
    return QStringLiteral("application/x-tavrel-column-rows");
}

void ColumnsConfigView::reload()
{
    // A rebuild now would delete the item whose change is still being handled. The edited row
    // already shows what the user entered.
    if (m_editing)
        return;
    // Filling in an item's data, flags and check state emits itemChanged too, which would
    // otherwise be stored as the user's edits.
    m_loading = true;
    const int current = currentRow();
    clear();
    for (const ColumnConfig &column : m_model.columns()) {
        auto *item = new QListWidgetItem(column.title, this);
        item->setData(kIdRole, column.id);
        // Without the drop flag a row is no target itself, so the indicator points between rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable
                       | Qt::ItemIsDragEnabled);
        item->setCheckState(column.hidden ? Qt::Unchecked : Qt::Checked);
    }
    // Restored by position, not by column; after a move dropEvent corrects it.
    setCurrentRow(current);
    m_loading = false;
}

// The signal does not say what changed, so the check box is compared with the model. Unticking a
// shown column gives hidden true against a stored false and goes to setHidden; when both agree,
// the edit is taken as one of the title.
void ColumnsConfigView::itemEdited(QListWidgetItem *item)
{
    if (m_loading)
        return;
    const int row = this->row(item);
    const QString id = item->data(kIdRole).toString();
    const bool hidden = item->checkState() != Qt::Checked;
    m_editing = true;
    if (row >= 0 && row < m_model.columns().size() && m_model.columns()[row].hidden != hidden)
        m_model.setHidden(row, hidden);
    else
        m_model.updateTitle(id, item->text()); // a cleared title is stored as the empty one
    m_editing = false;
}

QStringList ColumnsConfigView::mimeTypes() const
{
    return {rowsMimeType()};
}

// Carries row numbers, which mean something in this view alone, hence the token that goes with
// them.
QMimeData *ColumnsConfigView::mimeData(const QList<QListWidgetItem *> &items) const
{
    QJsonArray rows;
    for (const QListWidgetItem *item : items)
        rows.append(row(item));
    auto *data = new QMimeData;
    data->setData(rowsMimeType(),
                  QJsonDocument(QJsonObject{{QStringLiteral("view"), viewToken(this)}, {QStringLiteral("rows"), rows}})
                      .toJson(QJsonDocument::Compact));
    return data;
}

Qt::DropActions ColumnsConfigView::supportedDropActions() const
{
    return Qt::MoveAction;
}

void ColumnsConfigView::startDrag(Qt::DropActions)
{
    const QList<QListWidgetItem *> items = selectedItems();
    if (items.isEmpty())
        return;
    // The drop moves the rows in the model; whatever the drag reports
    // afterwards, the list takes nothing away itself.
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// The rows of a drag that began in this view, or nothing. One bad entry rejects the whole drag,
// and the range is checked against the model as it is now, since the columns may have changed
// after the drag began.
std::optional<QList<int>> ColumnsConfigView::draggedRows(const QMimeData *data) const
{
    if (!data || !data->hasFormat(rowsMimeType()))
        return std::nullopt;
    const QJsonObject payload = QJsonDocument::fromJson(data->data(rowsMimeType())).object();
    if (payload.value(QStringLiteral("view")).toString() != viewToken(this))
        return std::nullopt;
    QList<int> rows;
    for (const QJsonValue &value : payload.value(QStringLiteral("rows")).toArray()) {
        // An entry that is no number becomes -1 and fails the same range check.
        const int row = value.toInt(-1);
        if (row < 0 || row >= m_model.columns().size())
            return std::nullopt;
        rows << row;
    }
    if (rows.isEmpty())
        return std::nullopt;
    return rows;
}

// Above a row's middle the rows land before it, below it after it, and
// below the last row at the end.
int ColumnsConfigView::dropRow(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return count();
    // With unscrolled rows 20 high, y 25 lies in row 1 above its middle at 29 and gives 1, while y
    // 35 gives 2.
    return visualRect(index).center().y() < position.y() ? index.row() + 1 : index.row();
}

void ColumnsConfigView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!draggedRows(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ColumnsConfigView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!draggedRows(event->mimeData())) {
        event->ignore();
        return;
    }
    // The base draws the drop indicator and scrolls near the edges.
    QListWidget::dragMoveEvent(event);
    // Set after the base, which may have ignored the event or picked another action.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ColumnsConfigView::dropEvent(QDropEvent *event)
{
    const auto rows = draggedRows(event->mimeData());
    if (!rows) {
        event->ignore();
        return;
    }
    const int destination = dropRow(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The base's dropEvent is not called, so the scrolling, the drag state and the drawn indicator
    // have to be ended here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // The model reorders and reports the new order; the rows follow it.
    m_model.moveRows(*rows, destination);
    // The destination counts positions before the move, and rows taken from above it shift it up.
    // Row 1 dropped at 4 lands at 3, row 4 dropped at 1 lands at 1. It is selected after moveRows,
    // because the rebuild restores the old position.
    const int landed = destination - int(std::count_if(rows->begin(), rows->end(), [&](int r) { return r < destination; }));
    setCurrentRow(landed);
}

} // namespace tavrel::exports::ui
