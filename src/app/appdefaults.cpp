#include "app/appdefaults.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

namespace tavrel::app {

QVariantMap factoryDefaults()
{
    return {
        {keys::firstLaunchCheck, false},
        // A beta build takes beta updates unless told otherwise.
        {keys::beta, tavrel::foundation::versionString().contains(QLatin1Char('b'))},
        {keys::tempFolderCleanup, false},
        {keys::debug, false},
        {keys::reminderActive, true},
        {keys::reminderPeriod, 0},
        {keys::reminderEndOf, 0},
        {keys::updateCheckInterval, 86400},
        {keys::automaticUpdateChecks, false},
        // Base64url of 20 MiB of PDF, the largest link content taken.
        {keys::importURLMaxBytes, 20 * 1024 * 1024},
        // Registered at every start, so that an installation whose first
        // start registered it once still detects the language.
        {keys::visionGuessLanguage, true},
        {keys::visionBest, true},
        {keys::visionLangCorrection, false},
        {keys::sidebarVisible, true},
    };
}

void registerAppDefaults(tavrel::foundation::QzUserDefaults &defaults)
{
    defaults.registerDefaults(factoryDefaults());
}

namespace {

QString madeOnce(tavrel::foundation::QzUserDefaults &defaults, const QString &key)
{
    if (const auto existing = defaults.stringForKey(key); existing && !existing->isEmpty())
        return *existing;
    const QString id = tavrel::foundation::qzNewId();
    defaults.setValue(key, id);
    return id;
}

} // namespace

QString installationId(tavrel::foundation::QzUserDefaults &defaults)
{
    return madeOnce(defaults, keys::installationId);
}

QString deviceId(tavrel::foundation::QzUserDefaults &defaults)
{
    return madeOnce(defaults, keys::deviceId);
}

QString buildNumber()
{
    return QStringLiteral(TAVREL_BUILD);
}

QString releaseId()
{
    return QStringLiteral("de.brannock.tavrel@%1+%2").arg(tavrel::foundation::versionString(), buildNumber());
}

} // namespace tavrel::app
