#pragma once

#include "foundation/log.h"

#include <QString>

namespace tavrel::recognition {

// A check that must hold but whose failure should not stop the user's work:
// it is logged with enough context to be reported, then the caller goes on.
void softAssertFailed(const char *expression, const char *file, const char *function, int line);

} // namespace tavrel::recognition

#define QZ_SOFT_ASSERT(cond)                                                                       \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::tavrel::recognition::softAssertFailed("!!(" #cond ")", __FILE__, __func__, __LINE__);        \
    } while (0)
