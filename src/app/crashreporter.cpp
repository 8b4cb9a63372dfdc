#include "app/crashreporter.h"

#include "app/appdefaults.h"

#include "foundation/log.h"
#include "foundation/orvlog.h"
#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocale>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <QUrlQuery>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace tavrel::app {

namespace {

CrashReporter *g_reporter = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;

QString markerPath(const QString &folder)
{
    return folder + QStringLiteral("/running");
}

[[noreturn]] void onTerminate()
{
    QString reason = QStringLiteral("uncaught exception");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            reason = QStringLiteral("uncaught exception of type %1").arg(QString::fromLatin1(typeid(e).name()));
        } catch (...) {
        }
    }
    if (g_reporter)
        g_reporter->writeReport(reason);
    tavrel::foundation::OrvLog::sharedObject().flush();
    std::abort();
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && g_reporter)
        g_reporter->writeReport(QStringLiteral("fatal error in %1").arg(QString::fromLatin1(context.function ? context.function : "?")));
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
}

} // namespace

void CrashBreadcrumbs::log(std::uint8_t level, const char *file, const char *function, int line,
                           const std::optional<QString> &, const QString &message, const QVariant &)
{
    QString crumb = QStringLiteral("%1 %2:%3 %4")
                        .arg(level, 2, 16, QLatin1Char('0'))
                        .arg(QFileInfo(QString::fromUtf8(file ? file : "")).fileName())
                        .arg(line)
                        .arg(QString::fromUtf8(function ? function : ""));
    const QString tag = topicTag(message);
    if (!tag.isEmpty())
        crumb += QLatin1Char(' ') + tag;
    std::lock_guard guard(m_lock);
    m_lines.push_back(crumb);
    while (m_lines.size() > m_capacity)
        m_lines.pop_front();
}

QStringList CrashBreadcrumbs::lines() const
{
    std::lock_guard guard(m_lock);
    return QStringList(m_lines.begin(), m_lines.end());
}

QString CrashBreadcrumbs::topicTag(const QString &message)
{
    static const QRegularExpression tag(QStringLiteral("^#[A-Za-z]+( [0-9]+\\.[A-Za-z0-9]+)?"));
    const QRegularExpressionMatch match = tag.match(message);
    return match.hasMatch() ? match.captured(0) : QString();
}

void CrashErrorEvents::log(std::uint8_t level, const char *file, const char *function, int line,
                           const std::optional<QString> &, const QString &message, const QVariant &)
{
    if (level != 0x01)
        return;
    const QString place = QStringLiteral("%1:%2").arg(QFileInfo(QString::fromUtf8(file ? file : "")).fileName()).arg(line);
    {
        std::lock_guard guard(m_lock);
        const QDateTime now = m_now();
        if (m_lastEvent && m_lastEvent->msecsTo(now) <= 5000)
            return;
        // One event per place and run: a loop that fails the same way
        // again and again is one problem.
        if (m_seen.contains(place))
            return;
        m_seen.insert(place);
        m_lastEvent = now;
    }
    QString reason = QStringLiteral("error at %1 in %2").arg(place, QString::fromUtf8(function ? function : "?"));
    const QString tag = CrashBreadcrumbs::topicTag(message);
    if (!tag.isEmpty())
        reason += QLatin1Char(' ') + tag;
    m_reporter.writeReport(reason, QStringLiteral("error"));
}

std::optional<QUrl> issueTrackerURL(IssueKind kind, const tavrel::foundation::QzUserDefaults &defaults)
{
    const std::optional<QString> setting = defaults.stringForKey(keys::issueTrackerURL);
    if (!setting)
        return std::nullopt;
    QUrl url(setting->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/tavrel-api/issues/new"));
    const QString info = releaseId() + QLatin1Char(' ') + defaults.stringForKey(keys::appUserId).value_or(QString());
    const bool bug = kind == IssueKind::bugReport;
    const QString body = (bug ? QStringLiteral("Please describe how the error can be reproduced:")
                              : QStringLiteral("Please explain your idea to make the app better:")) +
                         QStringLiteral("\n\n\nApp Version Info:\n") + info;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("labels"), bug ? QStringLiteral("linux,bug_report") : QStringLiteral("linux,feature_request"));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

QString CrashReporter::systemMachine()
{
    utsname name{};
    if (::uname(&name) != 0) {
        QZ_LOG_ERROR(QStringLiteral("System Info Error: uname failed"));
        return {};
    }
    return QString::fromUtf8(name.machine);
}

int CrashReporter::systemPhysicalMemoryInGB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        QZ_LOG_WARNING(QStringLiteral("System Info Error: the memory size is not known"));
        return -1;
    }
    return int((qint64(pages) * qint64(pageSize)) / (qint64(1) << 30));
}

