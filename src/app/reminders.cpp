#include "app/reminders.h"

#include "app/appdefaults.h"
#include "settings/qzdefaults.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

namespace tavrel::app {

namespace {

bool isWorkingDay(const QDate &day)
{
    return day.dayOfWeek() <= 5;
}

QDateTime at10(const QDate &day)
{
    return QDateTime(day, QTime(10, 0));
}

QDate firstWorkingDay(int year, int month)
{
    QDate day(year, month, 1);
    while (!isWorkingDay(day))
        day = day.addDays(1);
    return day;
}

QDate lastWorkingDay(int year, int month)
{
    QDate day = QDate(year, month, 1).addMonths(1).addDays(-1);
    while (!isWorkingDay(day))
        day = day.addDays(-1);
    return day;
}

} // namespace

QList<QDateTime> reminderDates(const QDateTime &now, int period, bool endOfPeriod)
{
    QList<QDateTime> dates;
    const int months = period == 2 ? 3 : period;
    const int weekday = endOfPeriod ? 5 : 1; // Friday or Monday
    QDate cursor = now.date().addDays(1);
    if (!endOfPeriod && months >= 1)
        cursor = QDate(cursor.year(), cursor.month(), 1).addMonths(months);
    for (int i = 0; i < 6; ++i) {
        if (months >= 1) {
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

void ReminderScheduler::install()
{
    m_planned.clear();
    m_timer.stop();
    const tavrel::settings::QzDefaults settings(m_defaults);
    if (!settings.reminderActive())
        return;
    m_planned = reminderDates(QDateTime::currentDateTime(), static_cast<int>(settings.reminderPeriod()),
                              settings.reminderEndOf() != 0);
    armNext();
}

void ReminderScheduler::armNext()
{
    const QDateTime now = QDateTime::currentDateTime();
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

std::optional<uint> sendDesktopNotification(const QString &title, const QString &body, const QStringList &actions)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    message << QStringLiteral("Tavrel") << 0u << QStringLiteral("tavrel") << title << body << actions << QVariantMap() << -1;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().toUInt();
}

} // namespace tavrel::app
