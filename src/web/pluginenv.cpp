/*
 * Gathers device, library, locale and appearance facts into one BridgeEnvResponse and gives it to
 * the page in two ways: as the answer to GET_/env and as the "updateEnv" event. Both go through
 * getEnv(), which feeds environment() from the hosting screen. Set-up records the current darkness
 * in m_dark, listens to the screen's environmentChanged, adds the route and sends a first event;
 * later events go out only when that darkness flips.
 */
#include "web/pluginenv.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "library/librarysession.h"
#include "model/context/deviceidentity.h"
#include "sync/qzsyncmanager.h"
#include "web/appresthandler.h"
#include "web/qzmessagebridge.h"
#include "web/vuebasecore.h"

#include <QJsonDocument>
#include <QTime>

namespace tavrel::web {

namespace {

// Whether the locale writes times without a morning or afternoon marker.
bool uses24HourClock(const QLocale &locale)
{
    const QString now = locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    const QString am = locale.amText();
    const QString pm = locale.pmText();
    // At five past three in the afternoon a locale that writes "3:05 PM" contains its pmText and
    // gives false; one that writes "15:05" gives true. The emptiness checks matter because every
    // string contains the empty one, so a locale without markers would otherwise count as a
    // 12-hour one.
    return !((!am.isEmpty() && now.contains(am)) || (!pm.isEmpty() && now.contains(pm)));
}

QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

PluginEnv::PluginEnv(VueBaseCore &context) : QzPlugin(context, QStringLiteral("PluginEnv")) {}

PluginEnv::~PluginEnv()
{
    // The plugin is no QObject, so Qt does not end the connection when it dies.
    QObject::disconnect(m_appearance);
}

// Without a library cid keeps its default and the currency comes from the locale; without an
// appearance the mode is light and systemColors keeps its default. The first weekday is shifted by
// one: Monday is 1 % 7 + 1 = 2 and Sunday 7 % 7 + 1 = 1.
BridgeEnvResponse PluginEnv::environment(const QLocale &locale, const tavrel::library::LibrarySession *library,
                                         const WebAppearance *appearance)
{
    BridgeEnvResponse env;
    env.did = tavrel::model::qzDeviceId();
    if (library && library->engine())
        env.cid = library->engine()->config().localClientId;
    // Only a missing library currency falls back, first to the locale's ISO code and then to USD.
    const std::optional<QString> libraryCurrency = library ? library->settingsCurrency() : std::nullopt;
    env.currencyCode = libraryCurrency ? *libraryCurrency
                                       : orDefault(locale.currencySymbol(QLocale::CurrencyIsoCode), QStringLiteral("USD"));
    env.locale = locale.name();
    env.language = locale.language() == QLocale::C ? QStringLiteral("en")
                                                   : orDefault(QLocale::languageToCode(locale.language()), QStringLiteral("en"));
    env.region = locale.territory() == QLocale::AnyTerritory
                     ? QStringLiteral("US")
                     : orDefault(QLocale::territoryToCode(locale.territory()), QStringLiteral("US"));
    env.decimalSeparator = orDefault(locale.decimalPoint(), QStringLiteral("."));
    env.groupingSeparator = orDefault(locale.groupSeparator(), QStringLiteral(","));
    // Qt counts Monday as 1 and Sunday as 7; the page counts from Sunday.
    env.firstDayOfWeek = int(locale.firstDayOfWeek()) % 7 + 1;
    env.uses24HourClock = uses24HourClock(locale);
    // The newer window appearance of the other platform has no counterpart here.
    env.appearanceIsLiquidGlass = false;
    const bool dark = appearance && appearance->isDark();
    env.appearanceMode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (appearance)
        env.systemColors = appearance->systemColors();
    return env;
}

BridgeEnvResponse PluginEnv::getEnv() const
{
    const VueBaseCore *screen = context();
    // The shared pointer keeps the session alive while environment() works on the raw one.
    const auto library = screen ? screen->session() : nullptr;
    return environment(QLocale(), library.get(), screen ? screen->services().appearance.get() : nullptr);
}

void PluginEnv::emitEnv() const
{
    const VueBaseCore *screen = context();
    if (screen && screen->bridge())
        screen->bridge()->emitEvent(QStringLiteral("updateEnv"), encodeBridgePayload(getEnv()));
}

void PluginEnv::appearanceMayHaveChanged()
{
    const VueBaseCore *screen = context();
    if (!screen)
        return;
    const bool dark = screen->services().appearance && screen->services().appearance->isDark();
    // A signal that left light or dark as it was ends here, so the page hears of real switches
    // only.
    if (dark == m_dark)
        return;
    m_dark = dark;
    QZ_LOG_INFO(QStringLiteral("#web Appearance changed to ") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    emitEnv();
}

void PluginEnv::setupPlugin()
{
    VueBaseCore *screen = context();
    if (!screen)
        return;
    m_dark = screen->services().appearance && screen->services().appearance->isDark();
    // Weak, because the route may outlive the plugin and a shared pointer would keep the plugin
    // alive as long as the screen holds the route.
    const std::weak_ptr<PluginEnv> weakSelf = std::static_pointer_cast<PluginEnv>(shared_from_this());
    // A repeated set-up replaces the connection instead of adding a second one.
    QObject::disconnect(m_appearance);
    m_appearance = QObject::connect(screen, &VueBaseCore::environmentChanged, screen, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->appearanceMayHaveChanged();
    });
    screen->rest().addRoute(QStringLiteral("GET_/env"), [weakSelf](const AppRESTOperationPtr &operation) {
        // Answered from the main thread, where the settings record lives.
        tavrel::foundation::qzRunOnMainAsync([weakSelf, operation] {
            const auto self = weakSelf.lock();
            if (!self) {
                operation->responseError(QStringLiteral("Failed to encode env"), 404);
                return;
            }
            operation->respondJSON(QJsonDocument(bridgePayloadObject(self->getEnv())).toJson(QJsonDocument::Compact));
        });
    });
    emitEnv();
}

void PluginEnv::teardownPlugin()
{
    QObject::disconnect(m_appearance);
    QzPlugin::teardownPlugin();
}

} // namespace tavrel::web
