#pragma once

#include "uikit/menudelegate.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <optional>

namespace tavrel::sidebar::ui {

// The sidebar's outline. Qt's tree view is its own scroll area, so the
// outline also does what the scroll view around it would: it keeps one
// scroll position across a replacement of the tree, and asks the sidebar's
// popover to close once the user has stopped scrolling.
class KVOutlineView : public QTreeView
{
    Q_OBJECT

public:
    // How long scrolling must have stopped before the popover closes.
    static constexpr int kPopoverCloseDelayMs = 150;

    explicit KVOutlineView(QWidget *parent = nullptr);

    void setMenuDelegate(uikit::MenuDelegate *delegate) { m_menuDelegate = delegate; }
    uikit::MenuDelegate *menuDelegate() const { return m_menuDelegate; }

    // The visible rectangle's origin in content coordinates.
    QPointF currentScrollPosition() const;
    std::optional<QPointF> savedScrollPosition() const { return m_savedScrollPosition; }
    void setSavedScrollPosition(std::optional<QPointF> position) { m_savedScrollPosition = position; }
    // Scrolls to the saved position, limited to the content now shown, and
    // forgets it.
    void restoreScrollPosition();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void scrolled();
    void closePopoverAfterScrollDebounce();

    uikit::MenuDelegate *m_menuDelegate = nullptr;
    std::optional<QPointF> m_savedScrollPosition;
    QTimer m_scrollDebounce;
};

} // namespace tavrel::sidebar::ui
