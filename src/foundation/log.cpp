/*
 * Keeps the list of log handlers and passes lines on to them. The list is never altered in place:
 * a change copies it under a mutex and stores the copy atomically, while log and flush load the
 * current one and walk it. qzLog ties the process-wide logger to the shared hub.
 */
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
    // Held from load to store; otherwise two changes at once could start from the same list and
    // one would be lost.
    std::lock_guard guard(m_changing);
    const std::shared_ptr<const Handlers> current = m_handlers.load();
    for (const auto &h : *current)
        if (matchesHandler(h.get(), handler.get()))
            return;
    auto changed = std::make_shared<Handlers>(*current);
    changed->push_back(std::move(handler));
    m_handlers.store(std::move(changed));
}

void QzLogHub::removeHandler(const QzLogHandler *handler)
{
    std::lock_guard guard(m_changing);
    auto changed = std::make_shared<Handlers>(*m_handlers.load());
    std::erase_if(*changed, [&](const auto &h) { return matchesHandler(h.get(), handler); });
    m_handlers.store(std::move(changed));
}

std::size_t QzLogHub::handlerCount() const
{
    return m_handlers.load()->size();
}

std::vector<std::shared_ptr<QzLogHandler>> QzLogHub::handlers() const
{
    return *m_handlers.load();
}

void QzLogHub::log(std::uint8_t level, const char *file, const char *function, int line,
                   const std::optional<QString> &context, const QString &message,
                   const QVariant &userInfo)
{
    // The loaded list keeps its handlers alive through the loop, so one removed meanwhile may
    // still get this line.
    const std::shared_ptr<const Handlers> handlers = m_handlers.load();
    for (const auto &h : *handlers)
        h->log(level, file, function, line, context, message, userInfo);
}

void QzLogHub::flush()
{
    const std::shared_ptr<const Handlers> handlers = m_handlers.load();
    for (const auto &h : *handlers)
        h->flush();
}

// Registers the kit logger handler; defined next to the kit logger.
void qzRegisterKitLogHandler(QzLogHub &hub);

QzLogger &qzLog()
{
    static QzLogger *logger = [] {
        auto &hub = QzLogHub::shared();
        // Must not call qzLog itself: that would re-enter the static's initialization.
        qzRegisterKitLogHandler(hub);
        return new QzLogger(std::nullopt, hub);
    }();
    return *logger;
}

QString qzDumpText(const QVariant &value)
{
    QString text;
    // The temporary QDebug ends with this statement, so text is complete before it is returned.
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
