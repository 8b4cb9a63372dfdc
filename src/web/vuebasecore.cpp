/*
 * Keeps the native side of a web page together: it owns the bridge, the REST handler and the
 * plugins, and tells the page when records change. Saved changes arrive as notifications and
 * unsaved edits through an observer on the record context; both go into one shared collection,
 * emit recordsChanged() at once and trigger a delayed "updatesAvailable" event through the same
 * debouncer. setupWebView() starts the observing and performCleanup() ends it for good. Callbacks
 * hold the object by QPointer, as they may run after it is gone.
 */
#include "web/vuebasecore.h"

#include "foundation/debouncer.h"
#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/notificationobserver.h"
#include "model/context/deviceidentity.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/baseschema.h"
#include "web/appresthandler.h"
#include "web/bridgepayloads.h"
#include "web/pluginbridge.h"
#include "web/pluginenv.h"
#include "web/pluginfiles.h"
#include "web/plugintree.h"
#include "web/qzmessagebridge.h"
#include "web/qzpluginmanager.h"

#include <QPointer>

#include <utility>

namespace tavrel::web {

VueBaseCore::VueBaseCore(WebAppServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_pm(std::make_unique<QzPluginManager>()),
      m_rest(std::make_unique<AppRESTHandler>()), m_bridge(new QzMessageBridge(this)),
      m_observer(std::make_unique<tavrel::foundation::QzNotificationObserver>(QStringLiteral("vue-view"))),
      m_changed(std::make_shared<ChangedRecords>()), m_debounce(std::make_unique<tavrel::foundation::QzDebouncer>(0.1))
{
}

VueBaseCore::~VueBaseCore()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit #web ") + QString::fromLatin1(metaObject()->className()));
    // Within a destructor the call reaches this class's version and not an override, so a subclass
    // with something of its own to clean up must have done so before.
    performCleanup();
}

void VueBaseCore::setupWebView()
{
    // The second condition keeps a screen that was cleaned up from being set up again.
    if (m_didSetup || m_didPerformCleanup)
        return;
    m_didSetup = true;
    QZ_LOG_DEBUG(QStringLiteral("#web setupWebView-base"));
    addStandardPlugins();
    QPointer<VueBaseCore> self(this);
    m_observer->addObserver(tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
                            [self](const tavrel::foundation::QzNotification &notification) {
                                if (!self || !notification.object.canConvert<tavrel::foundation::LibraryChanges>())
                                    return;
                                self->collectChanges(
                                    notification.object.value<tavrel::foundation::LibraryChanges>().uids());
                            });
    // A bill marked paid in the inspector is paid on the page too, before
    // the library's next save.
    const auto lib = session();
    const auto moc = lib ? lib->storeContext() : nullptr;
    if (!moc)
        return;
    // Held weakly, so the screen does not keep the context alive; cleanup needs it together with
    // the observer's number to sign off.
    m_editedContext = moc;
    m_editObserver = moc->addValueObserver([self](tavrel::model::BaseSchema *record, const QString &) {
        if (!self || !record || self->m_didPerformCleanup)
            return;
        const QString uid = record->uid();
        if (uid.isEmpty())
            return;
        // A set, so a record edited several times counts once.
        self->m_edited.insert(uid);
        // Only the first edit queues a delivery, later ones just join the set. Three edits to two
        // records in one go give one queued call with two uids.
        if (std::exchange(self->m_editsQueued, true))
            return;
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (!self)
                    return;
                // Cleared before the signal goes out: an edit made by a listener of
                // recordsChanged() then queues a delivery of its own instead of being left in the
                // set.
                self->m_editsQueued = false;
                if (self->m_didPerformCleanup || self->m_edited.isEmpty())
                    return;
                self->m_changed->add(std::exchange(self->m_edited, {}));
                emit self->recordsChanged();
                self->m_debounce->debounce([self] {
                    if (self && self->m_bridge)
                        self->m_bridge->emitEvent(QStringLiteral("updatesAvailable"));
                });
            },
            Qt::QueuedConnection);
    });
}

// The plugins are handed this object by reference, so performCleanup() has to tear them down while
// it still exists.
void VueBaseCore::addStandardPlugins()
{
    m_pm->setupPlugin(std::make_shared<PluginBridge>(*this));
    m_pm->setupPlugin(std::make_shared<PluginFiles>(*this));
    m_pm->setupPlugin(std::make_shared<PluginEnv>(*this));
    m_pm->setupPlugin(std::make_shared<PluginTree>(*this));
}

void VueBaseCore::collectChanges(const QStringList &uids)
{
    if (m_didPerformCleanup)
        return;
    QZ_LOG_INFO(QStringLiteral("#web NeedUpdateContent: [\"") + uids.join(QStringLiteral("\", \"")) + QStringLiteral("\"]"));
    m_changed->add(QSet<QString>(uids.cbegin(), uids.cend()));
    // Native listeners hear of the change right away, the page only after the debounce. An empty
    // list is announced too.
    emit recordsChanged();
    QPointer<VueBaseCore> self(this);
    m_debounce->debounce([self] {
        if (self && self->m_bridge)
            self->m_bridge->emitEvent(QStringLiteral("updatesAvailable"));
    });
}

void VueBaseCore::pageBecameVisible()
{
    QZ_LOG_DEBUG(QStringLiteral("#web setupViewVisible"));
    if (!m_bridge)
        return;
    const NativeInfo info{QStringLiteral("1"), QStringLiteral("1"), tavrel::model::qzDeviceId()};
    m_bridge->emitEvent(QStringLiteral("ready"), encodeBridgePayload(info));
}

void VueBaseCore::appearanceChanged()
{
    emit environmentChanged();
}

void VueBaseCore::performCleanup()
{
    if (m_didPerformCleanup)
        return;
    // Set before the work, so that a call coming back in from one of the steps returns at once and
    // late callbacks see that the screen is closed.
    m_didPerformCleanup = true;
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup ") + QString::fromLatin1(metaObject()->className()));
    if (m_bridge) {
        // Later: the web view half may be inside one of its signals now.
        m_bridge->detach();
        // The member is null from here on, though the bridge itself lives until the event loop
        // turns; code that tests bridge() stops using it immediately.
        std::exchange(m_bridge, nullptr)->deleteLater();
    }
    m_observer->removeObservers();
    // If the context has already gone, its observers went with it and there is nothing to remove.
    if (const auto moc = std::exchange(m_editedContext, {}).lock())
        moc->removeValueObserver(m_editObserver);
    m_edited.clear();
    m_debounce->cancel();
    m_rest->cancelAll();
    m_pm->teardownPlugins();
    // Emptied and not just let go, since others may hold the same collection through
    // changedRecordsShared().
    m_changed->take();
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup complete"));
}

} // namespace tavrel::web
