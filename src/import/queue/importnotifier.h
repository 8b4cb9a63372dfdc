#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::import {

// The user notification at the end of a batch.
struct ImportNotification
{
    QString identifier; // "import-" and a new UUID
    QString title;
    QString subtitle;
    QString body;
    QVariantMap userInfo;              // "uid" of the first document
    std::optional<QString> imagePath;  // PNG thumbnail on white
};

// Who delivers import notifications: the desktop's notification service,
// or a recording stand-in where none runs (tests, headless).
class ImportNotifier
{
public:
    virtual ~ImportNotifier() = default;
    // False, with the reason in error, when the notification was refused.
    virtual bool deliver(const ImportNotification &notification, QString *error) = 0;
};

// org.freedesktop.Notifications on the session bus. A click on the
// notification is its default action; delivered learns the service's id of
// each notification with its user information, to answer the click.
using NotificationDelivered = std::function<void(uint id, const QVariantMap &userInfo)>;
std::shared_ptr<ImportNotifier> makeFreedesktopImportNotifier(NotificationDelivered delivered = {});

} // namespace tavrel::import
