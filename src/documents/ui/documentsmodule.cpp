/*
 * Connects the document list to a window: offerParts() installs two callbacks on the node screens
 * part, one that reads the chosen view mode and one that builds a list for a session and mode.
 * Services, exports and companion are looked up when a list is made, not when the callbacks are
 * installed.
 */
#include "documents/ui/documentsmodule.h"

#include "documents/ui/desktopdocumentopening.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "documents/ui/kvdocumenttableviewcontroller.h"
#include "sidebar/ui/nodedocumentsscreen.h"

#include "foundation/userdefaults.h"

namespace tavrel::documents::ui {

// Visibility is tested relative to the window, so the list is found even while the window itself
// is hidden. The window must not be null.
KVDocumentListViewController *shownDocumentList(QWidget *window)
{
    for (auto *list : window->findChildren<KVDocumentListViewController *>())
        if (list->isVisibleTo(window))
            return list;
    return nullptr;
}

void DocumentsModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    tavrel::sidebar::ui::NodeDocumentsScreens &screens = parts.part<tavrel::sidebar::ui::NodeDocumentsScreens>();
    tavrel::foundation::QzUserDefaults &defaults = parts.defaults();
    // Both callbacks refer to the defaults or the parts without owning them, so these must outlive
    // the screens' use of the callbacks.
    screens.viewMode = [&defaults] { return int(defaults.integerForKey(QStringLiteral("ViewMode"))); };
    // One opening for every list of the window.
    screens.make = [parts = &parts, opening = makeDesktopDocumentOpening()](
                       const std::shared_ptr<tavrel::library::LibrarySession> &session,
                       int mode) -> tavrel::sidebar::ui::NodeDocumentsScreen * {
        const tavrel::library::ui::WindowServices &services = parts->services();
        DocumentListEnvironment environment;
        environment.defaults = &parts->defaults();
        environment.keys = services.modifierKeys.get();
        environment.alerts = parts->listQuestionsFor(*session);
        environment.opening = opening;
        environment.listState = parts->listState();
        environment.setUpPrinter = services.panels.setUpPrinter;
        // Optional: without an export part the three functions keep the environment's defaults.
        if (const auto *exports = parts->find<tavrel::library::ui::DocumentExports>()) {
            environment.exportDocuments = exports->exportDocuments;
            environment.reportDocuments = exports->reportDocuments;
            environment.writeFormattedPdf = exports->writeFormattedPdf;
        }
        // One branch runs, so the environment is moved once. No parent is passed here; the caller
        // receives a plain pointer.
        KVDocumentListViewController *list =
            mode == 1 ? new KVDocumentTableViewController(session, std::move(environment))
                      : new KVDocumentListViewController(session, std::move(environment));
        if (const auto *companion = parts->find<ListCompanion>(); companion && companion->place)
            companion->place(*list, session);
        return list;
    };
}

} // namespace tavrel::documents::ui
