#pragma once

#include "foundation/log.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// Captures log lines while alive so that tests can check the texts a user
// reads in the library's log.
class CapturedLog : public foundation::QzLogHandler
{
public:
    struct Line
    {
        std::uint8_t level;
        QString message;
        QVariant userInfo;
    };

    static std::shared_ptr<CapturedLog> install();
    ~CapturedLog() override = default;

    void log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
             const QString &message, const QVariant &userInfo) override;
    void flush() override {}

    std::vector<Line> lines() const;
    QStringList messages() const;
    bool contains(const QString &part) const;
    int count(const QString &part) const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};

// Removes the handler from the hub when the test ends.
class LogCapture
{
public:
    LogCapture() : log(CapturedLog::install()) {}
    ~LogCapture();
    CapturedLog *operator->() const { return log.get(); }
    std::shared_ptr<CapturedLog> log;
};
