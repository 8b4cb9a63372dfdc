#pragma once

#include <QDBusMessage>
#include <QObject>

namespace sidebartest {

// Receives the launcher-entry signals of a bus.
class LauncherBadgeListener : public QObject
{
    Q_OBJECT

public:
    QDBusMessage last;

public slots:
    void update(const QDBusMessage &message)
    {
        last = message;
        emit heard();
    }

signals:
    void heard();
};

} // namespace sidebartest
