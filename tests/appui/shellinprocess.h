// The shell as the executable sets it up, in this process: its windows,
// the helpers that find them as a user sees them, driven with the keys and
// clicks of a user.
#pragma once

#include "app/appdelegate.h"
#include "app/dbusservice.h"
#include "app/ui/shellhooks.h"
#include "app/ui/shellwindows.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "library/kvtavrellibrary.h"
#include "library/ui/tavrelwindow.h"
#include "settings/ui/librarysettingsview.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"

#include "support/appdoubles.h"
#include "support/libraryfixture.h"

#include "common/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace shelltest {

using namespace tavrel::app;

template <class Window>
QList<Window *> visibleWindows()
{
    QList<Window *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

inline QAction *menuCommand(QMainWindow &window, const QString &menu, const QString &command)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == command)
                return action;
        }
    }
    return nullptr;
}

// The shell as the executable sets it up, in this process, with a library
// opened through its controller.
struct ShellInProcess
{
    explicit ShellInProcess(const QString &name) : ShellInProcess(testsupport::freshDir(name + QStringLiteral("-home")), 0) {}
    // A later start in the same home: what the one before kept is read again.
    ShellInProcess(const QString &existingHome, int)
        : home(existingHome),
          defaults(home + QStringLiteral("/defaults.json")), services(servicesWithDesktopDoubles(alerts)),
          delegate(pathsIn(home), defaults, services), service(delegate), shell(delegate, service, services)
    {
        shell.install();
    }

    static AppPaths pathsIn(const QString &home)
    {
        AppPaths paths;
        paths.supportFolder = home + QStringLiteral("/support");
        paths.privateTempFolder = home + QStringLiteral("/private-tmp");
        return paths;
    }

    // Ready, or null.
    std::shared_ptr<tavrel::library::KVTavrelLibrary> openLibrary(const QString &name)
    {
        return openLibraryAt(librarytest::makeLibraryFolder(name));
    }
    std::shared_ptr<tavrel::library::KVTavrelLibrary> openLibraryAt(const QString &root)
    {
        KVLibraryController &controller = delegate.libraryController();
        controller.openDocument(QUrl::fromLocalFile(root), true, {});
        if (!testsupport::spinUntil([&] { return controller.hasDocument() && controller.currentDocument()->isReady(); }, 20000))
            return nullptr;
        return controller.currentDocument();
    }

    // The person at the screen, answering as the test scripts.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    QString home;
    tavrel::foundation::QzUserDefaults defaults;
    // The shell's windows are let go with deleteLater and read the defaults
    // while they go: they are deleted here, after the shell and before the
    // defaults, not in whichever later test next turns the event loop.
    struct DeferredDeletes
    {
        ~DeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } deferredDeletes;
    tavrel::app::AppServices services;
    KVAppDelegate delegate;
    ScriptingService service;
    ui::ShellUi shell;
};

inline tavrel::app::ui::FirstLaunchWindow *shownFirstLaunchWindow(ShellInProcess &shell)
{
    shell.delegate.hooks().showFirstLaunchWindow();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<tavrel::app::ui::FirstLaunchWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

inline QPointer<tavrel::create::ui::QzLibraryCreateDialog> shownCreatePanel()
{
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel;
    testsupport::spinUntil([&] {
        panel = tavrel::create::ui::QzLibraryCreateDialog::current();
        return panel && panel->isVisible();
    });
    return panel;
}

// The library window's main view once its tree is built, and the settings
// screen its settings node shows.
inline tavrel::sidebar::ui::KVMainViewController *shownMainView()
{
    tavrel::sidebar::ui::KVMainViewController *main = nullptr;
    testsupport::spinUntil([&] {
        for (auto *window : visibleWindows<tavrel::library::ui::KVTavrelWindow>())
            main = window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
        return main && main->treeController();
    }, 20000);
    return main;
}

inline tavrel::settings::ui::LibrarySettingsView *shownSettings(tavrel::sidebar::ui::KVMainViewController &main)
{
    tavrel::settings::ui::LibrarySettingsView *view = nullptr;
    testsupport::spinUntil([&] {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("settings"));
        view = main.window()->findChild<tavrel::settings::ui::LibrarySettingsView *>();
        return view && view->isVisible();
    }, 20000);
    return view;
}

} // namespace shelltest
