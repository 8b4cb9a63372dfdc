#pragma once

#include <QString>

#include <optional>

namespace tavrel::sidebar {

// The count on the application's launcher icon (the dock or task bar
// entry): the number of unconfirmed documents, or none to remove it.
class LauncherBadge
{
public:
    virtual ~LauncherBadge() = default;
    virtual void setCount(std::optional<qint64> count) = 0;
};

// The freedesktop launcher-entry signal ("com.canonical.Unity.LauncherEntry"
// on the session bus), which the KDE, GNOME dock and Unity task bars read.
// Without a session bus nothing is sent.
class UnityLauncherBadge final : public LauncherBadge
{
public:
    // `desktopFile` names the application's desktop entry ("….desktop");
    // `connectionName` a bus connection made with that name, the session
    // bus when empty.
    explicit UnityLauncherBadge(QString desktopFile, QString connectionName = QString());
    void setCount(std::optional<qint64> count) override;

private:
    QString m_appUri;
    QString m_connectionName;
};

} // namespace tavrel::sidebar
