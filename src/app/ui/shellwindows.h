#pragma once

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QMenuBar;
class QShortcut;

namespace tavrel::app {
class KVAppDelegate;
}

namespace tavrel::foundation {
class QzURLOpener;
class QzUserDefaults;
}

namespace tavrel::app::ui {

// The panel that picks a library folder; it starts in the working folder,
// where a library named on the command line would lie too. Empty when the
// user cancelled.
QString chooseLibraryFolder(QWidget *parent);

// Shown when no library can be opened: open one, or read how to make one.
// Closing it, Escape and the Quit shortcut end the application, as Quit
// does in a library window: a hidden first-launch window would leave a
// process without any window to end it from.
// What the first-launch window offers besides opening a library; an offer
// without a command is not shown.
struct FirstLaunchOffers
{
    std::function<void()> createLibrary;
    std::function<void()> createDemoLibrary;
};

class FirstLaunchWindow : public QWidget
{
    Q_OBJECT

public:
    FirstLaunchWindow(KVAppDelegate &delegate, std::function<void()> quit, const FirstLaunchOffers &offers = {},
                      QWidget *parent = nullptr);

    // The files handed over that wait for a library, said under the offers.
    void showWaitingFiles(const QStringList &names);
    // The window's menu bar, made on first use.
    QMenuBar *menuBar();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseLibrary();
    void quitApplication();
    KVAppDelegate &m_delegate;
    std::function<void()> m_quit;
    QLabel *m_waiting = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QList<QShortcut *> m_quitShortcuts;
};

// The About window: icon, name, version with its build (a click copies
// them), a notice and the links to the privacy policy and the terms of
// service on the product's web site (hidden while its setting is missing).
// One per process, shown again and centred at each call.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    // links opens the site's pages; it outlives the window.
    static void showShared(const tavrel::foundation::QzUserDefaults &defaults, const tavrel::foundation::QzURLOpener &links);
    static AboutWindow *shared();

    // "Version 2.4.1 (512)" as shown, "Version 2.4.1+512" as copied;
    // "Unknown" for a value the build does not carry.
    static QString versionShown();
    static QString versionCopied();

private:
    AboutWindow(const tavrel::foundation::QzUserDefaults &defaults, const tavrel::foundation::QzURLOpener &links);
};

} // namespace tavrel::app::ui
