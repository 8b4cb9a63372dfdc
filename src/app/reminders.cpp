/*
 * Plans the filing reminders and delivers them on two routes that share one list of dates. While
 * the application runs, install() computes the dates, armNext() sleeps towards the first one, and
 * notify() sends it and arms again. For the time when it does not run, install() can also write
 * the same dates into systemd user units, whose service starts the program with "remind" and so
 * reaches runReminderCommand(). That command stays silent when a running instance answers on the
 * bus, so a date is not announced twice. Both routes send through sendDesktopNotification().
 */
#include "app/reminders.h"

#include "app/appdefaults.h"
#include "settings/qzdefaults.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"

#include "app/dbusservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrel::app {

namespace {

// Qt counts Monday as 1 and Sunday as 7. Public holidays count as working days.
bool isWorkingDay(const QDate &day)
{
    return day.dayOfWeek() <= 5;
}

QDateTime at10(const QDate &day)
{
    return QDateTime(day, QTime(10, 0));
}

// A month that begins on a weekend moves forward: 1 June 2025 is a Sunday, so the result is Monday
// the 2nd.
QDate firstWorkingDay(int year, int month)
{
    QDate day(year, month, 1);
    while (!isWorkingDay(day))
        day = day.addDays(1);
    return day;
}

QDate lastWorkingDay(int year, int month)
{
    // Going one month on and one day back finds the last day whatever the month's length, across
    // the year's end too. 31 May 2025 is a Saturday, so the loop ends on Friday the 30th.
    QDate day = QDate(year, month, 1).addMonths(1).addDays(-1);
    while (!isWorkingDay(day))
        day = day.addDays(-1);
    return day;
}

} // namespace

// Returns six dates in ascending order, each at 10:00 local time. The period is a number of
// months, except that 2 stands for three months and 0 gives weekly dates. With endOfPeriod the
// first date may already be past, when the month's last working day lies behind today; armNext()
// drops such entries.
QList<QDateTime> reminderDates(const QDateTime &now, int period, bool endOfPeriod)
{
    QList<QDateTime> dates;
    const int months = period == 2 ? 3 : period;
    const int weekday = endOfPeriod ? 5 : 1; // Friday or Monday
    QDate cursor = now.date().addDays(1);
    // Steps into the following period, since the start of the running one is normally past.
    // Quarterly on 15 May 2025, the cursor becomes 1 August, which the loop takes back to 1 July.
    if (!endOfPeriod && months >= 1)
        cursor = QDate(cursor.year(), cursor.month(), 1).addMonths(months);
    for (int i = 0; i < 6; ++i) {
        if (months >= 1) {
            // Aligns the period to January: for a cursor in May and three months, r is (5 - 1) % 3
            // = 1, so the period starts in April and ends in June.
            const int r = (cursor.month() - 1) % months;
            const QDate start(cursor.year(), cursor.month() - r, 1);
            if (endOfPeriod) {
                const QDate last = start.addMonths(months).addDays(-1);
                dates << at10(lastWorkingDay(last.year(), last.month()));
            } else {
                dates << at10(firstWorkingDay(start.year(), start.month()));
            }
            cursor = start.addMonths(months);
        } else {
            QDate day = cursor;
            while (day.dayOfWeek() != weekday)
                day = day.addDays(1);
            dates << at10(day);
            cursor = day.addDays(1);
        }
    }
    return dates;
}

ReminderScheduler::ReminderScheduler(tavrel::foundation::QzUserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderScheduler::notify);
}

