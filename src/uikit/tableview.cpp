/*
 * Adds column management, a row menu and focus-preserving row moves to a table view. The custom
 * header holds the per-column titles and icons, and its saved state is the only record of order,
 * widths and hidden columns. Setting a model or a column rebuilds the column menu, whose entries
 * lead back to toggleVisible. Header changes are saved as they happen, except while a stored state
 * is being applied. A row move notes the focused view's tag, ends editing, selects the new row and
 * gives the focus back later.
 */
#include "uikit/tableview.h"

#include "uikit/tabulardigits.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTimer>

#include "foundation/userdefaults.h"
#include "uikit/drawing.h"
#include "uikit/localization.h"
#include "uikit/views.h"

namespace tavrel::uikit {

int viewTag(const QWidget *view)
{
    return view ? view->property("tag").toInt() : 0;
}

// The root is tested first, then its descendants at any depth. An untagged view counts as 0, so a
// search for 0 finds the first untagged view; restoreFocus therefore turns away tags below 1.
QWidget *viewWithTag(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    if (viewTag(root) == tag)
        return root;
    for (QWidget *child : root->findChildren<QWidget *>())
        if (viewTag(child) == tag)
            return child;
    return nullptr;
}

// --- header ---

KVHeaderView::KVHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void KVHeaderView::setColumn(int logicalIndex, const KVTableColumn &column)
{
    m_columns.insert(logicalIndex, column);
    viewport()->update();
}

void KVHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    // The base class fills in the title and the rest first; the icon then replaces part of that. A
    // column without an entry yields an empty image name and keeps its title.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const KVTableColumn c = m_columns.value(logicalIndex);
    if (c.imageName.isEmpty())
        return;
    const QIcon icon = kitIcon(c.imageName);
    if (icon.isNull())
        return;
    // The icon takes the title's place, in the header's text colour; the
    // column menu still lists the title.
    const QImage shape = icon.pixmap(QSize(14, 14), devicePixelRatioF()).toImage();
    // The shape is 14 logical pixels a side, so 28 device pixels at a ratio of 2. The colour is
    // taken from the palette each time the option is filled, which lets the icon follow a palette
    // change.
    option->icon = QIcon(QPixmap::fromImage(imageWithColor(shape, palette().color(QPalette::ButtonText))));
    option->iconAlignment = Qt::AlignCenter;
    option->text.clear();
}

// --- table ---

KVTableView::KVTableView(QWidget *parent) : QTableView(parent), m_header(new KVHeaderView(this))
{
    setHorizontalHeader(m_header);
    // The cells set their digits in one width, so that amounts line up; the
    // header keeps the face it had.
    QFont headerFont = font();
    // Marks each font attribute as set explicitly. Otherwise the header, being a child, would
    // inherit the tabular face given to the table just below.
    headerFont.setResolveMask(QFont::AllPropertiesResolved);
    m_header->setFont(headerFont);
    setFont(tabularDigitsFont(font()));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!m_columnsMenu)
            return;
        updateColumnsMenu();
        m_columnsMenu->popup(m_header->mapToGlobal(pos));
    });
    // Moves and resizes reported while restoreColumns runs must not overwrite the stored state
    // with a half-applied one.
    auto save = [this] {
        if (!m_restoring)
            saveColumns();
    };
    connect(m_header, &QHeaderView::sectionMoved, this, save);
    connect(m_header, &QHeaderView::sectionResized, this, save);
}

void KVTableView::setModel(QAbstractItemModel *model)
{
    // The menu and the restored header state both depend on the model's columns, so the base class
    // has to install the model first. The old menu is deleted later because one of its actions may
    // still be running.
    QTableView::setModel(model);
    if (m_columnsMenu)
        m_columnsMenu->deleteLater();
    m_columnsMenu = makeColumnsMenu();
    if (!m_autosaveName.isEmpty())
        restoreColumns();
}

void KVTableView::setColumn(int logicalIndex, const KVTableColumn &column)
{
    m_header->setColumn(logicalIndex, column);
    if (m_columnsMenu)
        m_columnsMenu->deleteLater();
    m_columnsMenu = makeColumnsMenu();
}

QMenu *KVTableView::makeColumnsMenu()
{
    auto *menu = new QMenu(this);
    menu->setAccessibleName(tr("Columns"));
    if (!model())
        return menu;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        const KVTableColumn c = m_header->column(logical);
        // Only a null title falls back to the model's header; an empty one that is not null is
        // used as it is.
        const QString title =
            !c.altTitle.isNull() ? c.altTitle : model()->headerData(logical, Qt::Horizontal).toString();
        QAction *action = menu->addAction(localizedStringOrKey(title));
        action->setCheckable(true);
        // The logical index stays the same when columns are dragged, so the entry keeps pointing
        // at its column.
        action->setData(logical);
        // triggered comes from the user's choice and not from setChecked, so updateColumnsMenu can
        // set the marks without hiding anything.
        connect(action, &QAction::triggered, this, [this, logical] { toggleVisible(logical); });
    }
    connect(menu, &QMenu::aboutToShow, this, &KVTableView::updateColumnsMenu);
    return menu;
}

