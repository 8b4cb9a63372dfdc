#pragma once

#include "library/ui/windowmodule.h"

namespace tavrel::import::ui {

// The import in a library window: the window shows the import queue, and the
// library settings' observed-folders tab is the import's pane.
class ImportModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::import::ui
