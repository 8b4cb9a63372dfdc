#pragma once

#include "import/queue/importnotifier.h"

#include <mutex>
#include <vector>

namespace importtest {

// Keeps every notification an import batch would show, for runs without a
// desktop notification service.
class RecordingNotifier : public tavrel::import::ImportNotifier
{
public:
    bool deliver(const tavrel::import::ImportNotification &notification, QString *error) override;
    std::vector<tavrel::import::ImportNotification> delivered() const;
    // Refuses every delivery with this reason when set.
    void refuseWith(const QString &reason);

private:
    mutable std::mutex m_lock;
    std::vector<tavrel::import::ImportNotification> m_delivered;
    QString m_refusal;
};

} // namespace importtest
