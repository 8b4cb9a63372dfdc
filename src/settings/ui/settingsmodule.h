#pragma once

#include "library/ui/windowmodule.h"

namespace tavrel::settings::ui {

// The library settings node's screen, its tabs filled as other subsystems
// offer them, the log's Contact Support the shell's support package.
class SettingsModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::settings::ui
