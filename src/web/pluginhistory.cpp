/*
 * Serves a document's change history to the page. The route takes the uid from the query, gets the
 * session from the main thread, then reads the history on its own thread and answers it as JSON.
 */
#include "web/pluginhistory.h"

#include "foundation/mainthread.h"
#include "library/librarysession.h"
#include "web/appresthandler.h"
#include "web/changehistory.h"
#include "web/vuebasecore.h"

#include <QJsonDocument>

namespace tavrel::web {

PluginHistory::PluginHistory(VueBaseCore &context) : QzPlugin(context, QStringLiteral("PluginHistory")) {}

void PluginHistory::setupPlugin()
{
    VueBaseCore *screen = context();
    if (!screen)
        return;
    const std::weak_ptr<QzPlugin> weakSelf = shared_from_this();
    screen->rest().addRoute(QStringLiteral("GET_/history"), [weakSelf](const AppRESTOperationPtr &operation) {
        if (!operation->query().contains(QStringLiteral("id"))) {
            operation->responseError(QStringLiteral("Missing uid parameter"), 404);
            return;
        }
        const QString uid = operation->query().value(QStringLiteral("id"));
        // Plugin and screen are touched on the main thread only, so the handler waits for it here;
        // that wait also makes the capture by reference sound. The shared pointer keeps the
        // session alive during the read, even if the screen goes away meanwhile.
        const auto library = tavrel::foundation::qzRunOnMainSync([&]() -> std::shared_ptr<tavrel::library::LibrarySession> {
            const auto self = weakSelf.lock();
            VueBaseCore *core = self ? self->context() : nullptr;
            return core ? core->session() : nullptr;
        });
        if (!library) {
            operation->responseError(QStringLiteral("No library available"), 404);
            return;
        }
        // Read here, on the handler's thread: the record lookups wait for the
        // main thread, which stays free meanwhile.
        const tavrel::sync::SyncHistoryInfo history = loadRawHistory(uid, library);
        operation->respondJSON(QJsonDocument(history.toJson()).toJson(QJsonDocument::Compact));
    });
}

} // namespace tavrel::web
