#pragma once

#include "web/apprestoperation.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tavrel::foundation {
class QzOperationQueue;
}

namespace tavrel::web {

// The application's own origin: the page loaded through "app-http".
QString appOrigin();

// The native routes of one web view. Plugins register routes under
// "METHOD_/path" while the screen sets itself up (main thread); requests
// come from the transport, also on the main thread, and each route runs on
// a thread of the handler's pool, several at a time, so a route never
// touches main-thread objects directly.
//
// A request of another origin than the allowed ones is refused with 403
// before any route sees it; an unknown key, or a route that throws, is
// answered with an error. Every request is answered exactly once unless it
// is cancelled (see AppRESTOperation).
class AppRESTHandler
{
public:
    using Route = std::function<void(const AppRESTOperationPtr &operation)>;

    explicit AppRESTHandler(QSet<QString> allowedOrigins = {appOrigin()});
    ~AppRESTHandler();
    AppRESTHandler(const AppRESTHandler &) = delete;
    AppRESTHandler &operator=(const AppRESTHandler &) = delete;

    // A second route under one key replaces the first.
    void addRoute(const QString &key, Route route);
    bool hasRoute(const QString &key) const;

    // Queues the request; the answer reaches `reply` on the main thread.
    // The returned id cancels it.
    quint64 handle(AppRESTRequest request, AppRESTReplyCallback reply);
    // The page stopped the request: a queued one never reaches its route,
    // a running one has its answer dropped.
    void cancel(quint64 id);
    // Cancels everything still queued or running (the screen's clean-up).
    void cancelAll();
    // Waits for the routes that run now (tests, tear-down).
    bool waitForIdle(int milliseconds);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace tavrel::web
