#pragma once

#include "library/ui/tavrelwindow.h"
#include "library/ui/windowmodule.h"

namespace tavrel::library::ui {

// The main view of each library window: every window subsystem's module
// offers its parts, then the sidebar makes the view over them.
MainViewFactory mainViewFactory(WindowServices services);

} // namespace tavrel::library::ui
