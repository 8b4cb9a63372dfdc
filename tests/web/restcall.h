#pragma once

#include "web/appresthandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <optional>

namespace webtest {

// A request to the handler as the transport sends it, waited for while the
// main loop runs (the routes' record steps need it); nothing when no answer
// came within the deadline.
inline std::optional<tavrel::web::AppRESTReply>
call(tavrel::web::AppRESTHandler &handler, const QString &method, const QString &url,
     const QString &origin = tavrel::web::appOrigin(), std::optional<QByteArray> body = std::nullopt,
     int milliseconds = 10000)
{
    auto answer = std::make_shared<std::optional<tavrel::web::AppRESTReply>>();
    auto count = std::make_shared<int>(0);
    handler.handle(tavrel::web::AppRESTRequest::fromUrl(method, QUrl(url), origin, std::move(body)),
                   [answer, count](const tavrel::web::AppRESTReply &reply) {
                       ++*count;
                       *answer = reply;
                   });
    const QDeadlineTimer deadline(milliseconds);
    while (!*answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *answer;
}

inline QByteArray header(const tavrel::web::AppRESTReply &reply, const QByteArray &name)
{
    for (const auto &[key, value] : reply.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace webtest
