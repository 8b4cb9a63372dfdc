#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QWebChannel;
class QWebEnginePage;

namespace tavrel::web {
class AppRESTHandler;
class QzMessageBridge;
}

namespace tavrel::web::ui {

// The object the page's host script talks to over the web channel. Every
// call carries the token that only the script injected into the
// application's main frame knows, and is taken only while the page shows
// the application's origin; anything else is dropped with a warning.
class QzPageHost : public QObject
{
    Q_OBJECT

public:
    QzPageHost(QWebEnginePage *page, QString token, tavrel::web::QzMessageBridge *bridge,
               tavrel::web::AppRESTHandler *rest, QObject *parent = nullptr);

    // A command of the page: {"name": ..., "value": "<JSON text>"}.
    Q_INVOKABLE void post(const QString &token, const QVariantMap &message);
    // A request to an "app-rest" route; its answer comes as answered(id, ...).
    Q_INVOKABLE void request(const QString &token, int id, const QString &method, const QString &url,
                             const QString &body, bool hasBody);
    // The page stopped waiting for a request.
    Q_INVOKABLE void abort(const QString &token, int id);

    // The handler and bridge go (the screen's clean-up): nothing more is
    // taken or answered.
    void detach();

signals:
    // The body travels as base64, so file contents cross unchanged.
    void answered(int id, int status, const QString &contentType, const QString &body64);

private:
    bool admits(const QString &token, const char *what) const;

    QPointer<QWebEnginePage> m_page;
    const QString m_token;
    QPointer<tavrel::web::QzMessageBridge> m_bridge;
    tavrel::web::AppRESTHandler *m_rest;
    QHash<int, quint64> m_requests;
};

// Connects one page to its screen's bridge and routes: the web channel with
// the host object, the host script injected into the main frame only (it
// gives the page window.qzTransport, with the fetch-style calls of the
// "app-rest" routes and the bridge's post), and the bridge's events run as
// script in that frame while it shows the application. Main thread.
class QzPageChannel : public QObject
{
    Q_OBJECT

public:
    QzPageChannel(QWebEnginePage *page, tavrel::web::QzMessageBridge *bridge, tavrel::web::AppRESTHandler *rest,
                  QObject *parent = nullptr);
    ~QzPageChannel() override;

    void detach();
    QzPageHost *host() const { return m_host; }

    // The host script with its token (tests read it to act as a page that
    // knows it, or one that does not).
    static QString hostScript(const QString &token);

private:
    QPointer<QWebEnginePage> m_page;
    QWebChannel *m_channel = nullptr;
    QzPageHost *m_host = nullptr;
};

} // namespace tavrel::web::ui
