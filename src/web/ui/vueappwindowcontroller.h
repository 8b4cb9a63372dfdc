#pragma once

#include "web/ui/vuebaseviewcontroller.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include <QLabel>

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

// A window that shows a library entirely in the web application, in place
// of the classic library window. It covers itself with a please-wait note
// while the library loads; each time the first sync after opening has
// finished it shows the application's start page anew. Main thread.
class VueAppWindowController : public QMainWindow
{
    Q_OBJECT

public:
    explicit VueAppWindowController(tavrel::web::WebAppServices services, QWidget *parent = nullptr);
    ~VueAppWindowController() override;

    QWidget *pleaseWait() const { return m_pleaseWait; }
    VueViewController *screen() const { return m_screen; }

    // The library's first sync finished (also the road of tests).
    void libraryReady();

private:
    tavrel::web::WebAppServices m_services;
    QLabel *m_pleaseWait = nullptr;
    QPointer<VueViewController> m_screen;
    std::unique_ptr<tavrel::foundation::QzNotificationObserver> m_observer;
};

} // namespace tavrel::web::ui
