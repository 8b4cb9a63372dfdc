#pragma once

#include <memory>

namespace tavrel::library::ui {

enum class CapsLock { off, on, unknown };

// Where the password prompt reads whether caps lock is on. Read at a few
// moments only (shown, application activated, key pressed), never watched.
class CapsLockState
{
public:
    virtual ~CapsLockState() = default;
    virtual CapsLock read() const = 0;
};

// The X keyboard's caps-lock indicator when the application runs on X11;
// "unknown" on every other platform (Wayland, offscreen).
std::shared_ptr<CapsLockState> systemCapsLockState();

} // namespace tavrel::library::ui
