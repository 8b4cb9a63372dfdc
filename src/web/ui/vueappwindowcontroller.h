#pragma once

#include "web/ui/vuebaseviewcontroller.h"

#include "library/ui/tavrelwindow.h"

#include <QPointer>

#include <memory>

namespace tavrel::foundation {
class QzNotificationObserver;
}

namespace tavrel::web::ui {

// The web application's own start page as a screen of its own.
class VueViewController : public VueBaseViewController
{
    Q_OBJECT

public:
    using VueBaseViewController::VueBaseViewController;
};

// The library window that shows the library entirely in the web
// application, in place of the sidebar, list and detail. Everything up to
// the library being ready is the library window's own: the please-wait
// overlay with the loading status, the password prompt of a sealed library,
// the download sheet, the drops, the closing. Once the first sync after
// opening has finished the start page fills the window and the imports
// held back while loading run; each later first sync (a download finished)
// shows the start page anew. The search field stays hidden: the list it
// searches is not shown. Main thread.
class VueAppWindowController : public tavrel::library::ui::KVTavrelWindowController
{
    Q_OBJECT

public:
    // Makes the window with its overlay and hands itself to the library as
    // its window controller; the window is not shown yet.
    static std::shared_ptr<VueAppWindowController> create(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                          std::shared_ptr<const tavrel::library::ui::DropReader> drops,
                                                          tavrel::web::WebAppServices services);
    ~VueAppWindowController() override;

    // The please-wait overlay; null once the library is shown.
    QWidget *pleaseWait() const { return loadingOverlay(); }
    // The start page's screen; null until the library is ready.
    VueViewController *screen() const { return m_screen; }

    void finishLoading() override;

private:
    VueAppWindowController(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                           std::shared_ptr<const tavrel::library::ui::DropReader> drops, tavrel::web::WebAppServices services);
    void startupSyncFinished();
    void resumeImports();

    tavrel::web::WebAppServices m_services;
    QPointer<VueViewController> m_screen;
    std::unique_ptr<tavrel::foundation::QzNotificationObserver> m_observer;
    // The library's own first sync announces itself after it was shown.
    bool m_shownForThisSync = false;
};

} // namespace tavrel::web::ui
