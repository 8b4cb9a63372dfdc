/*
 * Owns a screen's plugins and runs their set-up and tear-down, with the name as the key that keeps
 * out doubles.
 */
#include "web/qzpluginmanager.h"

#include "foundation/log.h"
#include "web/qzplugin.h"

#include <algorithm>

namespace tavrel::web {

QzPluginManager::QzPluginManager() = default;

QzPluginManager::~QzPluginManager()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit QzPluginManager"));
    // Plugins held elsewhere outlive the manager, so they are cut from their screen here.
    teardownPlugins();
}

bool QzPluginManager::setupPlugin(std::shared_ptr<QzPlugin> plugin)
{
    if (!plugin)
        return false;
    const bool taken = std::any_of(m_plugins.begin(), m_plugins.end(),
                                   [&](const std::shared_ptr<QzPlugin> &p) { return p->name() == plugin->name(); });
    if (taken) {
        QZ_LOG_WARNING(QStringLiteral("Plugin ") + plugin->name() + QStringLiteral(" is already registered."));
        return false;
    }
    // Stored before its set-up, so the tear-down reaches it even when that set-up returned early.
    m_plugins.push_back(plugin);
    plugin->setupPlugin();
    return true;
}

void QzPluginManager::teardownPlugins()
{
    for (const auto &plugin : m_plugins)
        plugin->teardownPlugin();
    m_plugins.clear();
}

} // namespace tavrel::web
