#pragma once

#include <QDialog>
#include <QWidget>

namespace tavrel::app {
class KVAppDelegate;
}

namespace tavrel::app::ui {

// Shown when no library can be opened: open one, or read how to make one.
class FirstLaunchWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FirstLaunchWindow(KVAppDelegate &delegate, QWidget *parent = nullptr);

private:
    void chooseLibrary();
    KVAppDelegate &m_delegate;
};

class AboutWindow : public QDialog
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget *parent = nullptr);
};

} // namespace tavrel::app::ui
