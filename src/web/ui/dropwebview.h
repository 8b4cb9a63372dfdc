#pragma once

#include <QWebEngineView>

namespace tavrel::web::ui {

// The web view of every web-app screen. What is dragged onto it never
// reaches the page: neither the view nor the engine's input widget takes
// drops, so the window system hands them to the nearest widget above that
// does. In the library window that is the window itself, which imports them
// as a drop on itself; in any other window nothing takes them. Main thread.
class DropWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit DropWebView(QWidget *parent = nullptr);
    ~DropWebView() override;

protected:
    // The engine draws and takes input in a child widget made with each
    // page; it is told to take no drops once it is whole.
    void childEvent(QChildEvent *event) override;
};

} // namespace tavrel::web::ui
