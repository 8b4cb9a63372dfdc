#pragma once

#include "foundation/notificationcenter.h"

#include <QString>

#include <vector>

namespace tavrel::foundation {

// The notification registrations of one owner, removed together when the
// owner calls removeObservers() or when this object is destroyed, so that no
// block outlives its owner. Blocks must not hold the owner strongly. Made,
// filled and emptied on the main thread.
class QzNotificationObserver
{
public:
    // The log name is `name` + "." + a process-wide sequence number.
    explicit QzNotificationObserver(const QString &name);
    ~QzNotificationObserver();
    QzNotificationObserver(const QzNotificationObserver &) = delete;
    QzNotificationObserver &operator=(const QzNotificationObserver &) = delete;

    void addObserver(const QString &notificationName, QzNotificationQueue queue,
                     QzNotificationCenter::Block block);
    void removeObservers();

    const QString &name() const { return m_name; }
    int observerCount() const { return m_observerCount; }

private:
    QString m_name;
    int m_observerCount = 0;
    std::vector<QzNotificationCenter::Token> m_observers;
};

} // namespace tavrel::foundation
