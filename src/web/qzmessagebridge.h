#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace tavrel::web {

// The name the page posts its commands under and the global function it
// receives events through.
inline constexpr const char *bridgeHandlerName = "qzAppInterface";

// The native side of one page's message channel, without a web engine.
// The page sends commands {"name": ..., "value": "<JSON text>"}; the
// transport checks that they come from the application's own page in the
// main frame and hands them to receive(). Native code emits events; they are
// held back until the page has sent its first message (before that nobody
// listens) and then leave through eventForPage, always queued to the main
// loop so that emitting never runs page script inside the caller. Main
// thread only.
class QzMessageBridge : public QObject
{
    Q_OBJECT

public:
    // Takes the command's value (its JSON text, or nothing); may throw, the
    // bridge logs it and stays usable.
    using CommandHandler = std::function<void(const std::optional<QString> &value)>;

    explicit QzMessageBridge(QObject *parent = nullptr);
    ~QzMessageBridge() override;

    // A second handler under one name replaces the first.
    void on(const QString &name, CommandHandler handler);
    bool hasHandler(const QString &name) const;

    // An event with a JSON text value, or with null.
    void emitEvent(const QString &name, const std::optional<QString> &value = std::nullopt);

    // A message of the page. The first one makes the bridge ready, whatever
    // it holds; the events held back until then follow the ones its own
    // handler emits.
    void receive(const QJsonObject &body);

    bool isReady() const { return m_ready; }
    // No event leaves any more (the screen's clean-up).
    void detach();

    // "window.qzAppInterface('name', value)", value as it stands or null.
    static QString eventScript(const QString &name, const std::optional<QString> &value);

signals:
    // An event for the page: its name and its JSON value ("null" without one).
    void eventForPage(const QString &name, const QString &value);

private:
    void deliver(const QString &name, const QString &value);

    std::map<QString, CommandHandler> m_handlers;
    bool m_ready = false;
    bool m_detached = false;
    QList<QPair<QString, QString>> m_held;
};

} // namespace tavrel::web
