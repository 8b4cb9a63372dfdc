#pragma once

#include <QList>
#include <QPoint>
#include <QScrollArea>

class QVBoxLayout;

namespace tavrel::inspector::ui {

// A vertical stack of row views in a scroll area that scrolls vertically
// only: each row keeps its own height and takes the visible width, rows
// follow each other from the top without gaps. It knows nothing of
// documents; the owner hands its rows their document. Rows it is given
// become its children; a row left out at the next change is hidden, not
// deleted, so an owner that keeps its rows can show them again. Main thread.
class QzListedView : public QScrollArea
{
    Q_OBJECT

public:
    explicit QzListedView(QWidget *parent = nullptr);

    // Shows exactly these rows, in this order, and keeps the scroll position
    // as far as the new content allows.
    void setViewControllers(const QList<QWidget *> &rows);
    const QList<QWidget *> &viewControllers() const { return m_rows; }

    void removeAllViewControllers();
    void addViewControllers(const QList<QWidget *> &rows);
    void relayout();
    // Back to a remembered origin; y is clamped to the content, x is not.
    void restoreScrollPosition(QPoint origin);
    QPoint scrollPosition() const;
    // The parent of every row; a row made here stays hidden until listed.
    QWidget *documentView() const { return m_documentView; }

private:
    QWidget *m_documentView;
    QVBoxLayout *m_stack;
    QList<QWidget *> m_rows;
};

} // namespace tavrel::inspector::ui
