/*
 * Takes requests from the page, refuses foreign origins at once and runs the matching route on a
 * queue. handle() wraps the reply callback so that it ends on the main thread, records the
 * operation under a fresh id and queues a closure; that closure fetches its route, runs it and
 * removes the id. The id table holds weak references, so cancelling reaches an operation without
 * keeping it alive. One mutex guards routes, table and id counter, and it is released before a
 * route runs.
 */
#include "web/appresthandler.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/operationqueue.h"

#include <QScopeGuard>

#include <exception>
#include <map>

namespace tavrel::web {

QString appOrigin()
{
    return QStringLiteral("app-http://localhost:8080");
}

struct AppRESTHandler::Impl
{
    QSet<QString> allowedOrigins;
    QHash<QString, Route> routes;
    mutable std::mutex lock;
    std::map<quint64, std::weak_ptr<AppRESTOperation>> running;
    // Starts at 1, so that 0, returned for a refused request, never names an entry in running.
    quint64 nextId = 1;
    tavrel::foundation::QzOperationQueue queue;

    // An unknown key gives an empty function, which handle() tests for. Returning a copy lets the
    // route run after the lock is released.
    Route route(const QString &key) const
    {
        std::lock_guard guard(lock);
        return routes.value(key);
    }
};

AppRESTHandler::AppRESTHandler(QSet<QString> allowedOrigins) : d(std::make_shared<Impl>())
{
    d->allowedOrigins = std::move(allowedOrigins);
}

AppRESTHandler::~AppRESTHandler()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit AppRESTHandler"));
    cancelAll();
    // cancelAll() locks and releases this same non-recursive mutex, so it can be taken here only
    // after that call.
    std::lock_guard guard(d->lock);
    d->routes.clear();
}

void AppRESTHandler::addRoute(const QString &key, Route route)
{
    std::lock_guard guard(d->lock);
    d->routes.insert(key, std::move(route));
}

bool AppRESTHandler::hasRoute(const QString &key) const
{
    std::lock_guard guard(d->lock);
    return d->routes.contains(key);
}

quint64 AppRESTHandler::handle(AppRESTRequest request, AppRESTReplyCallback reply)
{
    // Answers reach the transport on the main thread, whichever thread the
    // route answered on.
    AppRESTReplyCallback onMain = [reply = std::move(reply)](const AppRESTReply &answer) {
        if (tavrel::foundation::qzIsMainThread())
            reply(answer);
        else
            tavrel::foundation::qzRunOnMainAsync([reply, answer] { reply(answer); });
    };
    const QString key = request.routeKey();
    const bool allowed = d->allowedOrigins.contains(request.origin);
    auto operation = std::make_shared<AppRESTOperation>(std::move(request), std::move(onMain));
    if (!allowed) {
        // Any page the user visits can reach a loopback address or try our
        // scheme; only the application's own page is served.
        QZ_LOG_WARNING(QStringLiteral("#rest refused origin ") + operation->request().origin + QStringLiteral(" for ") + key);
        operation->responseError(QStringLiteral("Forbidden"), 403);
        return 0;
    }
    quint64 id = 0;
    {
        // The entry goes in before the closure is queued; a fast worker could otherwise erase an
        // id that is not there yet and leave a stale entry behind.
        std::lock_guard guard(d->lock);
        id = d->nextId++;
        d->running.emplace(id, operation);
    }
    // The closure gets only a weak reference: the queue belongs to Impl, so with a strong one a
    // queued closure would keep its own queue alive.
    std::weak_ptr<Impl> weakImpl = d;
    d->queue.addOperation([weakImpl, operation, id, key]() mutable {
        const auto forget = qScopeGuard([&] {
            if (const auto impl = weakImpl.lock()) {
                std::lock_guard guard(impl->lock);
                impl->running.erase(id);
            }
        });
        Route route;
        {
            const auto impl = weakImpl.lock();
            if (!impl || operation->isCancelled())
                return;
            route = impl->route(key);
        }
        QZ_LOG_INFO(operation->request().method + QLatin1Char(' ') + operation->request().path + QLatin1Char(' ') +
                    (operation->body() ? QStringLiteral("Optional(%1 bytes)").arg(operation->body()->size())
                                       : QStringLiteral("nil")));
        if (!route) {
            QZ_LOG_WARNING(QStringLiteral("Unknown handler: ") + key);
            operation->responseError(QStringLiteral("Fail"), 404);
            return;
        }
        try {
            route(operation);
        } catch (const std::exception &error) {
            QZ_LOG_WARNING(QStringLiteral("Failed while executing work for ") + key);
            operation->responseError(QString::fromUtf8(error.what()), 404);
        } catch (...) {
            QZ_LOG_WARNING(QStringLiteral("Failed while executing work for ") + key);
            operation->responseError(QStringLiteral("Fail"), 404);
        }
        // A route that kept the operation answers from there later; one that
        // kept nothing is answered when this last reference goes.
        operation.reset();
    });
    return id;
}

void AppRESTHandler::cancel(quint64 id)
{
    std::lock_guard guard(d->lock);
    const auto it = d->running.find(id);
    if (it == d->running.end())
        return;
    if (const auto operation = it->second.lock())
        operation->cancel();
}

void AppRESTHandler::cancelAll()
{
    std::lock_guard guard(d->lock);
    for (const auto &[id, weak] : d->running)
        if (const auto operation = weak.lock())
            operation->cancel();
}

bool AppRESTHandler::waitForIdle(int milliseconds)
{
    // Waits without the lock, which the closures need to fetch their route and to erase their id.
    return d->queue.waitUntilAllOperationsAreFinished(std::chrono::milliseconds(milliseconds));
}

} // namespace tavrel::web
