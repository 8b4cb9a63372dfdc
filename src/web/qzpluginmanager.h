#pragma once

#include <memory>
#include <vector>

namespace tavrel::web {

class QzPlugin;

// The plugins of one screen, in the order they were added. A second plugin
// of a name already there is refused with a warning and not set up. Main
// thread.
class QzPluginManager
{
public:
    QzPluginManager();
    ~QzPluginManager();
    QzPluginManager(const QzPluginManager &) = delete;
    QzPluginManager &operator=(const QzPluginManager &) = delete;

    // Adds and sets up the plugin; false when its name was taken.
    bool setupPlugin(std::shared_ptr<QzPlugin> plugin);
    // Tears every plugin down in order and forgets them; a second call
    // finds nothing to do.
    void teardownPlugins();

    const std::vector<std::shared_ptr<QzPlugin>> &plugins() const { return m_plugins; }

private:
    std::vector<std::shared_ptr<QzPlugin>> m_plugins;
};

} // namespace tavrel::web
