#pragma once

#include "foundation/qzmodifierkeys.h"

// Modifier keys a test holds down; by default none.
class HeldModifierKeys : public tavrel::foundation::QzModifierKeySource
{
public:
    bool shift() const override { return shiftHeld; }
    bool command() const override { return commandHeld; }
    bool option() const override { return optionHeld; }

    bool shiftHeld = false;
    bool commandHeld = false;
    bool optionHeld = false;
};

// No key held, for as long as the program runs (the libraries and batches
// that read it may outlive a test's scope).
const HeldModifierKeys &noModifierKeys();
