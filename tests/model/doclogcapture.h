#pragma once

#include "foundation/log.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// Collects the lines logged while it lives, so a test can assert on the
// warnings an operation gives (and on the ones it must not give).
class DocLogCapture
{
public:
    DocLogCapture() : m_handler(std::make_shared<Handler>())
    {
        foundation::qzLog(); // make sure the hub exists before we join it
        foundation::QzLogHub::shared().addHandler(m_handler);
    }
    ~DocLogCapture() { foundation::QzLogHub::shared().removeHandler(m_handler.get()); }

    QStringList lines() const
    {
        std::lock_guard guard(m_handler->lock);
        return m_handler->lines;
    }
    QStringList linesAt(foundation::QzLogLevel level) const
    {
        std::lock_guard guard(m_handler->lock);
        QStringList out;
        for (qsizetype i = 0; i < m_handler->lines.size(); ++i) {
            if (m_handler->levels[i] == static_cast<std::uint8_t>(level))
                out.append(m_handler->lines[i]);
        }
        return out;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    struct Handler final : foundation::QzLogHandler
    {
        mutable std::mutex lock;
        QStringList lines;
        QList<std::uint8_t> levels;
        void log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
                 const QString &message, const QVariant &) override
        {
            std::lock_guard guard(lock);
            lines.append(message);
            levels.append(level);
        }
        void flush() override {}
    };
    std::shared_ptr<Handler> m_handler;
};
