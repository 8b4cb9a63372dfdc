#include "app/notificationresponses.h"

#include "app/appdelegate.h"

#include "foundation/log.h"

#include <QDBusConnection>
#include <QPointer>

#include <algorithm>

namespace tavrel::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationResponses::NotificationResponses(KVAppDelegate &delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate)
{
}

NotificationResponses::~NotificationResponses() = default;

bool NotificationResponses::install()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Bound to the service's name: the bus hands over only what its owner
    // sends, not what any other program claims about our notifications.
    return bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                       SLOT(actionInvoked(uint, QString)));
}

void NotificationResponses::remember(uint id, const QVariantMap &userInfo)
{
    if (id == 0)
        return;
    // A notification closed on the screen may still be clicked in the
    // desktop's list of them: they are kept, the oldest going first.
    constexpr int kept = 200;
    if (m_delivered.size() >= kept)
        m_delivered.erase(std::min_element(m_delivered.keyBegin(), m_delivered.keyEnd()).base());
    m_delivered.insert(id, userInfo);
}

void NotificationResponses::actionInvoked(uint id, const QString &action)
{
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.constEnd())
        return;
    const QString uid = found->value(QStringLiteral("uid")).toString();
    QZ_LOG_INFO(QStringLiteral("Notification response: ") + action);
    const QPointer<NotificationResponses> self(this);
    m_delegate.openDefaultDocumentAndDisplay(true, [self, uid] {
        if (self)
            emit self->notificationAnswered(uid);
    });
}

} // namespace tavrel::app
