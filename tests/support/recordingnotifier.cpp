/*
 * Records notifications under a mutex, or refuses them while a refusal reason is set.
 */
#include "support/recordingnotifier.h"

namespace importtest {

bool RecordingNotifier::deliver(const tavrel::import::ImportNotification &notification, QString *error)
{
    std::lock_guard guard(m_lock);
    // A refused notification is not recorded, and setting an empty reason lets deliveries through
    // again.
    if (!m_refusal.isEmpty()) {
        if (error)
            *error = m_refusal;
        return false;
    }
    m_delivered.push_back(notification);
    return true;
}

std::vector<tavrel::import::ImportNotification> RecordingNotifier::delivered() const
{
    std::lock_guard guard(m_lock);
    return m_delivered;
}

void RecordingNotifier::refuseWith(const QString &reason)
{
    std::lock_guard guard(m_lock);
    m_refusal = reason;
}

} // namespace importtest
