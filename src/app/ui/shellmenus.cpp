#include "app/ui/shellmenus.h"

#include "app/ui/shellwindows.h"

#include "app/crashreporter.h"

#include "foundation/log.h"
#include "sidebar/treecommands.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "foundation/orvlog.h"
#include "foundation/qzbundle.h"
#include "uikit/localization.h"

#include <QMenuBar>
#include <QPointer>
#include <QUuid>

#include <cstdlib>
#include <stdexcept>

namespace tavrel::app::ui {

OrvApplication::OrvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool OrvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of type %1").arg(QString::fromLatin1(typeid(e).name())));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception in an event handler: %1").arg(QString::fromLatin1(typeid(e).name())));
    } catch (...) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of unknown type"));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception of unknown type in an event handler"));
    }
    tavrel::foundation::OrvLog::sharedObject().flush();
    std::abort();
}

namespace {
// The library's own commands go to the window's main view, looked up when
// chosen: the view is made once the library has loaded, after the menus.
tavrel::sidebar::ui::KVMainViewController *mainView(QWidget *window)
{
    return window ? window->findChild<tavrel::sidebar::ui::KVMainViewController *>() : nullptr;
}

QAction *addLibraryAction(QMenu *menu, const QString &title, const QString &action, int tag)
{
    QAction *item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, menu, [window = QPointer<QWidget>(menu->parentWidget()), action, tag] {
        if (auto *view = mainView(window ? window->window() : nullptr);
            view && view->validateMenuAction(action, tag).value_or(tavrel::sidebar::TreeMenuValidation{}).enabled)
            view->performMenuAction(action, tag);
    });
    item->setProperty("libraryAction", action);
    item->setProperty("libraryTag", tag);
    return item;
}

// Entries are enabled and checked as the main view answers when the menu
// opens; without a main view (still loading) they are off.
void validateLibraryMenu(QMenu *menu)
{
    tavrel::sidebar::ui::KVMainViewController *view = mainView(menu->parentWidget() ? menu->parentWidget()->window() : nullptr);
    for (QAction *item : menu->actions()) {
        const QString action = item->property("libraryAction").toString();
        if (action.isEmpty())
            continue;
        const std::optional<tavrel::sidebar::TreeMenuValidation> validation =
            view ? view->validateMenuAction(action, item->property("libraryTag").toInt())
                 : std::optional<tavrel::sidebar::TreeMenuValidation>(tavrel::sidebar::TreeMenuValidation{false, std::nullopt});
        if (!validation)
            continue;
        item->setEnabled(validation->enabled);
        if (validation->checked) {
            item->setCheckable(true);
            item->setChecked(*validation->checked);
        }
    }
}

void installLibraryMenus(QMainWindow &window)
{
    QMenuBar *bar = window.menuBar();
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    addLibraryAction(edit, QStringLiteral("&Paste"), QStringLiteral("paste:"), 0)->setShortcut(QKeySequence::Paste);
    // The tags are the modes the document list knows: 0 list, 1 table.
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    addLibraryAction(view, QStringLiteral("As &List"), QStringLiteral("doUpdateViewMode:"), 0);
    addLibraryAction(view, QStringLiteral("As &Table"), QStringLiteral("doUpdateViewMode:"), 1);
    for (QMenu *menu : {edit, view})
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateLibraryMenu(menu); });
}
} // namespace

void installShellMenus(QMainWindow &window, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    if (commands.newLibrary)
        file->addAction(QStringLiteral("&New Library…"), QKeySequence::New, commands.newLibrary);
    if (commands.newLibraryFolder)
        file->addAction(QStringLiteral("New Library &Folder…"), commands.newLibraryFolder);
    if (commands.openLibrary)
        file->addAction(QStringLiteral("&Open Library…"), QKeySequence::Open, commands.openLibrary);
    if (commands.saveCopy)
        file->addAction(QStringLiteral("Save a &Copy…"), commands.saveCopy);
    if (commands.saveCopyToFolder)
        file->addAction(QStringLiteral("Save a Copy to a Fo&lder…"), commands.saveCopyToFolder);
    if (commands.importFromScanner)
        file->addAction(QStringLiteral("Import from &Scanner…"), commands.importFromScanner);
    if (commands.importFromScannerWithFileMode)
        file->addAction(QStringLiteral("Import from Scanner with File &Mode…"), commands.importFromScannerWithFileMode);
    if (commands.exportDocuments || commands.reportDocuments)
        file->addSeparator();
    if (commands.exportDocuments)
        file->addAction(QStringLiteral("&Export…"), commands.exportDocuments);
    if (commands.exportWithOptions)
        file->addAction(QStringLiteral("Export with &Options…"), commands.exportWithOptions);
    if (commands.reportDocuments)
        file->addAction(QStringLiteral("&Report…"), commands.reportDocuments);
    file->addSeparator();
    if (commands.quit)
        file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, commands.quit);

    installLibraryMenus(window);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    if (commands.checkForUpdates)
        help->addAction(QStringLiteral("Check for &Updates…"), commands.checkForUpdates);
    if (commands.checkForBetaUpdates)
        help->addAction(QStringLiteral("Check for &Beta Updates…"), commands.checkForBetaUpdates);
    if (commands.support)
        help->addAction(QStringLiteral("&Support…"), commands.support);
    help->addAction(QStringLiteral("Show &Log File"), [&links] {
        tavrel::foundation::qzOpenURLString(
            links,
            QUrl::fromLocalFile(tavrel::foundation::OrvLog::sharedObject().currentFilePath()).toString());
    });
    if (!commands.links.isEmpty()) {
        help->addSeparator();
        for (const auto &[title, url] : commands.links) {
            const QString address = url.toString(QUrl::FullyEncoded);
            help->addAction(title, [&links, address] { tavrel::foundation::qzOpenURLString(links, address); });
        }
    }
    // The debug commands follow "Debug" each time the menu opens.
    QAction *debugSeparator = help->addSeparator();
    QAction *crash = help->addAction(QStringLiteral("Crash"), [] { throw std::runtime_error("crash command"); });
    // A test error takes the road of every error line: a breadcrumb and, the
    // crash reporter permitting, an error event.
    QAction *error = help->addAction(QStringLiteral("Error"), [] {
        QZ_LOG_ERROR(QStringLiteral("This is a test error: %1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    });
    const auto followDebug = [debugSeparator, crash, error, show = commands.showDebugCommands] {
        const bool debug = show ? show() : tavrel::foundation::qzIsDebug();
        for (QAction *action : {debugSeparator, crash, error}) {
            action->setVisible(debug);
            action->setEnabled(debug);
        }
    };
    followDebug();
    QObject::connect(help, &QMenu::aboutToShow, help, followDebug);
    help->addSeparator();
    help->addAction(QStringLiteral("&About Tavrel"), [show = commands.showAbout] {
        if (show)
            show();
    });
    // Built with the English texts, which are the keys of the string tables.
    tavrel::uikit::localize(bar);
}

} // namespace tavrel::app::ui
