/*
 * Registers a handler with the shared QzLogHub on construction and removes it on destruction. Log
 * calls append to the handler's list, and tests read copies of it.
 */
#pragma once

#include "foundation/log.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <utility>

// Collects the log lines written while it lives, for tests that check what a
// function logged.
class LogCapture
{
public:
    struct Line
    {
        std::uint8_t level;
        QString message;
    };

    LogCapture() : m_handler(std::make_shared<Handler>()) { foundation::QzLogHub::shared().addHandler(m_handler); }
    ~LogCapture() { foundation::QzLogHub::shared().removeHandler(m_handler.get()); }
    // A copy would share the handler, and its destructor would remove it while the original still
    // collects.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Line> lines() const
    {
        // Lines may arrive from other threads, so the list is copied under the handler's lock.
        std::lock_guard lock(m_handler->mutex);
        return m_handler->lines;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const Line &l : lines())
            out << l.message;
        return out;
    }

private:
    struct Handler : foundation::QzLogHandler
    {
        std::mutex mutex;
        std::vector<Line> lines;
        // Keeps level and message only; the other arguments are dropped.
        void log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
                 const QString &message, const QVariant &) override
        {
            std::lock_guard lock(mutex);
            lines.push_back({level, message});
        }
        void flush() override {}
    };
    std::shared_ptr<Handler> m_handler;
};
