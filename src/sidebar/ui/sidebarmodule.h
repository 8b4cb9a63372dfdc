#pragma once

#include <memory>

namespace tavrel::library::ui {
class MainViewParts;
}
namespace tavrel::uikit {
class QzViewControllerBase;
}

namespace tavrel::sidebar::ui {

// The library window's main view over the parts the window subsystems
// offered: the sidebar tree beside the screen of the selected node, a node's
// documents in the list the documents offer, the settings node in the
// settings' screen. The view keeps the parts while it lives.
uikit::QzViewControllerBase *makeMainView(std::shared_ptr<library::ui::MainViewParts> parts);

} // namespace tavrel::sidebar::ui
