#include "foundation/log.h"

#include "foundation/foundationcontract.h"
#include "foundation/userdefaults.h"

#include <QDebug>

#include <algorithm>

namespace tavrel::foundation {

QzLogHub &QzLogHub::shared()
{
    static QzLogHub hub;
    return hub;
}

void QzLogHub::addHandler(std::shared_ptr<QzLogHandler> handler)
{
    if (!handler)
        return;
    std::lock_guard guard(m_lock);
    for (const auto &h : m_handlers)
        if (matchesHandler(h.get(), handler.get()))
            return;
    m_handlers.push_back(std::move(handler));
}

void QzLogHub::removeHandler(const QzLogHandler *handler)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_handlers, [&](const auto &h) { return matchesHandler(h.get(), handler); });
}

std::size_t QzLogHub::handlerCount() const
{
    std::lock_guard guard(m_lock);
    return m_handlers.size();
}

void QzLogHub::log(std::uint8_t level, const char *file, const char *function, int line,
                   const std::optional<QString> &context, const QString &message,
                   const QVariant &userInfo)
{
    std::vector<std::shared_ptr<QzLogHandler>> copy;
    {
        std::lock_guard guard(m_lock);
        copy = m_handlers;
    }
    for (const auto &h : copy)
        h->log(level, file, function, line, context, message, userInfo);
}

void QzLogHub::flush()
{
    std::vector<std::shared_ptr<QzLogHandler>> copy;
    {
        std::lock_guard guard(m_lock);
        copy = m_handlers;
    }
    for (const auto &h : copy)
        h->flush();
}

// Registers the kit logger handler; defined next to the kit logger.
void qzRegisterKitLogHandler(QzLogHub &hub);

QzLogger &qzLog()
{
    static QzLogger *logger = [] {
        auto &hub = QzLogHub::shared();
        qzRegisterKitLogHandler(hub);
        return new QzLogger(std::nullopt, hub);
    }();
    return *logger;
}

QString qzDumpText(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

bool qzIsDebug()
{
    // Read once: debug-only behaviour must not switch halfway through a run.
    static const bool debug = QzUserDefaults::standard().boolForKey(contract::debugKey);
    return debug;
}

} // namespace tavrel::foundation
