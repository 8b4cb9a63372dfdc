#pragma once

#include "uikit/viewcontroller.h"

#include "web/ui/appwebpage.h"
#include "web/ui/dropwebview.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class QWebEngineProfile;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::web::ui {

// The screen that hosts one web view showing a page of the web
// application. It makes the view before its first appearance, fills itself
// with it and loads the start page (an error page when no start address
// can be formed). The page lives in a profile of its own that keeps
// nothing on disk, and follows the navigation rule of AppWebPage: the
// application's pages load here, web and mail links go to the default
// handler through the link opener, anything else goes nowhere. Developer
// tools are offered in debug builds only. Main thread.
class WebViewController : public tavrel::uikit::QzViewController
{
    Q_OBJECT

public:
    explicit WebViewController(std::shared_ptr<const tavrel::foundation::QzURLOpener> opener, QWidget *parent = nullptr);
    ~WebViewController() override;

    DropWebView *webView() const { return m_webView; }
    AppWebPage *page() const { return m_page; }

    // The page to show; the base shows the application's start page.
    virtual QUrl startUrl() const;
    // Makes the web view now, when it was not made yet (the first
    // appearance does it otherwise).
    void ensureWebView();
    void loadStartPage();
    void loadFallback();
    void doReloadPage();

protected:
    // Hooks, in the order they run: the profile is configured (the place for
    // scheme handlers), then the view and page are made and set up.
    virtual void configureProfile(QWebEngineProfile &profile) { Q_UNUSED(profile) }
    virtual void setupWebView();
    void setupViewController() override;
    // Stops the page and takes view, page and profile down; once.
    void teardownWebView();

private:
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_opener;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<AppWebPage> m_page;
    QPointer<DropWebView> m_webView;
    bool m_setUp = false;
};

} // namespace tavrel::web::ui
