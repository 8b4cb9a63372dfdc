/*
 * Gathers log lines in memory by registering a handler with the shared log hub for as long as a
 * LogCapture lives. The hub calls log, which appends to the handler's list, and the queries search
 * a copy of that list.
 */
#include "logcapture.h"

namespace recognition::test {

class LogCapture::Handler final : public foundation::QzLogHandler
{
public:
    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message, const QVariant &) override
    {
        // Lines may arrive from another thread while a test is reading, so writing and copying
        // share this mutex.
        std::lock_guard lock(mutex);
        lines.push_back({level, message, QString::fromUtf8(file ? file : ""), QString::fromUtf8(function ? function : ""),
                         line, context.value_or(QString())});
    }
    void flush() override {}
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

LogCapture::LogCapture() : m_handler(std::make_shared<Handler>())
{
    foundation::qzLog();
    foundation::QzLogHub::shared().addHandler(m_handler);
}

LogCapture::~LogCapture()
{
    foundation::QzLogHub::shared().removeHandler(m_handler.get());
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    // Returns a copy, so callers can iterate without holding the lock.
    std::lock_guard lock(m_handler->mutex);
    return m_handler->lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    return count(fragment) > 0;
}

int LogCapture::count(const QString &fragment) const
{
    // Counts matching lines, not occurrences within a line.
    int n = 0;
    for (const auto &l : lines())
        n += l.message.contains(fragment) ? 1 : 0;
    return n;
}

std::optional<LogCapture::Line> LogCapture::find(const QString &fragment) const
{
    for (const auto &l : lines())
        if (l.message.contains(fragment))
            return l;
    return std::nullopt;
}

} // namespace recognition::test
