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

// The reminders planned for the desktop's user service manager, so that they
// come also while the application is not running: a timer unit with one
// calendar time per reminder, whose service runs the program's "remind"
// command. Written into folder (the user's systemd units), enabled there and,
// where the session bus has the user's service manager, started at once.
struct ReminderTimerUnits
{
    QString folder;
    static inline const QString timerName = QStringLiteral("tavrel-reminder.timer");
    static inline const QString serviceName = QStringLiteral("tavrel-reminder.service");

    // The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user.
    static QString userUnitFolder();
    static QString timerText(const QList<QDateTime> &dates);
    static QString serviceText(const QString &program);
    // Replaces the units by those of dates, run through program.
    bool write(const QList<QDateTime> &dates, const QString &program) const;
    // Removes the units and their enabling; nothing is planned any more.
    void remove() const;
};

// The "remind" command the timer runs: the reminder as a desktop
// notification, unless the running application shows it itself. 0 when it
// was shown or left to the application.
int runReminderCommand();

// Shows the reminders as desktop notifications while the application runs,
// and plans them in the user's service manager for when it does not.
class ReminderScheduler : public QObject
{
    Q_OBJECT

public:
    explicit ReminderScheduler(tavrel::foundation::QzUserDefaults &defaults, QObject *parent = nullptr);
    // Where the timer units go; empty leaves them unwritten.
    void setTimerFolder(const QString &folder) { m_timerFolder = folder; }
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
    QString m_timerFolder = ReminderTimerUnits::userUnitFolder();
};

// Sends one freedesktop notification over the session bus with its actions
// (pairs of key and title); the service's id, nothing when no notification
// service answers.
std::optional<uint> sendDesktopNotification(const QString &title, const QString &body, const QStringList &actions = {});

} // namespace tavrel::app
