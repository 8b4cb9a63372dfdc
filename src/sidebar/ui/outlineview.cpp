/*
 * Sets up the sidebar's tree view and handles its scrolling and context menus. Movement of either
 * scroll bar restarts one timer, and its timeout posts the notification that concerns the popover.
 * A scroll position saved by the caller is applied once and then dropped. Context menus come from
 * the delegate; the view restores the selection after a click on a header and takes over the menu
 * it is given.
 */
#include "sidebar/ui/outlineview.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "uikit/localization.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace tavrel::sidebar::ui {

KVOutlineView::KVOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    setAccessibleName(uikit::localizedText(QStringLiteral("Sidebar")));
    // Single shot, so one pause in scrolling gives one notification; start() on a running timer
    // begins the full wait again.
    m_scrollDebounce.setSingleShot(true);
    m_scrollDebounce.setInterval(kPopoverCloseDelayMs);
    connect(&m_scrollDebounce, &QTimer::timeout, this, &KVOutlineView::closePopoverAfterScrollDebounce);
    // Every movement restarts the wait: one close request after the last one.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &KVOutlineView::scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &KVOutlineView::scrolled);
}

QPointF KVOutlineView::currentScrollPosition() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void KVOutlineView::restoreScrollPosition()
{
    if (!m_savedScrollPosition)
        return;
    // The scroll bars' range is the content height less the visible one,
    // which needs the new rows laid out first.
    executeDelayedItemsLayout();
    QScrollBar *vertical = verticalScrollBar();
    // std::clamp needs a lower bound that is not above the upper one, hence the floor of 0. With
    // 700 pixels of content in a 400 pixel viewport the maximum is 300, so a saved y of 900
    // becomes 300.
    const int largest = std::max(0, vertical->maximum());
    const int y = std::clamp(int(m_savedScrollPosition->y()), 0, largest);
    horizontalScrollBar()->setValue(int(m_savedScrollPosition->x()));
    vertical->setValue(y);
    // A second call does nothing until a position is saved again.
    m_savedScrollPosition.reset();
}

void KVOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex clicked = indexAt(event->pos());
    // Taken before the delegate is asked, so that a selection made inside menuForView can be
    // undone for headers.
    const QItemSelection before = selectionModel() ? selectionModel()->selection() : QItemSelection();
    const QModelIndex current = currentIndex();
    // Section headers carry their own menu but never become the selection.
    const bool group = clicked.isValid() && (model()->flags(clicked) & Qt::ItemIsSelectable) == 0;
    QMenu *menu = nullptr;
    if (m_menuDelegate) {
        if (const std::optional<QMenu *> answer = m_menuDelegate->menuForView(this, event))
            menu = *answer;
    }
    // NoUpdate moves the current index without touching the selection just restored. On ordinary
    // rows whatever the delegate selected stays.
    if (group && selectionModel()) {
        selectionModel()->select(before, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    // No delegate, no answer, a null menu and an empty menu all end here without a popup. The
    // event is accepted all the same, so it does not travel on to the parent widget.
    if (!menu || menu->isEmpty()) {
        delete menu;
        event->accept();
        return;
    }
    // popup() returns while the menu is still open, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void KVOutlineView::scrolled()
{
    m_scrollDebounce.start();
}

void KVOutlineView::closePopoverAfterScrollDebounce()
{
    foundation::QzNotificationCenter::defaultCenter().post(foundation::qz_showTreeItemPopover);
}

} // namespace tavrel::sidebar::ui
