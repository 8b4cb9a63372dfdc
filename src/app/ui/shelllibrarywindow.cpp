// The library windows the shell makes: the classic window over the main view
// the window subsystems' modules make, or the web application, each with the
// menus of its library.
#include "app/ui/shellhooks.h"

#include "app/ui/shellmenus.h"

#include "app/appdelegate.h"
#include "app/librarycontroller.h"
#include "create/ui/savecopycommands.h"
#include "documents/ui/documentsmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "export/ui/exportcommand.h"
#include "export/ui/exportmodule.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/ui/importpanel.h"
#include "library/kvtavrellibrary.h"
#include "library/mainview/mainviewmodules.h"
#include "library/ui/tavrelwindow.h"
#include "library/ui/windowmodule.h"
#include "settings/qzdefaults.h"
#include "web/ui/dialogfilepanels.h"
#include "web/ui/vueappwindowcontroller.h"
#include "web/ui/webmodule.h"
#include "web/ui/webviewwindows.h"

namespace tavrel::app::ui {

std::shared_ptr<tavrel::library::LibraryWindowController>
ShellUi::makeLibraryWindow(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool display)
{
    // Read each time a library opens: the user's choice of the
    // web application in place of the classic window.
    std::shared_ptr<tavrel::library::ui::KVTavrelWindowController> controller;
    if (tavrel::settings::QzDefaults(m_delegate.defaults()).tavrelReplaceClassic()) {
        auto panels = std::make_shared<tavrel::web::ui::DialogFilePanels>();
        controller = tavrel::web::ui::VueAppWindowController::create(library, m_drops, tavrel::web::ui::webAppServices(*m_windowServices, library, library ? library->alerts() : nullptr, panels));
        panels->setParentWidget(controller->window());
    } else
        controller = tavrel::library::ui::KVTavrelWindowController::create(
            library, m_drops, tavrel::library::ui::mainViewFactory(*m_windowServices));
    if (QWidget *window = controller->window()) {
        // The arrow keys in the search field move through the list shown.
        QObject::connect(controller.get(), &tavrel::library::ui::KVTavrelWindowController::moveUpRequested, window, [window] {
            if (auto *list = tavrel::documents::ui::shownDocumentList(window))
                list->doMoveUp();
        });
        QObject::connect(controller.get(), &tavrel::library::ui::KVTavrelWindowController::moveDownRequested, window, [window] {
            if (auto *list = tavrel::documents::ui::shownDocumentList(window))
                list->doMoveDown();
        });
    }
    if (controller->window()) {
        ShellCommands commands = applicationCommands();
        const std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
        commands.importFiles = [window = controller->window(), weak] {
            tavrel::import::ui::showImportPanel(window, [weak](const QList<QUrl> &urls) {
                const auto held = weak.lock();
                if (auto *modules = held && !held->isClosed() ? tavrel::import::ImportModules::of(*held) : nullptr)
                    modules->importModule().addImport(urls);
            });
        };
        commands.findInLibrary = [shown = std::weak_ptr(controller)] {
            if (const auto c = shown.lock())
                c->doShowSearch();
        };
        commands.syncNow = [weak] {
            if (const auto held = weak.lock())
                held->doSync();
        };
        commands.rebuildFromSyncFiles = [weak] {
            if (const auto held = weak.lock())
                held->doSyncFull();
        };
        commands.saveLibrary = [weak] {
            if (const auto held = weak.lock(); held && !held->isClosed())
                held->saveDocument();
        };
        commands.saveCopy = [this, weak] {
            const auto held = weak.lock();
            tavrel::create::ui::qzSaveCopyAs(held ? held->session() : nullptr, false, libraryOpener(), links(), openLibraryPlace());
        };
        commands.saveCopyToFolder = [this, weak] {
            const auto held = weak.lock();
            tavrel::create::ui::qzSaveCopyAs(held ? held->session() : nullptr, true, libraryOpener(), links(), openLibraryPlace());
        };
        commands.importFromScanner = [this] { doImportFromScanner(false); };
        commands.importFromScannerWithFileMode = [this] { doImportFromScanner(true); };
        QWidget *window = controller->window();
        commands.exportDocuments = [window] {
            if (auto *list = tavrel::documents::ui::shownDocumentList(window))
                list->performMenuAction(QStringLiteral("doExport:"));
        };
        // The options window on the library window, for the documents
        // the list's export takes; its start runs the export.
        commands.exportWithOptions = [this, window, weak] {
            auto *list = tavrel::documents::ui::shownDocumentList(window);
            if (!list)
                return;
            list->exportOrReport([this, window, weak](const QStringList &uids, QWidget *) {
                if (const auto lib = weak.lock(); lib && lib->session())
                    (new tavrel::exports::ui::ExportCommand(lib->session(), uids, tavrel::exports::ui::windowExportDesktop(*m_windowServices), window))->startFromOptionsWindow();
            });
        };
        commands.reportDocuments = [window] {
            if (auto *list = tavrel::documents::ui::shownDocumentList(window))
                list->performMenuAction(QStringLiteral("doReport:"));
        };
        // The list's commands in the main menu follow the list shown
        // in this window, as its own context menu does.
        commands.validateListAction = [window](const QString &action) -> std::optional<ListMenuState> {
            auto *list = tavrel::documents::ui::shownDocumentList(window);
            if (!list)
                return std::nullopt;
            const auto v = list->validateMenuAction(action);
            return ListMenuState{v.enabled, v.hidden.value_or(false), v.checked};
        };
        commands.performListAction = [window](const QString &action) {
            if (auto *list = tavrel::documents::ui::shownDocumentList(window))
                list->performMenuAction(action);
        };
        installShellMenus(*controller->window(), commands, links());
        // The dashboard and the web application are browser views.
        tavrel::web::ui::prepareForWebViews(*controller->window());
        // As the user left it, or in the size it first opens with.
        if (!controller->window()->setFrameAutosaveName(m_delegate.defaults(), QStringLiteral("KVTavrelWindow")))
            controller->window()->resize(1280, 760);
        // Before the library is read: the engine's start costs least while
        // the process is small, and a later turn may come only once a long
        // opening (a store rebuilt from the shared folder) has made it large.
        tavrel::web::ui::startWebEngine();
        if (display)
            controller->window()->show();
        else
            controller->window()->showMinimized();
    }
    return controller;
}

} // namespace tavrel::app::ui