// Can be called again after a settings change: the old plan and timer are dropped first. An empty
// timer folder means that no unit files are touched; without that check the unit paths would begin
// at the root folder.
void ReminderScheduler::install()
{
    m_planned.clear();
    m_timer.stop();
    const tavrel::settings::QzDefaults settings(m_defaults);
    const ReminderTimerUnits units{m_timerFolder};
    if (!settings.reminderActive()) {
        if (!m_timerFolder.isEmpty())
            units.remove();
        return;
    }
    m_planned = reminderDates(QDateTime::currentDateTime(), static_cast<int>(settings.reminderPeriod()),
                              settings.reminderEndOf() != 0);
    // Failing to write the units costs only the reminders outside the running application; the
    // timer in this process is armed regardless.
    if (!m_timerFolder.isEmpty() && !units.write(m_planned, QCoreApplication::applicationFilePath()))
        QZ_LOG_WARNING(QStringLiteral("Error scheduling notification: the reminder timer cannot be written to ") + m_timerFolder);
    armNext();
}

void ReminderScheduler::armNext()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A date up to a minute late is kept and still announced; older ones, such as those slept
    // through, are dropped without a notification. Once the list is empty the timer stays stopped
    // until install() plans again.
    while (!m_planned.isEmpty() && m_planned.first() <= now.addSecs(-60))
        m_planned.removeFirst();
    if (m_planned.isEmpty())
        return;
    // Timers cannot wait weeks at once; re-arm at most daily.
    const qint64 ms = std::clamp<qint64>(now.msecsTo(m_planned.first()), 0, 24LL * 3600 * 1000);
    m_timer.start(static_cast<int>(ms));
}

void ReminderScheduler::notify()
{
    // The timer also wakes here on its daily re-arming, possibly days before the date; then
    // nothing is sent and only the next wait begins. The date is removed before sending, so a
    // failed notification is not repeated.
    if (!m_planned.isEmpty() && m_planned.first() <= QDateTime::currentDateTime()) {
        m_planned.removeFirst();
        // A click opens the library, as the button to begin filing does.
        const auto id = sendDesktopNotification(
            tr("Tavrel"), tr("Are there papers waiting to be filed?"),
            {QStringLiteral("default"), QString(), QStringLiteral("BEGIN_ACTION"), tr("Do Begin")});
        if (!id)
            QZ_LOG_WARNING(QStringLiteral("Error scheduling notification: no notification service"));
        else if (m_delivered)
            m_delivered(*id, {{QStringLiteral("reminder"), true}});
    }
    armNext();
}

namespace {

// One word of a unit's command line: quoted, its quotes and backslashes
// escaped, and the specifiers (%) and variables ($) systemd would expand
// doubled, so that any path stays the one path.
QString unitWord(const QString &word)
{
    QString out = word;
    // Backslashes go first; done later, this would double the ones added before quotes. The path
    // /opt/50%/a"b becomes "/opt/50%%/a\"b".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    out.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// QSaveFile replaces the target only on commit, so a failure at any step leaves the previous unit
// file whole.
bool writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

// Asks the user's service manager, where the session bus has it, to read the
// units again and to start or stop the timer now; without it the enabling
// takes effect at the next login. Never starts a manager that is not there.
void tellServiceManager(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                          QStringLiteral("/org/freedesktop/systemd1"),
                                                          QStringLiteral("org.freedesktop.systemd1.Manager"), method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    // Does not wait for a reply, so a refusal goes unnoticed and write() still reports success
    // once the files are in place.
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
}

} // namespace

QString ReminderTimerUnits::userUnitFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/systemd/user");
}

QString ReminderTimerUnits::timerText(const QList<QDateTime> &dates)
{
    QString text = QStringLiteral("[Unit]\nDescription=Tavrel filing reminders\n\n[Timer]\n");
    // Each date becomes its own line, and systemd fires the timer at every one of them. The times
    // are written without a zone, which systemd reads as local time.
    for (const QDateTime &date : dates)
        text += QStringLiteral("OnCalendar=") + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:00")) + QLatin1Char('\n');
    // A reminder missed while the computer was off comes once it is on.
    text += QStringLiteral("Persistent=true\nAccuracySec=1min\nUnit=") + serviceName
            + QStringLiteral("\n\n[Install]\nWantedBy=timers.target\n");
    return text;
}

