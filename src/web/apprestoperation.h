#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::web {

// One request of the page to a native route, as the transport hands it
// over: it has already been taken apart, so a route never sees how it came.
struct AppRESTRequest
{
    QString method = QStringLiteral("GET");
    // Percent-decoded, without query and without a trailing slash.
    QString path;
    // A later item replaces an earlier one of the same name; an item without
    // a value removes its name.
    QHash<QString, QString> query;
    std::optional<QByteArray> body;
    // The origin of the page that asked ("app-http://localhost:8080"); only
    // the application's own origin is served.
    QString origin;

    // The request for a URL of the page: path, query and method as above
    // (an empty method counts as GET; the host plays no part).
    static AppRESTRequest fromUrl(const QString &method, const QUrl &url, const QString &origin,
                                  std::optional<QByteArray> body = std::nullopt);
    // "METHOD_/path", the key the routes are registered under.
    QString routeKey() const;
};

// What goes back to the page. No cross-origin header is ever part of it:
// the routes answer only the application's own pages.
struct AppRESTReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Further header fields, in order ("Cache-Control", "x-app-filename" ...).
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Called once per request with its answer, on the main thread.
using AppRESTReplyCallback = std::function<void(const AppRESTReply &)>;

// One request being answered. A route answers exactly once, at once or
// later from other work; whatever comes after the first answer is dropped.
// A request whose last holder lets it go unanswered (a route that forgot,
// an asynchronous step that was dropped) is answered with an error then, so
// the page never waits for ever. A cancelled request gets no answer.
// Any thread.
class AppRESTOperation
{
public:
    AppRESTOperation(AppRESTRequest request, AppRESTReplyCallback reply);
    ~AppRESTOperation();
    AppRESTOperation(const AppRESTOperation &) = delete;
    AppRESTOperation &operator=(const AppRESTOperation &) = delete;

    const AppRESTRequest &request() const { return m_request; }
    const QHash<QString, QString> &query() const { return m_request.query; }
    const std::optional<QByteArray> &body() const { return m_request.body; }

    // The JSON answer form: status 200, "application/json", the byte count,
    // "Cache-Control: nocache, max-age=0" and an empty "x-app-filename".
    // Each answer is true when it went to the transport, false when it was
    // dropped (cancelled, or answered before).
    bool respondJSON(const QByteArray &json);
    // The same header set with another status, type and file name (file
    // contents, the export's confirmation).
    bool respond(int status, const QByteArray &contentType, const QByteArray &body,
                 const QString &fileName = QString());
    // The error answer: the status with {"error": message} as its body.
    bool responseError(const QString &message, int status);

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isAnswered() const { return m_answered; }

private:
    bool answer(AppRESTReply reply);

    AppRESTRequest m_request;
    AppRESTReplyCallback m_reply;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_answered{false};
};

using AppRESTOperationPtr = std::shared_ptr<AppRESTOperation>;

} // namespace tavrel::web
