/*
 * Appends each count under a mutex and hands out copies, so one thread may set counts while
 * another reads them.
 */
#include "recordinglauncherbadge.h"

namespace sidebartest {

void RecordingLauncherBadge::setCount(std::optional<qint64> count)
{
    std::lock_guard lock(m_lock);
    m_counts.append(count);
}

QList<std::optional<qint64>> RecordingLauncherBadge::counts() const
{
    std::lock_guard lock(m_lock);
    return m_counts;
}

std::optional<qint64> RecordingLauncherBadge::shown() const
{
    std::lock_guard lock(m_lock);
    // None also comes back when the last count set was itself empty; everSet() tells the two cases
    // apart.
    return m_counts.isEmpty() ? std::nullopt : m_counts.last();
}

bool RecordingLauncherBadge::everSet() const
{
    std::lock_guard lock(m_lock);
    return !m_counts.isEmpty();
}

} // namespace sidebartest
