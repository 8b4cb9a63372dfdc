// The shell as the executable sets it up, in this process: its windows and
// the helpers that find them as a user sees them.
#pragma once

#include "app/appdelegate.h"
#include "app/dbusservice.h"
#include "app/ui/shellhooks.h"
#include "app/ui/shellwindows.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "library/kvtavrellibrary.h"

#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"

#include "support/appdoubles.h"
#include "support/libraryfixture.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QUrl>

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

// The shell as the executable sets it up, in this process, with a library
// opened through its controller.
struct ShellInProcess
{
    explicit ShellInProcess(const QString &name)
        : home(testsupport::freshDir(name + QStringLiteral("-home"))),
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
        KVLibraryController &controller = delegate.libraryController();
        controller.openDocument(QUrl::fromLocalFile(librarytest::makeLibraryFolder(name)), true, {});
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

} // namespace shelltest
