/*
 * Keeps a guarded pointer from plugin to screen, which teardownPlugin() clears; an override must
 * still call it.
 */
#include "web/qzplugin.h"

#include "web/vuebasecore.h"

namespace tavrel::web {

QzPlugin::QzPlugin(VueBaseCore &context, QString name) : m_name(std::move(name)), m_context(&context) {}

QzPlugin::~QzPlugin() = default;

VueBaseCore *QzPlugin::context() const
{
    return m_context.data();
}

void QzPlugin::teardownPlugin()
{
    m_context.clear();
}

} // namespace tavrel::web
