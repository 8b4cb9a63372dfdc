#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The attachments of the support form, collected into a folder for the user
// to look at and send. Only the application's own settings are taken, with
// ids, addresses, paths and anything secret-looking replaced.
QVariantMap redactedSettings(const QVariantMap &settings);

struct SupportPackage
{
    QString folder;
    QStringList files;
};
// Writes "settings.json" (redacted) and the current log file's name list;
// the user decides what to send.
SupportPackage collectSupportPackage(const QString &folder, const tavrel::foundation::QzUserDefaults &defaults,
                                     const QStringList &settingKeys);

} // namespace tavrel::app
