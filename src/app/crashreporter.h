#pragma once

#include "foundation/log.h"

#include <QDateTime>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The trail of the last log lines a crash report carries. Log messages may
// hold a record's values (titles, amounts, names), so a breadcrumb keeps
// only where a line came from and its level and topic tag, never its text.
class CrashBreadcrumbs : public tavrel::foundation::QzLogHandler
{
public:
    explicit CrashBreadcrumbs(std::size_t capacity = 200) : m_capacity(capacity) {}
    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message, const QVariant &userInfo) override;
    void flush() override {}
    QStringList lines() const;

    // "#lib 3.abc" and the like: the tag a line begins with, else nothing.
    static QString topicTag(const QString &message);

private:
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    std::deque<QString> m_lines;
};

class CrashReporter;

// Error lines become error events: a report ("*.error") in the reporter's
// folder, at most one per five seconds (counted from the last event made)
// and one per place in the code per run. Like a breadcrumb an event holds
// where the line came from, never its text.
class CrashErrorEvents : public tavrel::foundation::QzLogHandler
{
public:
    explicit CrashErrorEvents(const CrashReporter &reporter, std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc)
        : m_reporter(reporter), m_now(std::move(now))
    {
    }
    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message, const QVariant &userInfo) override;
    void flush() override {}

private:
    const CrashReporter &m_reporter;
    const std::function<QDateTime()> m_now;
    std::mutex m_lock;
    std::optional<QDateTime> m_lastEvent;
    QSet<QString> m_seen;
};

// Where a bug report or a feature request is written: the issue tracker's
// form, its address a setting (https only), with the version and the
// installation's id in the text.
enum class IssueKind { bugReport, featureRequest };
std::optional<QUrl> issueTrackerURL(IssueKind kind, const tavrel::foundation::QzUserDefaults &defaults);

// Crash reports are written to a local folder; none leaves the computer
// without the user's yes, and only to the address the settings name. The
// yes is given for each report (the consent is not yet chosen: "ask each
// time"), or once for all of them; a no for all of them sends none.
class CrashReporter
{
public:
    enum class Consent { notAsked, granted, refused };

    CrashReporter(QString folder, tavrel::foundation::QzUserDefaults &defaults);
    ~CrashReporter();
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    // Attaches the breadcrumbs to the kit logger and installs the handlers
    // that write a report for a fatal exception or a fatal message and then
    // end the process.
    void install();
    static CrashReporter *instance();

    Consent consent() const;
    void setConsent(bool granted);
    // Back to asking for each report.
    void clearConsent();
    // Reports that may be sent now: none without consent or an address.
    QStringList reportsToSend() const;
    // Reports waiting for the user's yes, one by one: those of the folder
    // while the consent is not chosen and an address is set.
    QStringList reportsToAsk() const;
    // What went wrong, as a report says it: its reason line.
    static QString problemOf(const QString &reportPath);
    // Where they go: the settings' address when it is an https one.
    std::optional<QUrl> reportAddress() const;
    QString folder() const { return m_folder; }
    std::shared_ptr<CrashBreadcrumbs> breadcrumbs() const { return m_breadcrumbs; }

    // Writes one report (reason and breadcrumbs); its path, empty on failure.
    // Safe to call from the terminate handler.
    QString writeReport(const QString &reason, const QString &suffix = QStringLiteral("crash")) const;
    std::shared_ptr<CrashErrorEvents> errorEvents() const { return m_errorEvents; }

    // The processor architecture, the physical memory in whole GiB (-1 when
    // unknown) and the start lines of the log that name them.
    static QString systemMachine();
    static int systemPhysicalMemoryInGB();
    void logStart() const;
    bool didCrashLastTime() const { return m_crashedLastTime; }

private:
    QString m_folder;
    tavrel::foundation::QzUserDefaults &m_defaults;
    std::shared_ptr<CrashBreadcrumbs> m_breadcrumbs = std::make_shared<CrashBreadcrumbs>();
    std::shared_ptr<CrashErrorEvents> m_errorEvents = std::make_shared<CrashErrorEvents>(*this);
    bool m_crashedLastTime = false;
};

} // namespace tavrel::app
