#include "web/vuebasecore.h"

#include "foundation/debouncer.h"
#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/notificationobserver.h"
#include "model/context/deviceidentity.h"
#include "web/appresthandler.h"
#include "web/bridgepayloads.h"
#include "web/pluginbridge.h"
#include "web/pluginenv.h"
#include "web/pluginfiles.h"
#include "web/plugintree.h"
#include "web/qzmessagebridge.h"
#include "web/qzpluginmanager.h"

#include <QPointer>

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
    performCleanup();
}

void VueBaseCore::setupWebView()
{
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
}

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
    m_didPerformCleanup = true;
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup ") + QString::fromLatin1(metaObject()->className()));
    if (m_bridge) {
        // Later: the web view half may be inside one of its signals now.
        m_bridge->detach();
        std::exchange(m_bridge, nullptr)->deleteLater();
    }
    m_observer->removeObservers();
    m_debounce->cancel();
    m_rest->cancelAll();
    m_pm->teardownPlugins();
    m_changed->take();
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup complete"));
}

} // namespace tavrel::web
