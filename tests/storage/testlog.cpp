/*
 * Collects log lines in memory for tests: install registers a handler with the shared hub, log
 * appends under a lock, and the query methods search a copy. LogCapture takes the handler off the
 * hub when it goes out of scope.
 */
#include "testlog.h"

std::shared_ptr<CapturedLog> CapturedLog::install()
{
    auto log = std::make_shared<CapturedLog>();
    foundation::qzLog();
    foundation::QzLogHub::shared().addHandler(log);
    return log;
}

void CapturedLog::log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
                      const QString &message, const QVariant &userInfo)
{
    std::lock_guard guard(m_lock);
    m_lines.push_back({level, message, userInfo});
}

std::vector<CapturedLog::Line> CapturedLog::lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

QStringList CapturedLog::messages() const
{
    QStringList out;
    for (const auto &l : lines())
        out << l.message;
    return out;
}

bool CapturedLog::contains(const QString &part) const
{
    return count(part) > 0;
}

int CapturedLog::count(const QString &part) const
{
    int n = 0;
    // lines() takes the lock itself and returns a copy. Holding m_lock here as well would
    // deadlock, since std::mutex is not recursive.
    for (const auto &l : lines())
        if (l.message.contains(part))
            ++n;
    return n;
}

void CapturedLog::clear()
{
    std::lock_guard guard(m_lock);
    m_lines.clear();
}

LogCapture::~LogCapture()
{
    foundation::QzLogHub::shared().removeHandler(log.get());
}
