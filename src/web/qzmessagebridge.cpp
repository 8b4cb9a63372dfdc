/*
 * Passes commands from the page to named handlers and events from native code to the page.
 * receive() looks up the handler and runs it; emitEvent() either holds an event in m_held or gives
 * it to deliver(), which queues the signal. The first receive() opens the way by setting m_ready
 * and then releases what was held, and detach() closes it for good.
 */
#include "web/qzmessagebridge.h"

#include "foundation/log.h"
#include "foundation/qzstrings.h"

#include <QJsonDocument>
#include <QMetaObject>

#include <exception>

namespace tavrel::web {

QzMessageBridge::QzMessageBridge(QObject *parent) : QObject(parent) {}

QzMessageBridge::~QzMessageBridge()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit QzMessageBridge"));
}

void QzMessageBridge::on(const QString &name, CommandHandler handler)
{
    QZ_LOG_DEBUG(QStringLiteral("Handler on ") + name + QLatin1Char(' ') + QString::number(m_handlers.size()));
    m_handlers[name] = std::move(handler);
}

bool QzMessageBridge::hasHandler(const QString &name) const
{
    return m_handlers.count(name) != 0;
}

QString QzMessageBridge::eventScript(const QString &name, const std::optional<QString> &value)
{
    // One arg() call fills all three places in a single pass, so a "%2" inside the value is not
    // taken for a place to fill. The value goes in as script text, unquoted.
    return QStringLiteral("window.%1('%2', %3)")
        .arg(QLatin1String(bridgeHandlerName), name, value ? *value : QStringLiteral("null"));
}

void QzMessageBridge::emitEvent(const QString &name, const std::optional<QString> &value)
{
    QZ_LOG_DEBUG(QStringLiteral("#bridge #client emit ") + name + QStringLiteral(" => ") +
                 (value ? tavrel::foundation::qzShortenForLog(*value) : QStringLiteral("nil")));
    const QString text = value ? *value : QStringLiteral("null");
    if (!m_ready) {
        QZ_LOG_INFO(QStringLiteral("#bridge #client before bridge ready: ") + name);
        m_held.append({name, text});
        return;
    }
    deliver(name, text);
}

void QzMessageBridge::deliver(const QString &name, const QString &value)
{
    // Queued even on the main thread: the page's script never runs inside
    // the code that emitted.
    QMetaObject::invokeMethod(
        this,
        [this, name, value] {
            // Checked when the queued call runs, not when it was queued, so events already waiting
            // in the loop at detach() are dropped too. With the bridge as context, Qt discards the
            // call once the bridge is destroyed.
            if (!m_detached)
                emit eventForPage(name, value);
        },
        Qt::QueuedConnection);
}

void QzMessageBridge::receive(const QJsonObject &body)
{
    const bool wasReady = m_ready;
    // Set before the handler runs, so events it emits are queued at once. With A held and a
    // handler that emits B, the page gets B and then A.
    m_ready = true;
    const QJsonValue name = body.value(QStringLiteral("name"));
    if (body.isEmpty() || !name.isString()) {
        QZ_LOG_WARNING(QStringLiteral("#bridge #server Did not receive correct data ") +
                       QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    } else if (const auto handler = m_handlers.find(name.toString()); handler == m_handlers.end()) {
        QZ_LOG_WARNING(QStringLiteral("#bridge #server No server-side handler for command '") + name.toString() +
                       QLatin1Char('\''));
    } else {
        const QJsonValue value = body.value(QStringLiteral("value"));
        // A value that is not a string, such as a number or an object, reaches the handler as
        // nothing.
        const std::optional<QString> text = value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
        // A copy: the handler may register another under its own name.
        const CommandHandler run = handler->second;
        try {
            run(text);
        } catch (const std::exception &error) {
            QZ_LOG_WARNING(QStringLiteral("#bridge #server Some problem inside task '") + name.toString() +
                           QStringLiteral("': ") + QString::fromUtf8(error.what()));
        } catch (...) {
            QZ_LOG_WARNING(QStringLiteral("#bridge #server Some problem inside task '") + name.toString() +
                           QStringLiteral("': unknown error"));
        }
    }
    if (!wasReady && !m_held.isEmpty()) {
        QZ_LOG_DEBUG(QStringLiteral("#bridge #server Dump before bridge queue"));
        // The list is emptied before the loop, and deliver() keeps the order in which the events
        // were emitted.
        const auto held = std::exchange(m_held, {});
        for (const auto &[event, value] : held)
            deliver(event, value);
    }
}

void QzMessageBridge::detach()
{
    // Nothing resets this flag; emitEvent() may still be called afterwards, but its events end in
    // deliver().
    m_detached = true;
    m_held.clear();
}

} // namespace tavrel::web
