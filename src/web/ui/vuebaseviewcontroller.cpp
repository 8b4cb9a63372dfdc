/*
 * Joins a web view to the core that holds a screen's routes and bridge. The constructor makes the
 * core, setupWebView connects the page to it through a QzPageChannel, and visibility and palette
 * changes are then passed on to the core. performCleanup takes these apart in a fixed order, and
 * its flag keeps later events from reaching a core that was cleaned up.
 */
#include "web/ui/vuebaseviewcontroller.h"

#include "web/ui/appschemes.h"
#include "web/ui/appwebpage.h"
#include "web/ui/pagechannel.h"

#include "web/appresthandler.h"
#include "web/qzmessagebridge.h"

#include "foundation/log.h"
#include "library/librarysession.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWebEngineProfile>

namespace tavrel::web::ui {

namespace {

class PaletteAppearance : public tavrel::web::WebAppearance
{
public:
    bool isDark() const override
    {
        // Lightness runs from 0 to 255, so the middle decides: a window colour of #202020 has 32
        // and counts as dark, #f0f0f0 has 240 and counts as light.
        return QApplication::palette().color(QPalette::Window).lightness() < 128;
    }
    QMap<QString, QString> systemColors() const override
    {
        // name() writes #rrggbb, so a colour's transparency is lost on the way to the page.
        const QPalette palette = QApplication::palette();
        return {
            {QStringLiteral("windowBackgroundColor"), palette.color(QPalette::Window).name()},
            {QStringLiteral("textColor"), palette.color(QPalette::WindowText).name()},
            {QStringLiteral("controlAccentColor"), palette.color(QPalette::Highlight).name()},
            {QStringLiteral("secondaryLabelColor"), palette.color(QPalette::PlaceholderText).name()},
            {QStringLiteral("separatorColor"), palette.color(QPalette::Mid).name()},
        };
    }
};

} // namespace

std::shared_ptr<const tavrel::web::WebAppearance> paletteAppearance()
{
    return std::make_shared<PaletteAppearance>();
}

VueBaseViewController::VueBaseViewController(tavrel::web::WebAppServices services, QWidget *parent)
    : WebViewController(services.urlOpener, parent)
{
    // Has to happen before the services are moved into the core. A presenter of the appearance set
    // by the caller is kept.
    if (!services.appearance)
        services.appearance = paletteAppearance();
    m_core = std::make_unique<tavrel::web::VueBaseCore>(std::move(services));
}

VueBaseViewController::~VueBaseViewController()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit #web ") + QString::fromLatin1(metaObject()->className()));
    // Subclasses run their own clean-up from their destructors; this one
    // only finishes what is left.
    VueBaseViewController::performCleanup();
}

QUrl VueBaseViewController::routeUrl(const QUrl &base, const QString &route)
{
    if (!base.isValid() || base.isEmpty())
        return {};
    const QUrl url(base.toString() + QStringLiteral("#") + route);
    return url.isValid() ? url : QUrl();
}

// Null when neither the services nor an open session has a presenter, so callers must check.
std::shared_ptr<tavrel::foundation::QzAlertPresenter> VueBaseViewController::alertPresenter()
{
    if (m_core->services().alerts)
        return m_core->services().alerts;
    const auto session = m_core->session();
    return session ? session->alerts() : nullptr;
}

void VueBaseViewController::configureProfile(QWebEngineProfile &profile)
{
    const QString folder = webContentFolder();
    if (folder.isEmpty()) {
        QZ_LOG_ERROR(QStringLiteral("WebContent not found"));
        return;
    }
    // The profile does not take ownership of a scheme handler; making it the parent lets the
    // handler live as long as the profile.
    profile.installUrlSchemeHandler(appHttpScheme, new AppHttpSchemeHandler(folder, &profile));
}

void VueBaseViewController::setupWebView()
{
    WebViewController::setupWebView();
    QZ_LOG_DEBUG(QStringLiteral("#web setupWebView-base"));
    m_core->setupWebView();
    // The channel connects only to the bridge it is given here, so the core is set up first.
    // Without a page there is no channel.
    if (page())
        m_channel = new QzPageChannel(page(), m_core->bridge(), &m_core->rest(), this);
}

void VueBaseViewController::setupViewVisible()
{
    QZ_LOG_DEBUG(QStringLiteral("#web setupViewVisible"));
    if (!m_didPerformCleanup)
        m_core->pageBecameVisible();
}

void VueBaseViewController::changeEvent(QEvent *event)
{
    WebViewController::changeEvent(event);
    // Change events can arrive before setupWebView has run or after the clean-up; m_channel and
    // the flag keep both from the core.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        && !m_didPerformCleanup && m_channel)
        m_core->appearanceChanged();
}

void VueBaseViewController::performCleanup()
{
    if (m_didPerformCleanup)
        return;
    // Set first, so that a call coming back in during the clean-up returns at once.
    m_didPerformCleanup = true;
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup ") + QString::fromLatin1(metaObject()->className()));
    // The host lets go of the bridge and routes before the core cleans them up. The channel object
    // itself is deleted only after the web view is torn down.
    if (m_channel)
        m_channel->detach();
    m_core->performCleanup();
    teardownWebView();
    delete m_channel;
    m_channel = nullptr;
    QZ_LOG_DEBUG(QStringLiteral("#web performCleanup complete"));
}

} // namespace tavrel::web::ui
