#pragma once

#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

#include <optional>

namespace tavrel::uikit {

// Supplies context menus afresh on every request. A delegate that does not
// answer menuForView (nullopt) is not asked; one that answers nullptr means
// "no menu".
class MenuDelegate
{
public:
    virtual ~MenuDelegate() = default;
    virtual std::optional<QMenu *> menuForView(QWidget *view, QContextMenuEvent *event)
    {
        Q_UNUSED(view);
        Q_UNUSED(event);
        return std::nullopt;
    }
    virtual void didCloseMenu(QMenu *menu, QContextMenuEvent *event)
    {
        Q_UNUSED(menu);
        Q_UNUSED(event);
    }
};

} // namespace tavrel::uikit
