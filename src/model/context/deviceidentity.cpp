#include "model/context/deviceidentity.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"

#include <QSysInfo>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace tavrel::model {

QString qzDeviceId()
{
    // Serialised so two threads asking at first use agree on one id.
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    const auto stored = defaults.stringForKey(QStringLiteral("did"));
    if (stored && !stored->isEmpty())
        return *stored;
    const QString id = tavrel::foundation::qzNewId();
    defaults.setValue(QStringLiteral("did"), id);
    return id;
}

QString qzDeviceTitle()
{
    QString user;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    // The reentrant form: titles are asked for from any thread.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        user = QString::fromLocal8Bit(found->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("Unknown Host");
    return user + QLatin1Char('@') + host;
}

} // namespace tavrel::model
