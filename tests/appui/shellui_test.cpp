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

} // namespace

TEST(ShellMenus, ImportFromScannerShowsOneScannerWindowThatImportsIntoTheOpenLibrary)
{
    // SANE reads its backends from SANE_CONFIG_DIR when it starts; its test
    // backend stands in for a scanner.
    const QString sane = testsupport::freshDir(QStringLiteral("sane"));
    QFile backends(sane + QStringLiteral("/dll.conf"));
    ASSERT_TRUE(backends.open(QIODevice::WriteOnly) && backends.write("test\n") == 5);
    backends.close();
    qputenv("SANE_CONFIG_DIR", sane.toUtf8());

    const QString home = testsupport::freshDir(QStringLiteral("shellmenus-home"));
    tavrel::foundation::QzUserDefaults defaults(home + QStringLiteral("/defaults.json"));
    AppPaths paths;
    paths.supportFolder = home + QStringLiteral("/support");
    paths.privateTempFolder = home + QStringLiteral("/private-tmp");
    KVAppDelegate delegate(paths, defaults);
    ScriptingService service(delegate);
    ui::ShellUi shell(delegate, service);
    shell.install();
    librarytest::installAlerts();

    KVLibraryController &controller = delegate.libraryController();
    controller.openDocument(QUrl::fromLocalFile(librarytest::makeLibraryFolder(QStringLiteral("scanner-lib"))), true, {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return controller.hasDocument() && controller.currentDocument()->isReady(); }, 20000));
    const auto library = controller.currentDocument();
    // The library's main view opens its import queue once it is set up; the
    // placeholder shown without one leaves it to us.
    tavrel::import::ImportModules::of(*library)->importModule().resumeImports();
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
