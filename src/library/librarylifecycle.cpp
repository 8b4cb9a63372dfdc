/*
 * Judges a move by its target: each stage lists the stages it may be entered from, and enter()
 * asserts this before publishing the new one.
 */
#include "library/librarylifecycle.h"

#include <QtGlobal>

namespace tavrel::library {

bool LibraryLifecycle::allowed(Stage from, Stage to)
{
    switch (to) {
    case Stage::made:
        return false;
    case Stage::reading:
        return from == Stage::made;
    case Stage::unlocking:
        // The prompt may be put up again while it waits.
        return from == Stage::reading || from == Stage::unlocking;
    case Stage::loading:
        return from == Stage::reading || from == Stage::unlocking;
    case Stage::ready:
        return from == Stage::loading;
    case Stage::closing:
        return from != Stage::closing && from != Stage::closed;
    case Stage::closed:
        return from == Stage::closing;
    }
    return false;
}

void LibraryLifecycle::enter(Stage next)
{
    Q_ASSERT_X(allowed(stage(), next), "LibraryLifecycle::enter", "a stage out of order");
    // Stored before the stage, so a thread that sees the ready stage also gets true from
    // isReady().
    if (next == Stage::ready)
        m_reachedReady.store(true);
    m_stage.store(next);
}

} // namespace tavrel::library
