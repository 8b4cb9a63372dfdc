/*
 * Shows the notification of a finished import through the desktop's notification service on the
 * session bus. deliver() connects anew at each call, gives up with a reason when the bus, the
 * service or the reply fails, and waits for the reply because it carries the id that the delivered
 * callback needs.
 */
#include "import/queue/importnotifier.h"

#include "foundation/qzbundle.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>

namespace tavrel::import {

namespace {

class FreedesktopImportNotifier final : public ImportNotifier
{
public:
    explicit FreedesktopImportNotifier(NotificationDelivered delivered) : m_delivered(std::move(delivered)) {}

    bool deliver(const ImportNotification &notification, QString *error) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // The caller may pass null for error; the false result alone then tells of the
            // failure.
            if (error)
                *error = QStringLiteral("no session bus");
            return false;
        }
        QDBusInterface service(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("org.freedesktop.Notifications"), bus);
        if (!service.isValid()) {
            if (error)
                *error = QStringLiteral("no notification service");
            return false;
        }
        QString body = notification.subtitle;
        // A subtitle "3 files" and a body "a.pdf" become two lines; with either one empty no line
        // break is added.
        if (!notification.body.isEmpty())
            body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + notification.body;
        QVariantMap hints;
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        if (notification.imagePath)
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*notification.imagePath).toString());
        // The 0 asks for a new notification instead of replacing one, and -1 leaves the display
        // time to the service. Actions come as pairs of key and label, so "default" needs the
        // empty string after it.
        const QDBusReply<uint> reply =
            service.call(QStringLiteral("Notify"), tavrel::foundation::qzBundleName(), uint(0),
                         notification.imagePath.value_or(QString()), notification.title, body,
                         QStringList{QStringLiteral("default"), QString()}, hints, -1);
        if (!reply.isValid()) {
            if (error)
                *error = reply.error().message();
            return false;
        }
        // Reached only after a valid reply, so the callback never learns an id for a refused
        // notification.
        if (m_delivered)
            m_delivered(reply.value(), notification.userInfo);
        return true;
    }

private:
    NotificationDelivered m_delivered;
};

} // namespace

std::shared_ptr<ImportNotifier> makeFreedesktopImportNotifier(NotificationDelivered delivered)
{
    return std::make_shared<FreedesktopImportNotifier>(std::move(delivered));
}

} // namespace tavrel::import
