/*
 * Builds, fills and takes down one embedded browser view inside a widget. The first appearance, or
 * an earlier call of ensureWebView(), makes profile, page and view in that order, puts the view
 * into the layout and loads startUrl(). A subclass can steer this through startUrl(),
 * configureProfile() and setupWebView(). The destructor goes the other way round, because the view
 * uses the page and the page uses the profile.
 */
#include "web/ui/webviewcontroller.h"

#include "web/ui/appschemes.h"
#include "web/ui/appwebpage.h"
#include "web/ui/dropwebview.h"

#include "foundation/log.h"
#include "foundation/qzbundle.h"

#include <QVBoxLayout>
#include <QWebEngineScriptCollection>
#include <QWebEngineProfile>

namespace tavrel::web::ui {

WebViewController::WebViewController(std::shared_ptr<const tavrel::foundation::QzURLOpener> opener, QWidget *parent)
    : QzViewController(parent), m_opener(std::move(opener))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebViewController::~WebViewController()
{
    teardownWebView();
    QZ_LOG_INFO(QStringLiteral("#web WebViewController deinit"));
}

QUrl WebViewController::startUrl() const { return appStartUrl(); }

void WebViewController::setupViewController() { ensureWebView(); }

void WebViewController::ensureWebView()
{
    if (m_setUp)
        return;
    // Set before the work and not reset by teardownWebView(), so neither a failed setup nor a
    // teardown leads to a second attempt.
    m_setUp = true;
    setupWebView();
    if (!m_webView) {
        QZ_LOG_ERROR(QStringLiteral("#web WebView is not initialized"));
        return;
    }
    layout()->addWidget(m_webView);
    loadStartPage();
}

void WebViewController::setupWebView()
{
    QZ_LOG_DEBUG(QStringLiteral("#web setupWebView"));
    // A profile of the screen's own, kept in memory: a page of the
    // application leaves nothing behind, and no other screen's state is shared.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The hook runs before the page exists, so whatever it installs on the profile is in place for
    // the first load.
    configureProfile(*m_profile);
    m_page = new AppWebPage(m_profile, m_opener, m_profile);
    m_webView = new DropWebView(this);
    m_webView->setPage(m_page);
#ifdef NDEBUG
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
#endif
}

void WebViewController::loadStartPage()
{
    const QUrl url = startUrl();
    if (!url.isValid() || url.isEmpty()) {
        loadFallback();
        return;
    }
    if (m_webView)
        m_webView->load(url);
}

void WebViewController::loadFallback()
{
    if (m_webView)
        m_webView->setHtml(QStringLiteral("<html><body><h1>Error</h1><p>Could not create custom URL</p></body></html>"));
    QZ_LOG_ERROR(QStringLiteral("#web Error: Could not create custom URL"));
}

void WebViewController::doReloadPage()
{
    loadStartPage();
    if (m_webView)
        m_webView->triggerPageAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebViewController::teardownWebView()
{
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->scripts().clear();
    }
    // The page goes before its profile, and the view before the page.
    delete m_webView;
    delete m_page;
    delete m_profile;
    // The two QPointers turn null by themselves when their objects go; this plain pointer has to
    // be reset by hand, so that a repeated teardown deletes nothing twice.
    m_profile = nullptr;
}

} // namespace tavrel::web::ui
