/*
 * Publishes the count as a D-Bus signal; no count is remembered between calls, so each signal
 * carries both the number and whether to show it.
 */
#include "sidebar/launcherbadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tavrel::sidebar {

UnityLauncherBadge::UnityLauncherBadge(QString desktopFile, QString connectionName)
    : m_appUri(QStringLiteral("application://") + desktopFile), m_connectionName(std::move(connectionName))
{
}

void UnityLauncherBadge::setCount(std::optional<qint64> count)
{
    // A name under which no connection was made gives a disconnected object, which the next check
    // catches.
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/tavrel"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), count.value_or(0));
    // No count and a count of 0 both send 0 with false, which hides the number; 5 sends 5 with
    // true.
    properties.insert(QStringLiteral("count-visible"), count.has_value() && *count > 0);
    signal << m_appUri << properties;
    bus.send(signal);
}

} // namespace tavrel::sidebar
