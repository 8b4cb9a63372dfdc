/*
 * Stacks row widgets in one column inside a scroll area and swaps the set of rows while keeping
 * the scroll position. setViewControllers() reads the position, takes the old rows out, adds the
 * new ones, lays them out and only then restores the position. m_rows and m_stack hold the same
 * rows in the same order, so a change to one must be made to the other.
 */
#include "inspector/ui/qzlistedview.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel::inspector::ui {

QzListedView::QzListedView(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_documentView = new QWidget(this);
    m_documentView->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_documentView);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // The stretch stays the last item and takes the spare height, so that a short list keeps to
    // the top.
    m_stack->addStretch(1);
    setWidget(m_documentView);
}

void QzListedView::setViewControllers(const QList<QWidget *> &rows)
{
    const QPoint origin = scrollPosition();
    removeAllViewControllers();
    addViewControllers(rows);
    for (QWidget *child : m_documentView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!m_rows.contains(child))
            child->hide();
    relayout();
    restoreScrollPosition(origin);
}

void QzListedView::removeAllViewControllers()
{
    for (QWidget *row : std::as_const(m_rows)) {
        m_stack->removeWidget(row);
        row->hide();
    }
    m_rows.clear();
}

void QzListedView::addViewControllers(const QList<QWidget *> &rows)
{
    for (QWidget *row : rows) {
        // A null or repeated row is skipped: a, null, a, b lists a and b.
        if (!row || m_rows.contains(row))
            continue;
        m_rows.append(row);
        row->setParent(m_documentView);
        // Each row keeps the height its content asks for; the width is the list's.
        QSizePolicy policy = row->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        if (policy.verticalPolicy() != QSizePolicy::Maximum)
            policy.setVerticalPolicy(QSizePolicy::Fixed);
        row->setSizePolicy(policy);
        // Goes in just before the stretch: with two rows in place count() is 3, so the next row
        // gets index 2.
        m_stack->insertWidget(m_stack->count() - 1, row);
        row->show();
    }
}

void QzListedView::relayout()
{
    m_stack->invalidate();
    m_stack->activate();
    m_documentView->adjustSize();
    // Tab moves through the rows' fields in list order.
    for (int i = 1; i < m_rows.size(); ++i)
        QWidget::setTabOrder(m_rows[i - 1], m_rows[i]);
}

QPoint QzListedView::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void QzListedView::restoreScrollPosition(QPoint origin)
{
    // With content 900 high and a viewport of 400, room is 500, and an old y of 700 becomes 500.
    const int content = m_documentView->sizeHint().height();
    const int room = std::max(0, content - viewport()->height());
    horizontalScrollBar()->setValue(origin.x());
    verticalScrollBar()->setValue(std::clamp(origin.y(), 0, room));
}

} // namespace tavrel::inspector::ui
