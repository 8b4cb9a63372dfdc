#include "app/supportform.h"

#include "app/appdefaults.h"

#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

namespace tavrel::app {

namespace {

bool isSensitiveKey(const QString &key)
{
    static const QRegularExpression sensitive(
        QStringLiteral("password|secret|token|key|cid|userid|deviceid|url|path|folder|address|mail|name|iban"),
        QRegularExpression::CaseInsensitiveOption);
    return sensitive.match(key).hasMatch();
}

} // namespace

QVariantMap redactedSettings(const QVariantMap &settings)
{
    QVariantMap out;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QVariant &value = it.value();
        const bool plain = value.metaType() == QMetaType::fromType<bool>() || value.metaType() == QMetaType::fromType<int>()
                           || value.metaType() == QMetaType::fromType<qlonglong>()
                           || value.metaType() == QMetaType::fromType<double>();
        // Numbers and switches say how the program is set up; texts may say
        // who uses it.
        out.insert(it.key(), plain && !isSensitiveKey(it.key()) ? value : QVariant(QStringLiteral("<redacted>")));
    }
    return out;
}

SupportPackage collectSupportPackage(const QString &folder, const tavrel::foundation::QzUserDefaults &defaults,
                                     const QStringList &settingKeys)
{
    SupportPackage package;
    package.folder = folder;
    QDir().mkpath(folder);
    QVariantMap own;
    for (const QString &key : settingKeys) {
        if (defaults.hasPersistentValue(key))
            own.insert(key, defaults.object(key));
    }
    QJsonObject object = QJsonObject::fromVariantMap(redactedSettings(own));
    object.insert(QStringLiteral("_version"), tavrel::foundation::versionString());
    object.insert(QStringLiteral("_system"), QSysInfo::prettyProductName());
    const QString path = QDir(folder).filePath(QStringLiteral("settings.json"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(object).toJson());
        if (file.commit())
            package.files << path;
    }
    return package;
}

} // namespace tavrel::app