void KVTableView::updateColumnsMenu()
{
    if (!m_columnsMenu)
        return;
    for (QAction *action : m_columnsMenu->actions()) {
        // Actions that carry no column number are left alone.
        bool ok = false;
        const int logical = action->data().toInt(&ok);
        if (ok)
            action->setChecked(!m_header->isSectionHidden(logical));
    }
}

void KVTableView::toggleVisible(int logicalIndex)
{
    // The explicit save follows the change so that the stored state includes the new visibility.
    m_header->setSectionHidden(logicalIndex, !m_header->isSectionHidden(logicalIndex));
    if (!m_restoring)
        saveColumns();
}

void KVTableView::setAutosaveName(const QString &name)
{
    m_autosaveName = name;
    // Name and model may come in either order: whichever is set last starts the restore.
    if (model())
        restoreColumns();
}

void KVTableView::saveColumns() const
{
    // Without a model the header has no columns, and saving would replace a stored layout with an
    // empty one.
    if (m_autosaveName.isEmpty() || !model())
        return;
    tavrel::foundation::QzUserDefaults::standard().setValue(QStringLiteral("KVTableView Columns ") + m_autosaveName,
                                                    QString::fromLatin1(m_header->saveState().toBase64()));
}

bool KVTableView::restoreColumns()
{
    const std::optional<QString> saved =
        tavrel::foundation::QzUserDefaults::standard().stringForKey(QStringLiteral("KVTableView Columns ") + m_autosaveName);
    if (!saved)
        return false;
    m_restoring = true;
    const bool ok = m_header->restoreState(QByteArray::fromBase64(saved->toLatin1()));
    m_restoring = false;
    updateColumnsMenu();
    return ok;
}

void KVTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_menuDelegate) {
        // No answer or a null menu from the delegate leaves the row menu of an earlier call in
        // use, if it still exists.
        if (const std::optional<QMenu *> menu = m_menuDelegate->menuForView(this, event); menu && *menu)
            m_rowMenu = *menu;
    }
    if (!m_rowMenu)
        return;
    const QModelIndex index = indexAt(event->pos());
    // A click on a selected row keeps a selection of several rows, while one on an unselected row
    // selects just that row. A click below the rows changes nothing, yet the menu still opens.
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), index.parent()))
        selectRow(index.row());
    m_rowMenu->exec(event->globalPos());
    // exec runs its own event loop, in which the menu may be deleted, so the guarded pointer is
    // tested again.
    if (m_menuDelegate && m_rowMenu)
        m_menuDelegate->didCloseMenu(m_rowMenu, event);
}

int KVTableView::focusedViewTag() const
{
    QWidget *focused = window() ? window()->focusWidget() : nullptr;
    // The focus may sit in an inner widget without a tag, so the nearest tagged ancestor stands
    // for it.
    for (QWidget *w = focused; w; w = w->parentWidget())
        if (viewTag(w) >= 1)
            return viewTag(w);
    return 1001;
}

void KVTableView::restoreFocus(int tag)
{
    if (tag < 1)
        return;
    // Waits until pending focus changes are done. The view is looked up by tag at that time, so it
    // may be a different widget from the one that had the focus.
    QTimer::singleShot(0, this, [table = QPointer<KVTableView>(this), tag] {
        if (!table || !table->window())
            return;
        if (QWidget *view = viewWithTag(table->window(), tag))
            view->setFocus(Qt::OtherFocusReason);
    });
}

void KVTableView::move(int delta)
{
    // Focus and row are noted before editing ends, and the row count is read after it, since
    // ending an edit may affect them.
    const int tag = focusedViewTag();
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    const bool selected = selectionModel() && selectionModel()->hasSelection() && current.isValid();
    const int row = selected ? current.row() : -1;
    qzForceEndEditing(window());
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows > 0) {
        // With 5 rows, moving down from row 4 would give 5, so the row stays and is not selected
        // again. Without a selection, either direction starts at row 0.
        int next = row;
        if (row < 0)
            next = 0;
        else if (row + delta >= 0 && row + delta < rows)
            next = row + delta;
        if (next != row) {
            selectRow(next);
            scrollTo(model()->index(next, 0, rootIndex()));
        }
    }
    restoreFocus(tag);
}

void KVTableView::doMoveUp()
{
    move(-1);
}

void KVTableView::doMoveDown()
{
    move(1);
}

} // namespace tavrel::uikit
