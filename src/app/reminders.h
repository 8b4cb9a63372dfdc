#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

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

private:
    void armNext();
    void notify();

    tavrel::foundation::QzUserDefaults &m_defaults;
    QList<QDateTime> m_planned;
    QTimer m_timer;
};

// Sends one freedesktop notification over the session bus; false when no
// notification service answers.
bool sendDesktopNotification(const QString &title, const QString &body);

} // namespace tavrel::app
