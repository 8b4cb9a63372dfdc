#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <memory>

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::web::ui {

// Where a navigation of a web view goes.
enum class NavigationDecision {
    // Loads in the view: a page of the application.
    load,
    // Opens in the user's default handler instead: an http(s) or mail link
    // the main frame followed.
    openOutside,
    // Goes nowhere: every other scheme (files above all) and every frame
    // inside the page that is not the application's.
    refuse,
};

// The rule of one navigation. Only the application's own pages ever load,
// so nothing of another origin is ever shown where native code listens.
NavigationDecision decideNavigation(const QUrl &url, bool isMainFrame);

// The page of every web view of the program: its settings shut out local
// files and other origins' content, its links to the web open in the
// default browser through the link opener, and it opens no windows of its
// own. Main thread.
class AppWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    AppWebPage(QWebEngineProfile *profile, std::shared_ptr<const tavrel::foundation::QzURLOpener> opener,
               QObject *parent = nullptr);

signals:
    // A navigation that went to the default handler or nowhere.
    void navigationDiverted(const QUrl &url, tavrel::web::ui::NavigationDecision decision);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes) override;

private:
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_opener;
};

} // namespace tavrel::web::ui
