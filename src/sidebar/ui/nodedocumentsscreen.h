#pragma once

#include "sidebar/kvtreeobject.h"

#include <functional>

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::uikit {
class QzViewControllerBase;
}

namespace tavrel::sidebar::ui {

// The screen that lists a node's documents, as the destination view manager
// sees it. The list itself lives above the sidebar, so the manager knows it
// only through this face and is handed a maker from where the program is
// composed.
class NodeDocumentsScreen
{
public:
    virtual ~NodeDocumentsScreen() = default;
    virtual uikit::QzViewControllerBase *screen() = 0;
    // 0 the list, 1 the table ("ViewMode").
    virtual int viewMode() const = 0;
    // Every call shows the node anew, also the node already shown.
    virtual void showNode(const TreeNodePtr &node) = 0;
    // Called once before the manager lets go of the screen.
    virtual void performDeinit() = 0;
};

struct NodeDocumentsScreens
{
    // The mode the user chose last; the manager makes a new screen when the
    // shown one is of the other mode.
    std::function<int()> viewMode;
    std::function<NodeDocumentsScreen *(const std::shared_ptr<library::LibrarySession> &session, int viewMode)> make;
    // The library settings node's screen; without it the stand-in shows the
    // library's name and place.
    std::function<QWidget *(const std::shared_ptr<library::LibrarySession> &session)> settings;

    explicit operator bool() const { return viewMode && make; }
};

} // namespace tavrel::sidebar::ui
