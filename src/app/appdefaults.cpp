/*
 * Supplies the factory values of the preferences, brings an account's stored preferences to set-up
 * version 2, and makes the ids and build strings the application names itself by. Registered
 * values are only fallbacks, while setValue stores. The set-up builds on that difference: it
 * registers first, then reads some keys and stores what it read, which pins those values for the
 * account.
 */
#include "app/appdefaults.h"

#include "pdf/smartpdfsqueezemode.h"

#include "foundation/log.h"
#include "foundation/qzbundle.h"
#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

namespace tavrel::app {

// The beta entry depends on the running version: 1.4b2 gives true, 1.4 gives false. As the map is
// registered and not stored, the answer follows the program from one version to the next.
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
        // Declared with their factory values, though nothing here reads them.
        {QStringLiteral("recoCurrency"), true},
        {QStringLiteral("recoPlainNumbers"), false},
        {QStringLiteral("recoPages"), 3},
        {QStringLiteral("ShowUnconfirmed"), false},
        {QStringLiteral("showWindowTitle"), true},
        {QStringLiteral("KVPDFAutoScales"), true},
        {QStringLiteral("KVPDFDisplayMode"), 1},
        {keys::limitPageSize, 0},
    };
}

void registerAppDefaults(tavrel::foundation::QzUserDefaults &defaults)
{
    defaults.registerDefaults(factoryDefaults());
}

void dumpDefaults(const tavrel::foundation::QzUserDefaults &defaults)
{
    for (const QString &key : {keys::appUserDefaultsVersion, keys::visionLanguage, keys::visionBest, keys::visionLangCorrection,
                               QStringLiteral("SqueezeMode"), QStringLiteral("InsertNewPagesOnTop"), keys::limitPageSize,
                               QStringLiteral("SaveAsPDFA"), QStringLiteral("SaveAsPDFLinearized")}) {
        // Read as a variant, so that a key without a value is logged as nil and not as false or 0.
        const QVariant value = defaults.object(key);
        QZ_LOG_INFO(QStringLiteral("  ") + key + QStringLiteral(" = ") + (value.isValid() ? value.toString() : QStringLiteral("nil")));
    }
}

void setupDefaults(tavrel::foundation::QzUserDefaults &defaults)
{
    QZ_LOG_INFO(QStringLiteral("Setup user defaults"));
    dumpDefaults(defaults);
    // The version is stored inside the block, which makes it run once per account: the next start
    // reads 2, and 2 is not below 2.
    if (defaults.integerForKey(keys::appUserDefaultsVersion) < 2) {
        defaults.setValue(keys::appUserDefaultsVersion, 2);
        defaults.registerDefaults({{keys::sidebarVisible, true},
                                   {keys::visionGuessLanguage, true},
                                   {keys::visionBest, true},
                                   {keys::visionLangCorrection, false},
                                   {keys::visionLanguage, QStringLiteral("en-US")}});
        // Each switch is read through the values just registered and then stored: a VisionBest the
        // user never set is stored as true. VisionGuessLanguage is registered above but left out
        // here, so it stays a fallback.
        for (const QString &key : {keys::sidebarVisible, keys::visionBest, keys::visionLangCorrection, QStringLiteral("ScreenshotOrderOut")})
            defaults.setValue(key, defaults.boolForKey(key));
        // These keys hold no switch; one without a value is skipped, so that no empty entry is
        // stored for it.
        for (const QString &key : {keys::visionLanguage, QStringLiteral("SqueezeMode"), QStringLiteral("SqueezeModeDefinitions")})
            if (const QVariant value = defaults.object(key); value.isValid())
                defaults.setValue(key, value);
    }
    // Outside the version check, so that accounts already at version 2 get these fallbacks too.
    defaults.registerDefaults({{keys::sidebarVisible, true}, {keys::visionBest, true}, {keys::visionLangCorrection, false}, {keys::limitPageSize, 0}});
    QZ_LOG_INFO(QStringLiteral("Setup user defaults (after updates)"));
    dumpDefaults(defaults);
    // The user's own compression modes take the place of the built-in ones
    // as a whole; a list that cannot be read keeps those (and says why).
    if (const auto definitions = defaults.dataForKey(QStringLiteral("SqueezeModeDefinitions")))
        tavrel::pdf::SmartPDFSqueezeMode::applyDefinitions(*definitions);
}

namespace {

// An empty stored id counts as missing. A new id is stored before it is returned, so the next call
// with the same key finds it.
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
    // An id only the earlier key holds goes on naming this computer.
    const auto previous = defaults.stringForKey(keys::previousDeviceId);
    const auto current = defaults.stringForKey(keys::deviceId);
    // With an empty "did" and a "DeviceID" of A1, A1 is copied and then returned below. When both
    // are set, "did" wins; when neither is, madeOnce makes a new id.
    if ((!current || current->isEmpty()) && previous && !previous->isEmpty())
        defaults.setValue(keys::deviceId, *previous);
    return madeOnce(defaults, keys::deviceId);
}

QString buildNumber()
{
    return tavrel::foundation::qzBuildNumber();
}

// Without a build number the text still ends in the plus sign, as in "1.4+".
QString releaseId()
{
    return QStringLiteral("de.brannock.tavrel@%1+%2").arg(tavrel::foundation::versionString(), buildNumber());
}

} // namespace tavrel::app
