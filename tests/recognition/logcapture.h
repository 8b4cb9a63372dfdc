#pragma once

#include "foundation/log.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace recognition::test {

// Collects every log line written while it lives, so tests can check what a
// failure told the log.
class LogCapture
{
public:
    struct Line
    {
        std::uint8_t level;
        QString message;
        QString file;
        QString function;
        int line;
        QString context;
    };

    LogCapture();
    ~LogCapture();

    std::vector<Line> lines() const;
    bool contains(const QString &fragment) const;
    int count(const QString &fragment) const;
    std::optional<Line> find(const QString &fragment) const;

private:
    class Handler;
    std::shared_ptr<Handler> m_handler;
};

} // namespace recognition::test
