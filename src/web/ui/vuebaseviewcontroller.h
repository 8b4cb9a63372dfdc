#pragma once

#include "web/ui/webviewcontroller.h"

#include "web/vuebasecore.h"

#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
}

namespace tavrel::web::ui {

class QzPageChannel;

// The appearance the page is told, read from the application's palette.
std::shared_ptr<const tavrel::web::WebAppearance> paletteAppearance();

// The widget half of every web-app screen: a web view of the application
// served from its folder through "app-http", joined to the screen's core
// (its routes, bridge and plugins) over the page channel. Each appearance
// tells the page "ready"; a change of the palette tells it its environment
// again. Cleaned up once: at the latest when destroyed. Main thread.
class VueBaseViewController : public WebViewController
{
    Q_OBJECT

public:
    explicit VueBaseViewController(tavrel::web::WebAppServices services, QWidget *parent = nullptr);
    ~VueBaseViewController() override;

    tavrel::web::VueBaseCore &core() { return *m_core; }
    QzPageChannel *pageChannel() const { return m_channel; }

    // The start page of the base with a route of the application appended.
    static QUrl routeUrl(const QUrl &base, const QString &route);

    virtual void performCleanup();
    bool didPerformCleanup() const { return m_didPerformCleanup; }

    // Who tells the user and asks: the screen's own presenter, else its library's.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alertPresenter();

protected:
    void configureProfile(QWebEngineProfile &profile) override;
    void setupWebView() override;
    void setupViewVisible() override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<tavrel::web::VueBaseCore> m_core;
    QzPageChannel *m_channel = nullptr;
    bool m_didPerformCleanup = false;
};

} // namespace tavrel::web::ui
