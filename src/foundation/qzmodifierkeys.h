#pragma once

#include <memory>

namespace tavrel::foundation {

// The modifier keys held during the current user-interface event. The UI kit
// installs a source that asks the window system; without one (core, tests,
// headless runs) no key is ever held.
class QzModifierKeySource
{
public:
    virtual ~QzModifierKeySource() = default;
    virtual bool shift() const = 0;
    virtual bool command() const = 0; // Control on this platform
    virtual bool option() const = 0;  // Alt on this platform
};

void qzSetModifierKeySource(std::shared_ptr<const QzModifierKeySource> source);

// Main thread only, like the events they read.
bool qzIsShiftKeyPressed();
bool qzIsCommandKeyPressed();
bool qzIsOptionKeyPressed();

} // namespace tavrel::foundation
