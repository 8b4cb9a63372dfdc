/*
 * Builds a request from a URL and carries it to a single answer. Every way of answering, including
 * the error sent by the destructor, runs through respond() into answer(), where two atomic flags
 * decide whether the callback is called. The callback runs on whichever thread answers; nothing
 * here changes threads.
 */
#include "web/apprestoperation.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavrel::web {

AppRESTRequest AppRESTRequest::fromUrl(const QString &method, const QUrl &url, const QString &origin,
                                       std::optional<QByteArray> body)
{
    AppRESTRequest request;
    request.method = method.isEmpty() ? QStringLiteral("GET") : method.toUpper();
    QString path = url.path(QUrl::FullyDecoded);
    // Stops at one character, so "//" ends as "/" and the root keeps its slash. With method "get",
    // "/contacts/" becomes "/contacts" and routeKey() gives "GET_/contacts".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    request.path = path.isEmpty() ? QStringLiteral("/") : path;
    request.query = tavrel::foundation::qzQueryParameters(url);
    request.body = std::move(body);
    request.origin = origin;
    return request;
}

QString AppRESTRequest::routeKey() const
{
    return (method.isEmpty() ? QStringLiteral("GET") : method) + QLatin1Char('_') + path;
}

AppRESTOperation::AppRESTOperation(AppRESTRequest request, AppRESTReplyCallback reply)
    : m_request(std::move(request)), m_reply(std::move(reply))
{
}

AppRESTOperation::~AppRESTOperation()
{
    // The last holder let the request go without answering it: a route that
    // returned without an answer, or asynchronous work that was dropped.
    if (!m_answered && !m_cancelled) {
        QZ_LOG_WARNING(QStringLiteral("#rest no answer for ") + m_request.routeKey());
        responseError(QStringLiteral("No answer"), 500);
    }
}

bool AppRESTOperation::respondJSON(const QByteArray &json)
{
    return respond(200, QByteArrayLiteral("application/json"), json);
}

bool AppRESTOperation::respond(int status, const QByteArray &contentType, const QByteArray &body, const QString &fileName)
{
    AppRESTReply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    reply.headers = {{QByteArrayLiteral("Content-Type"), contentType},
                     {QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())},
                     {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("nocache, max-age=0")},
                     {QByteArrayLiteral("x-app-filename"), fileName.toUtf8()}};
    return answer(std::move(reply));
}

bool AppRESTOperation::responseError(const QString &message, int status)
{
    // Tested here as well as in answer(), so that a cancelled request leaves no warning in the
    // log.
    if (m_cancelled)
        return false;
    QZ_LOG_WARNING(QString::number(status) + QStringLiteral(": ") + message);
    // For "Fail" this gives {"error":"Fail"}, so respond() announces a Content-Length of 16.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
    return respond(status, QByteArrayLiteral("application/json"), body);
}

bool AppRESTOperation::answer(AppRESTReply reply)
{
    // The exchange lets just one of several answering threads see false and go on. A request
    // cancelled earlier stops before it and is not marked as answered.
    if (m_cancelled || m_answered.exchange(true))
        return false;
    if (m_reply)
        m_reply(reply);
    return true;
}

} // namespace tavrel::web
