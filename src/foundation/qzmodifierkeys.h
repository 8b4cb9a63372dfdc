#pragma once

namespace tavrel::foundation {

// The modifier keys held during the current user-interface event. The
// application builds the one that asks the window system and hands it to
// what reads the keys. Main thread only, like the events they read.
class QzModifierKeySource
{
public:
    virtual ~QzModifierKeySource() = default;
    virtual bool shift() const = 0;
    virtual bool command() const = 0; // Control on this platform
    virtual bool option() const = 0;  // Alt on this platform
};

} // namespace tavrel::foundation
