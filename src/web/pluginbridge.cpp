/*
 * Registers two routes that answer with the open library's records as JSON. A request first goes
 * to the main thread, where the context may be used, and takes either a snapshot, the finished
 * JSON or the changed uids. Reading stored records and building JSON from a snapshot happen back
 * on the request's own thread. A second visit to the main thread follows only when most records
 * are loaded there anyway.
 */
#include "web/pluginbridge.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "web/appresthandler.h"
#include "web/recordsroutes.h"
#include "web/vuebasecore.h"

namespace tavrel::web {

namespace {

enum class Records { all, updates };

} // namespace

PluginBridge::PluginBridge(VueBaseCore &context) : QzPlugin(context, QStringLiteral("PluginBridge")) {}

std::shared_ptr<tavrel::model::ManagedObjectContext> PluginBridge::getMOC() const
{
    VueBaseCore *screen = context();
    if (!screen)
        return nullptr;
    if (!tavrel::foundation::qzIsMainThread()) {
        QZ_LOG_ERROR(QStringLiteral("#web getMOC called from background thread - should use async pattern"));
        return nullptr;
    }
    const auto library = screen->session();
    return library ? library->storeContext() : nullptr;
}

void PluginBridge::setupPlugin()
{
    VueBaseCore *screen = context();
    if (!screen)
        return;
    // shared_from_this needs an owning shared_ptr, so this cannot run from the constructor. The
    // routes hold the plugin weakly and do not keep it alive.
    const std::weak_ptr<PluginBridge> weakSelf = std::static_pointer_cast<PluginBridge>(shared_from_this());
    const auto route = [weakSelf](Records which) {
        return [weakSelf, which](const AppRESTOperationPtr &operation) {
            // The records live on the main thread; the route waits there.
            struct Step
            {
                std::optional<QByteArray> json;
                QSet<QString> taken;
                std::shared_ptr<ChangedRecords> changed;
                std::optional<AllRecordsSnapshot> snapshot;
                std::size_t loaded = 0;
            };
            // The call waits for its result, so capturing by reference is sound. If the plugin is
            // gone, the step stays empty and the request ends in the 404 below.
            Step step = tavrel::foundation::qzRunOnMainSync([&] {
                Step s;
                const auto self = weakSelf.lock();
                if (!self)
                    return s;
                const auto moc = self->getMOC();
                if (!moc) {
                    // Without a library the page gets an empty list, not an error.
                    s.json = QByteArrayLiteral("[]");
                    return s;
                }
                if (which == Records::all) {
                    // Only what the main context alone knows is taken here;
                    // the stored records are read below, on this worker, and
                    // counted there too: a count of a whole library on the
                    // main thread's connection left its pages in that
                    // connection's cache.
                    s.loaded = moc->loadedRecordCount();
                    s.snapshot = snapshotForAllRecords(*moc);
                    if (!s.snapshot)
                        s.json = allRecordsJson(*moc);
                } else {
                    // Shared ownership lets the uids be put back after the answer, even if the
                    // screen has gone by then.
                    s.changed = self->context()->changedRecordsShared();
                    s.taken = s.changed->take();
                    s.json = changedRecordsJson(*moc, s.taken);
                }
                return s;
            });
            // With nothing loaded the main context has no advantage, so the count is skipped.
            if (step.snapshot && step.loaded > 0) {
                storedRecordParts(*step.snapshot, &step.snapshot->liveRows);
                if (holdsMostRecords(step.loaded, step.snapshot->liveRows))
                    step.json = tavrel::foundation::qzRunOnMainSync([&]() -> std::optional<QByteArray> {
                        // Looked up again because the library may have closed between the two
                        // visits. Then the result is empty and the snapshot is used after all.
                        const auto self = weakSelf.lock();
                        const auto moc = self ? self->getMOC() : nullptr;
                        return moc ? std::optional<QByteArray>(allRecordsJson(*moc)) : std::nullopt;
                    });
            }
            if (step.snapshot && !step.json)
                step.json = allRecordsJson(*step.snapshot);
            const bool answered = step.json ? operation->respondJSON(*step.json)
                                            : operation->responseError(QStringLiteral("No data found"), 404);
            // The page stopped the request or it was answered before: these
            // changes have not reached it yet.
            if (!answered && step.changed)
                step.changed->putBack(step.taken);
        };
    };
    screen->rest().addRoute(QStringLiteral("GET_/all"), route(Records::all));
    screen->rest().addRoute(QStringLiteral("GET_/updates"), route(Records::updates));
}

} // namespace tavrel::web
