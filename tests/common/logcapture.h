/*
 * Taps the program's log hub for the lifetime of an object and answers questions about the
 * messages that came through. A handler joined to the hub appends each record to a vector under a
 * mutex, and lines() copies that vector under the same mutex. The other queries work on such a
 * copy, so an answer describes one moment and logging that goes on meanwhile cannot disturb the
 * loop behind it.
 */
#pragma once

#include "foundation/log.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

// Collects every line logged while it lives, so a test can check what an
// operation told the log (and what it must not have told it).
class LogCapture
{
public:
    // Owns its texts, since the handler is given file and function as plain pointers. A record
    // without a context gets an empty string here and so looks the same as one with an empty
    // context.
    struct Line
    {
        std::uint8_t level;
        QString message;
        QString file;
        QString function;
        int line;
        QString context;
        QVariant userInfo;
    };

    LogCapture() : m_handler(std::make_shared<Handler>())
    {
        tavrel::foundation::qzLog(); // the hub exists before it is joined
        tavrel::foundation::QzLogHub::shared().addHandler(m_handler);
    }
    ~LogCapture() { tavrel::foundation::QzLogHub::shared().removeHandler(m_handler.get()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Line> lines() const
    {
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
    // Compares for equality: more severe lines are left out just as milder ones are.
    QStringList messagesAt(tavrel::foundation::QzLogLevel level) const
    {
        QStringList out;
        for (const Line &l : lines())
            if (l.level == static_cast<std::uint8_t>(level))
                out << l.message;
        return out;
    }
    // Lines holding part anywhere.
    bool contains(const QString &part) const { return find(part).has_value(); }
    int count(const QString &part) const
    {
        return countWhere([&](const QString &m) { return m.contains(part); });
    }
    // Hands back a copy of the earliest match, which clear() does not touch. An empty part is
    // contained in every message, so it finds the first line.
    std::optional<Line> find(const QString &part) const
    {
        for (const Line &l : lines())
            if (l.message.contains(part))
                return l;
        return std::nullopt;
    }
    // Lines that are exactly text.
    int countExactly(const QString &text) const
    {
        return countWhere([&](const QString &m) { return m == text; });
    }
    // Index of the first line that is exactly text, -1 when there is none.
    int indexOf(const QString &text) const
    {
        const auto all = lines();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].message == text)
                return int(i);
        return -1;
    }
    // Lines starting with prefix; after() gives their texts behind it, in order.
    int countStartingWith(const QString &prefix) const
    {
        return countWhere([&](const QString &m) { return m.startsWith(prefix); });
    }
    // With the prefix "open: " the line "open: a.pdf" gives "a.pdf". A line that is nothing but
    // the prefix gives an empty text and keeps its place in the list.
    QStringList after(const QString &prefix) const
    {
        QStringList out;
        for (const Line &l : lines())
            if (l.message.startsWith(prefix))
                out << l.message.mid(prefix.size());
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_handler->mutex);
        m_handler->lines.clear();
    }

private:
    template <class Pred>
    int countWhere(Pred pred) const
    {
        int n = 0;
        for (const Line &l : lines())
            n += pred(l.message) ? 1 : 0;
        return n;
    }

    struct Handler final : tavrel::foundation::QzLogHandler
    {
        // Lets log() on one thread and a query or clear() on another share the vector.
        mutable std::mutex mutex;
        std::vector<Line> lines;
        void log(std::uint8_t level, const char *file, const char *function, int line,
                 const std::optional<QString> &context, const QString &message, const QVariant &userInfo) override
        {
            std::lock_guard lock(mutex);
            lines.push_back({level, message, QString::fromUtf8(file ? file : ""),
                             QString::fromUtf8(function ? function : ""), line, context.value_or(QString()), userInfo});
        }
        void flush() override {}
    };
    std::shared_ptr<Handler> m_handler;
};

} // namespace testsupport
