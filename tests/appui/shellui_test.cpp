// The shell's widgets in this process, over a real library: the commands of
// a library window's menus.
#include "app/appdelegate.h"
#include "app/dbusservice.h"
#include "app/ui/shellhooks.h"

#include "import/importmodules.h"
#include "import/kvimport.h"
#include "import/ui/scannerwindow.h"
#include "library/ui/tavrelwindow.h"

#include "foundation/userdefaults.h"
#include "model/managedobjectcontext.h"

#include "../library/libraryfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

namespace {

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

QAction *menuCommand(QMainWindow &window, const QString &menu, const QString &command)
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
    explicit ShellInProcess(const QString &name)
        : home(testsupport::freshDir(name + QStringLiteral("-home"))),
          defaults(home + QStringLiteral("/defaults.json")), delegate(pathsIn(home), defaults), service(delegate),
          shell(delegate, service)
    {
        shell.install();
        librarytest::installAlerts();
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

    QString home;
    tavrel::foundation::QzUserDefaults defaults;
    KVAppDelegate delegate;
    ScriptingService service;
    ui::ShellUi shell;
};

} // namespace

// Nothing but the shell opens the import queue of a library it shows: a
// file handed to the running program must not wait for a screen that
// never comes.
TEST(ShellImports, AFileHandedToTheRunningShellBecomesADocument)
{
    ShellInProcess shell(QStringLiteral("shellhanded"));
    const auto library = shell.openLibrary(QStringLiteral("handed-lib"));
    ASSERT_TRUE(library);
    const QString folder = testsupport::freshDir(QStringLiteral("shellhanded-in"));
    const QString file = folder + QStringLiteral("/handed.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file));
    shell.delegate.openFiles({file});
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
}

TEST(ShellMenus, ImportFromScannerShowsOneScannerWindowThatImportsIntoTheOpenLibrary)
{
    testsupport::useSaneTestBackend();

    ShellInProcess shell(QStringLiteral("shellmenus"));
    const auto library = shell.openLibrary(QStringLiteral("scanner-lib"));
    ASSERT_TRUE(library);
    const auto libraryWindows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(libraryWindows.size(), 1);
    QAction *command = menuCommand(*libraryWindows.first(), QStringLiteral("&File"), QStringLiteral("Import from &Scanner…"));
    ASSERT_TRUE(command);
    // The menu as the user finds it, left in the build folder to be looked at.
    const QString picture = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-file-menu.png");
    QMenu *fileMenu = command->associatedObjects().isEmpty() ? nullptr : qobject_cast<QMenu *>(command->associatedObjects().first());
    ASSERT_TRUE(fileMenu);
    fileMenu->adjustSize();
    EXPECT_TRUE(fileMenu->grab().save(picture, "PNG"));

    // Chosen again, the command brings the same window back.
    command->trigger();
    command->trigger();
    const auto scanners = visibleWindows<tavrel::import::ScannerWindow>();
    ASSERT_EQ(scanners.size(), 1);
    tavrel::import::ScannerWindow &scanner = *scanners.first();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isSearching(); }, 20000));
    if (scanner.deviceNames().isEmpty())
        GTEST_SKIP() << "SANE's test backend cannot be loaded here: " << scanner.statusText().toStdString();

    ASSERT_TRUE(scanner.selectDevice(scanner.deviceNames().first()));
    scanner.findChild<QComboBox *>()->setCurrentIndex(0); // the lowest resolution
    scanner.scan();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isBusy(); }, 60000));
    EXPECT_EQ(scanner.pageCount(), 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 120000))
        << scanner.statusText().toStdString();
}
