/*
 * Shares one constant instance, made on the first call, by reference.
 */
#include "support/heldmodifierkeys.h"

const HeldModifierKeys &noModifierKeys()
{
    static const HeldModifierKeys keys;
    return keys;
}
