/*
 * Defines the function that listed.h declares, returning the constant 1.
 */
#include "listed.h"

int listed() { return 1; }
