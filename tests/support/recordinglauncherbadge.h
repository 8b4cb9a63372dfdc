#pragma once

#include "sidebar/launcherbadge.h"

#include <QList>

#include <mutex>
#include <optional>

namespace sidebartest {

// Keeps every count the sidebar puts on the launcher icon, in order.
class RecordingLauncherBadge final : public tavrel::sidebar::LauncherBadge
{
public:
    void setCount(std::optional<qint64> count) override;
    QList<std::optional<qint64>> counts() const;
    // The count shown now: the last one set (none before the first).
    std::optional<qint64> shown() const;
    bool everSet() const;

private:
    mutable std::mutex m_lock;
    QList<std::optional<qint64>> m_counts;
};

} // namespace sidebartest
