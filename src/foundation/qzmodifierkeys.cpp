/*
 * Keeps one shared modifier key source behind a lock and answers the key queries from it,
 * reporting a key as not pressed while no source is installed.
 */
#include "foundation/qzmodifierkeys.h"
#include "foundation/qzhooks.h"

#include <mutex>

namespace tavrel::foundation {

namespace {
std::mutex g_lock;
std::shared_ptr<const QzModifierKeySource> g_source;

// The returned copy keeps the source alive once the lock is released, even if another replaces it.
std::shared_ptr<const QzModifierKeySource> source()
{
    std::lock_guard lock(g_lock);
    if (!g_source)
        qzWarnHookMissing("modifierKeySource");
    return g_source;
}
} // namespace

void qzSetModifierKeySource(std::shared_ptr<const QzModifierKeySource> s)
{
    std::lock_guard lock(g_lock);
    qzNoteHookInstalled("modifierKeySource", s != nullptr);
    g_source = std::move(s);
}

bool qzIsShiftKeyPressed()
{
    const auto s = source();
    return s && s->shift();
}

bool qzIsCommandKeyPressed()
{
    const auto s = source();
    return s && s->command();
}

bool qzIsOptionKeyPressed()
{
    const auto s = source();
    return s && s->option();
}

} // namespace tavrel::foundation
