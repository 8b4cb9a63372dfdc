#pragma once

#include "foundation/log.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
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

// Crash reports are written to a local folder; none leaves the computer
// without the user's yes (asked once, in every build), and only to the
// address the settings name.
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
    // Reports that may be sent now: none without consent or an address.
    QStringList reportsToSend() const;
    QString folder() const { return m_folder; }
    std::shared_ptr<CrashBreadcrumbs> breadcrumbs() const { return m_breadcrumbs; }

    // Writes one report (reason and breadcrumbs); its path, empty on failure.
    // Safe to call from the terminate handler.
    QString writeReport(const QString &reason) const;
    bool didCrashLastTime() const { return m_crashedLastTime; }

private:
    QString m_folder;
    tavrel::foundation::QzUserDefaults &m_defaults;
    std::shared_ptr<CrashBreadcrumbs> m_breadcrumbs = std::make_shared<CrashBreadcrumbs>();
    bool m_crashedLastTime = false;
};

} // namespace tavrel::app
