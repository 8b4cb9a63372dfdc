#pragma once

#include <QString>
#include <QVariantMap>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// Keys of the preferences the shell reads or writes.
namespace keys {
inline const QString installationId = QStringLiteral("cid");
inline const QString firstLaunchCheck = QStringLiteral("FirstLaunchCheck");
// The scanner window's mode: true shows the file-type choice (file mode).
inline const QString scannerShowFileType = QStringLiteral("ScannerShowFileType");
inline const QString lastOpenDocumentURL = QStringLiteral("KVPrefLastOpenDocumentURL");
inline const QString recentDocuments = QStringLiteral("KVRecentDocumentURLs");
inline const QString tempFolderCleanup = QStringLiteral("TempFolderCleanup");
inline const QString debug = QStringLiteral("Debug");
inline const QString reminderActive = QStringLiteral("ReminderActive");
inline const QString reminderPeriod = QStringLiteral("ReminderPeriod");
inline const QString reminderEndOf = QStringLiteral("ReminderEndOf");
inline const QString appUserId = QStringLiteral("AppUserID");
inline const QString appFirstLaunch = QStringLiteral("AppFirstLaunch");
// This computer's id, also the uid of its settings record in each library.
inline const QString deviceId = QStringLiteral("did");
// Where earlier versions kept a second id, written into the transactions.
inline const QString previousDeviceId = QStringLiteral("DeviceID");
// Crash reports leave the computer only with the user's yes; unset: not asked yet.
inline const QString crashReportConsent = QStringLiteral("CrashReportConsent");
inline const QString crashReportAddress = QStringLiteral("CrashReportAddress");
// Where the support message goes: the mail address of the maker's support.
inline const QString supportMailAddress = QStringLiteral("SupportMailAddress");
// The issue tracker's account (https), under which the project's issues lie.
inline const QString issueTrackerURL = QStringLiteral("IssueTrackerURL");
inline const QString updateFeedURL = QStringLiteral("SUFeedURL");
inline const QString updateBetaFeedURL = QStringLiteral("SUBetaFeedURL");
// Receive beta updates.
inline const QString beta = QStringLiteral("Beta");
inline const QString updateCheckInterval = QStringLiteral("SUScheduledCheckInterval");
inline const QString automaticUpdateChecks = QStringLiteral("SUEnableAutomaticChecks");
inline const QString desktopEntryOffered = QStringLiteral("DesktopEntryOffered");
inline const QString importURLMaxBytes = QStringLiteral("ImportURLMaxBytes");
// The exchange-rate service (https): none is built in, and without one the
// rates come from the day files fetched before. Its base currency, EUR
// unless set.
inline const QString exchangeRateServiceURL = QStringLiteral("ExchangeRateServiceURL");
inline const QString exchangeRateBaseCurrency = QStringLiteral("ExchangeRateBaseCurrency");
// Text recognition: detect the language, the accurate level, language correction.
inline const QString visionGuessLanguage = QStringLiteral("VisionGuessLanguage");
inline const QString visionBest = QStringLiteral("VisionBest");
inline const QString visionLangCorrection = QStringLiteral("VisionLangCorrection");
inline const QString sidebarVisible = QStringLiteral("SidebarVisible");
inline const QString visionLanguage = QStringLiteral("VisionLanguage");
// The version of the set-up already applied to this account's preferences.
inline const QString appUserDefaultsVersion = QStringLiteral("AppUserDefaultsVersion");
inline const QString limitPageSize = QStringLiteral("LimitPageSize");
} // namespace keys

// The factory values, registered at every start (never stored).
QVariantMap factoryDefaults();
void registerAppDefaults(tavrel::foundation::QzUserDefaults &defaults);
// Once per account (below version 2) the values a first start decided are
// stored explicitly, so that later factory changes leave them alone; every
// start registers the set-up's own factory values. Logs the recognition
// and PDF keys before and after.
void setupDefaults(tavrel::foundation::QzUserDefaults &defaults);
// One log line per recognition and PDF key: "  key = value".
void dumpDefaults(const tavrel::foundation::QzUserDefaults &defaults);

// The installation id: made once, kept for good.
QString installationId(tavrel::foundation::QzUserDefaults &defaults);
// This computer's id for the libraries' per-device stores; made once. It is
// the one its settings record carries, so what it writes is known by the
// name those settings give it.
QString deviceId(tavrel::foundation::QzUserDefaults &defaults);

// The build number this program was built with; empty when the build
// gave none.
QString buildNumber();
// The program's identifier, "@", its version, "+" and its build.
QString releaseId();

} // namespace tavrel::app