void CrashReporter::logStart() const
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    QZ_LOG_INFO(QStringLiteral("Tavrel app started"));
    QZ_LOG_INFO(QStringLiteral("  Release:   ") + releaseId());
    QZ_LOG_INFO(QStringLiteral("  ID:        ") + m_defaults.stringForKey(keys::appUserId).value_or(QString()));
    QZ_LOG_INFO(QStringLiteral("  Machine:   ") + systemMachine());
    QZ_LOG_INFO(QStringLiteral("  OS:        ") + QSysInfo::prettyProductName());
    QZ_LOG_INFO(QStringLiteral("  Memory:    ") +
                (pages > 0 && pageSize > 0 ? QLocale::c().formattedDataSize(qint64(pages) * qint64(pageSize)) : QString()));
    QZ_LOG_INFO(QStringLiteral("  CPUs:      %1").arg(QThread::idealThreadCount()));
    if (m_crashedLastTime)
        QZ_LOG_INFO(QStringLiteral("Did crash last time"));
}

CrashReporter::CrashReporter(QString folder, tavrel::foundation::QzUserDefaults &defaults)
    : m_folder(std::move(folder)), m_defaults(defaults)
{
}

CrashReporter::~CrashReporter()
{
    if (g_reporter != this)
        return;
    // An orderly end: the next start finds no marker.
    QFile::remove(markerPath(m_folder));
    tavrel::foundation::OrvLog::sharedObject().removeLogHandler(m_breadcrumbs.get());
    tavrel::foundation::OrvLog::sharedObject().removeLogHandler(m_errorEvents.get());
    std::set_terminate(g_previousTerminate);
    qInstallMessageHandler(g_previousMessageHandler);
    g_reporter = nullptr;
}

CrashReporter *CrashReporter::instance()
{
    return g_reporter;
}

void CrashReporter::install()
{
    QDir().mkpath(m_folder);
    // A marker left behind by the last run means it did not end in order.
    m_crashedLastTime = QFileInfo::exists(markerPath(m_folder));
    QFile marker(markerPath(m_folder));
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    // The installation's own id for reports and the support form, and the
    // day it first ran; both made once.
    if (!m_defaults.stringForKey(keys::appUserId))
        m_defaults.setValue(keys::appUserId, tavrel::foundation::qzNewId().left(10));
    if (!m_defaults.stringForKey(keys::appFirstLaunch))
        m_defaults.setValue(keys::appFirstLaunch, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    g_reporter = this;
    tavrel::foundation::OrvLog::sharedObject().addLogHandler(m_breadcrumbs);
    tavrel::foundation::OrvLog::sharedObject().addLogHandler(m_errorEvents);
    g_previousTerminate = std::set_terminate(onTerminate);
    g_previousMessageHandler = qInstallMessageHandler(onMessage);
}

CrashReporter::Consent CrashReporter::consent() const
{
    const QVariant value = m_defaults.object(keys::crashReportConsent);
    if (!value.isValid())
        return Consent::notAsked;
    return m_defaults.boolForKey(keys::crashReportConsent) ? Consent::granted : Consent::refused;
}

void CrashReporter::setConsent(bool granted)
{
    m_defaults.setValue(keys::crashReportConsent, granted);
}

void CrashReporter::clearConsent()
{
    m_defaults.removeObject(keys::crashReportConsent);
}

std::optional<QUrl> CrashReporter::reportAddress() const
{
    const auto setting = m_defaults.stringForKey(keys::crashReportAddress);
    if (!setting)
        return std::nullopt;
    const QUrl address(setting->trimmed(), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

namespace {

QStringList reportsIn(const QString &folder)
{
    QStringList reports;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.crash"), QStringLiteral("*.error")}, QDir::Files, QDir::Name))
        reports << QDir(folder).filePath(name);
    return reports;
}

} // namespace

QStringList CrashReporter::reportsToSend() const
{
    if (consent() != Consent::granted || !reportAddress())
        return {};
    return reportsIn(m_folder);
}

QStringList CrashReporter::reportsToAsk() const
{
    if (consent() != Consent::notAsked || !reportAddress())
        return {};
    return reportsIn(m_folder);
}

QString CrashReporter::problemOf(const QString &reportPath)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The reason is among the first lines; a report is never read whole here.
    for (int line = 0; line < 16 && !file.atEnd(); ++line) {
        const QByteArray text = file.readLine(4096).trimmed();
        if (text.startsWith("Reason: "))
            return QString::fromUtf8(text.mid(8));
    }
    return {};
}

QString CrashReporter::writeReport(const QString &reason, const QString &suffix) const
{
    QDir().mkpath(m_folder);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Two reports of one millisecond each keep their own file.
    QString path = QDir(m_folder).filePath(QStringLiteral("%1.%2").arg(stamp, suffix));
    for (int n = 2; QFileInfo::exists(path) && n < 100; ++n)
        path = QDir(m_folder).filePath(QStringLiteral("%1-%2.%3").arg(stamp).arg(n).arg(suffix));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray text;
    text += "Tavrel " + tavrel::foundation::versionString().toUtf8() + "\n";
    text += "Release: " + releaseId().toUtf8() + "\n";
    text += "Reason: " + reason.toUtf8() + "\n";
    text += "Breadcrumbs:\n";
    for (const QString &line : m_breadcrumbs->lines())
        text += "  " + line.toUtf8() + "\n";
    file.write(text);
    return file.commit() ? path : QString();
}

} // namespace tavrel::app
