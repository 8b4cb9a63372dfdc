#pragma once

#include <QWebEngineView>

namespace tavrel::web::ui {

// The web view of every web-app screen. What is dragged onto it never
// reaches the page: in the library window it goes to the window, which
// imports it as a drop on itself; anywhere else it is refused. Main thread.
class DropWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit DropWebView(QWidget *parent = nullptr);
    ~DropWebView() override;

protected:
    // The engine draws and takes input in a child widget of its own, made
    // with each page; drags are caught there.
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrel::web::ui