// The word "remind" must match the command main() checks for before it starts the window system.
QString ReminderTimerUnits::serviceText(const QString &program)
{
    return QStringLiteral("[Unit]\nDescription=Tavrel filing reminder\n\n[Service]\nType=oneshot\nExecStart=")
           + unitWord(program) + QStringLiteral(" remind\n");
}

// Returns false at the first file step that fails, before the service manager is told anything.
bool ReminderTimerUnits::write(const QList<QDateTime> &dates, const QString &program) const
{
    const QString wants = folder + QStringLiteral("/timers.target.wants");
    if (!QDir().mkpath(wants))
        return false;
    if (!writeText(folder + QLatin1Char('/') + serviceName, serviceText(program))
        || !writeText(folder + QLatin1Char('/') + timerName, timerText(dates)))
        return false;
    // Enabled as the service manager's own enabling does: a link in the
    // wants folder of the timers' target.
    const QString link = wants + QLatin1Char('/') + timerName;
    // An existing link is kept as it is; a plain file in its place is removed, as a link cannot be
    // made over it. The target is relative to the wants folder, so "../" leads back to the timer
    // file beside the service.
    if (!QFileInfo(link).isSymLink()) {
        QFile::remove(link);
        if (!QFile::link(QStringLiteral("../") + timerName, link))
            return false;
    }
    // The reload has to come before the restart, or the manager would start the timer with the
    // times it read earlier.
    tellServiceManager(QStringLiteral("Reload"), {});
    // Started again, the timer takes up the new times.
    tellServiceManager(QStringLiteral("RestartUnit"), {timerName, QStringLiteral("replace")});
    return true;
}

void ReminderTimerUnits::remove() const
{
    const QString timer = folder + QLatin1Char('/') + timerName;
    // The link is tested by itself because exists() follows links and would miss one whose timer
    // file is gone. With neither present, the bus is left alone.
    if (!QFileInfo::exists(timer) && !QFileInfo(folder + QStringLiteral("/timers.target.wants/") + timerName).isSymLink())
        return;
    // Stopped while the manager still knows the unit; the reload at the end makes it forget the
    // deleted files.
    tellServiceManager(QStringLiteral("StopUnit"), {timerName, QStringLiteral("replace")});
    QFile::remove(folder + QStringLiteral("/timers.target.wants/") + timerName);
    QFile::remove(timer);
    QFile::remove(folder + QLatin1Char('/') + serviceName);
    tellServiceManager(QStringLiteral("Reload"), {});
}

int runReminderCommand()
{
    // The running application shows its reminders itself, and answers a
    // click on them.
    if (ScriptingClient::isRunning())
        return 0;
    // The setting is read afresh, since a timer left from an earlier plan may still fire after
    // reminders were switched off.
    const tavrel::settings::QzDefaults settings(tavrel::foundation::QzUserDefaults::standard());
    if (!settings.reminderActive())
        return 0;
    // Names the scheduler's translation context, so the texts share their translations with the
    // tr() calls in notify().
    const auto id = sendDesktopNotification(QCoreApplication::translate("tavrel::app::ReminderScheduler", "Tavrel"),
                                            QCoreApplication::translate("tavrel::app::ReminderScheduler",
                                                                        "Are there papers waiting to be filed?"));
    if (!id) {
        QZ_LOG_WARNING(QStringLiteral("Error scheduling notification: no notification service"));
        return 1;
    }
    return 0;
}

// Returns the id the notification service assigned, or nullopt on an error, an empty reply or no
// answer within 3 seconds; the calling thread blocks that long at most. Actions alternate between
// key and label.
std::optional<uint> sendDesktopNotification(const QString &title, const QString &body, const QStringList &actions)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The argument types must match the service's signature, hence 0u. That zero asks for a new
    // notification instead of replacing one, and -1 leaves the display time to the desktop.
    message << QStringLiteral("Tavrel") << 0u << QStringLiteral("tavrel") << title << body << actions << QVariantMap() << -1;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().toUInt();
}

} // namespace tavrel::app
