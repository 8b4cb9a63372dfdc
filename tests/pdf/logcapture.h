/*
 * Collects log messages by registering a handler with the shared log hub for as long as a
 * LogCapture exists. The handler appends under its mutex and lines() copies the list under the
 * same mutex, so messages may arrive from another thread while a test reads.
 */
#pragma once

#include "foundation/log.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace pdftest {

// Records every log line while it lives.
class LogCapture
{
public:
    LogCapture() : m_handler(std::make_shared<Handler>()) { foundation::QzLogHub::shared().addHandler(m_handler); }
    ~LogCapture() { foundation::QzLogHub::shared().removeHandler(m_handler.get()); }
    QStringList lines() const
    {
        std::lock_guard lock(m_handler->mutex);
        return m_handler->lines;
    }
    // Searches a copy, so the mutex is not held during the comparison.
    bool contains(const QString &part) const
    {
        for (const QString &l : lines())
            if (l.contains(part))
                return true;
        return false;
    }

private:
    struct Handler : foundation::QzLogHandler
    {
        std::mutex mutex;
        QStringList lines;
        // Just the message text is kept; level, source position and the other arguments are
        // dropped.
        void log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &, const QString &message,
                 const QVariant &) override
        {
            std::lock_guard lock(mutex);
            lines << message;
        }
        void flush() override {}
    };
    std::shared_ptr<Handler> m_handler;
};

} // namespace pdftest
