#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include "import/queue/importnotifier.h"

#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The six filing reminders from a moment on: weekly (period 0 or less),
// quarterly (2) or every n months, at the beginning or the end of each
// period, on a working day at 10:00.
QList<QDateTime> reminderDates(const QDateTime &now, int period, bool endOfPeriod);

// Shows the reminders as desktop notifications while the application runs.
class ReminderScheduler : public QObject
{
    Q_OBJECT

public:
    explicit ReminderScheduler(tavrel::foundation::QzUserDefaults &defaults, QObject *parent = nullptr);
    void install();
    const QList<QDateTime> &planned() const { return m_planned; }
    // Learns the id of each reminder shown, to answer a click on it.
    void setDelivered(tavrel::import::NotificationDelivered delivered) { m_delivered = std::move(delivered); }

private:
    void armNext();
    void notify();

    tavrel::foundation::QzUserDefaults &m_defaults;
    QList<QDateTime> m_planned;
    QTimer m_timer;
    tavrel::import::NotificationDelivered m_delivered;
};

// Sends one freedesktop notification over the session bus with its actions
// (pairs of key and title); the service's id, nothing when no notification
// service answers.
std::optional<uint> sendDesktopNotification(const QString &title, const QString &body, const QStringList &actions = {});

} // namespace tavrel::app
