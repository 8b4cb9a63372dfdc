#pragma once

#include "web/bridgepayloads.h"
#include "web/qzplugin.h"

#include <QLocale>
#include <QMetaObject>

#include <memory>

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::web {

class WebAppearance;

// The facts the page formats amounts, dates and colours by: this device,
// the library's installation and currency, the locale, the clock and the
// appearance. GET_/env answers them; "updateEnv" tells them once at set-up
// and again whenever light and dark switch.
class PluginEnv final : public QzPlugin
{
public:
    explicit PluginEnv(VueBaseCore &context);
    ~PluginEnv() override;

    void setupPlugin() override;
    void teardownPlugin() override;
    // The environment of this moment; main thread.
    BridgeEnvResponse getEnv() const;

    // The same for a given locale, library and appearance (each may be
    // missing).
    static BridgeEnvResponse environment(const QLocale &locale, const tavrel::library::LibrarySession *library,
                                         const WebAppearance *appearance);

private:
    void emitEnv() const;
    void appearanceMayHaveChanged();

    bool m_dark = false;
    QMetaObject::Connection m_appearance;
};

} // namespace tavrel::web
