/*
 * Supplies the dashboard and history screens that stand beside a document list. offerParts
 * registers a factory; when called with a list and its session, it builds the dashboard, wires its
 * commands and selection requests to the window, and returns it with two functions that make and
 * update the history screen. webAppServices gathers what such a screen needs from the window and
 * the library.
 */
#include "web/ui/webmodule.h"

#include "detail/ui/detailmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "library/librarysession.h"
#include "model/records/documentschema.h"
#include "web/ui/dialogfilepanels.h"
#include "web/ui/kvdashboardvue.h"
#include "web/ui/kvhistorywebviewcontroller.h"
#include "web/vatprereturn.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace tavrel::web::ui {

namespace {

// The dashboard's commands act as the list's own on its documents.
DashboardActions dashboardActions(const tavrel::library::ui::MainViewParts &parts,
                                  const std::shared_ptr<tavrel::library::LibrarySession> &session)
{
    // The window services and the exports are read once, here; the finished actions do not follow
    // later changes to them.
    const tavrel::library::ui::WindowServices &services = parts.services();
    DashboardActions actions;
    // The VAT pre-return of the dashboard's documents, handed to the program
    // registered for its file (else the file is shown).
    actions.taxReturn = [weak = std::weak_ptr(session), alerts = parts.listQuestionsFor(*session), opener = services.urlOpener,
                         defaults = &parts.defaults()](const QStringList &uids, QWidget *) {
        // The action holds the session only weakly, so a dashboard that lives on does not keep a
        // library open. With the session or its store context gone, the command does nothing.
        const auto held = weak.lock();
        const auto moc = held ? held->storeContext() : nullptr;
        if (!moc)
            return;
        // Uids without a record are skipped, so the list may be shorter than uids or empty. The
        // records are plain pointers, and moc is held until run has returned.
        QList<const tavrel::model::DocumentSchema *> documents;
        for (const QString &uid : uids)
            if (const auto *doc = tavrel::model::DocumentSchema::qzGetRecord(moc.get(), uid))
                documents << doc;
        VatPreReturnHandoff::Services handoff;
        handoff.alerts = alerts;
        handoff.urlOpener = opener;
        handoff.defaults = defaults;
        VatPreReturnHandoff(std::move(handoff)).run(documents);
    };
    // Without a DocumentExports part, these two actions are left as they were created.
    if (const auto *exports = parts.find<tavrel::library::ui::DocumentExports>()) {
        actions.exportDocuments = exports->exportDocuments;
        actions.reportDocuments = exports->reportDocuments;
    }
    // A function set in the window's panels takes precedence; the print dialog is only the
    // fallback, and true means that the user accepted it.
    actions.setUpPrinter = services.panels.setUpPrinter;
    if (!actions.setUpPrinter)
        actions.setUpPrinter = [](QPrinter &printer, QWidget *parent) {
            QPrintDialog dialog(&printer, parent);
            return dialog.exec() == QDialog::Accepted;
        };
    actions.choosePdfPath = services.panels.dashboardPdfPath;
    if (!actions.choosePdfPath)
        actions.choosePdfPath = [](QWidget *parent, const QString &proposedName) -> std::optional<QString> {
            // Starts in the documents folder with the proposed name filled in. A cancelled dialog
            // returns an empty path, which becomes nullopt, so the caller can tell cancelling from
            // a chosen file.
            const QString path = QFileDialog::getSaveFileName(parent, QObject::tr("Save Dashboard as PDF"),
                                                              QDir(tavrel::foundation::qzDocumentsFolder()).filePath(proposedName),
                                                              QObject::tr("PDF Documents (*.pdf)"));
            return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        };
    return actions;
}

tavrel::detail::ui::ListOverview::Screens overviewScreens(const tavrel::library::ui::MainViewParts &parts,
                                                          tavrel::documents::ui::KVDocumentListViewController &list,
                                                          const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                                          QWidget *place)
{
    // No parent is passed here, so whoever receives the returned screens has to place the
    // dashboard.
    auto *dashboard = new KVDashboardVue(
        webAppServices(parts.services(), session->library(), session->alerts(), std::make_shared<DialogFilePanels>(place)),
        dashboardActions(parts, session));
    // The page's choice of a sidebar node is the sidebar's to make, and its
    // choice of a filter (the node staying) the list's filter bar's.
    tavrel::foundation::QzNotificationCenter &announcements = parts.announcements();
    // With the dashboard as context object, the connection ends when it is destroyed. The
    // announcement centre is captured by reference and must outlive it.
    QObject::connect(&dashboard->core(), &VueBaseCore::treeNodeSelectionRequested, dashboard, [&announcements](const QString &nodeUid) {
        announcements.post(tavrel::foundation::qz_shouldSelectTreeNode, nodeUid);
    });
    QObject::connect(&dashboard->core(), &VueBaseCore::filterSelectionRequested, dashboard,
                     [&announcements](const tavrel::model::Predicate &filter) {
                         announcements.post(tavrel::foundation::qz_shouldSelectFilter, QVariant::fromValue(filter));
                     });
    // The library is set before didFinishInit, the order VueAppWindowController uses for its
    // screen too; the list's array controller follows last.
    dashboard->setLibrary(session->owner());
    dashboard->didFinishInit();
    dashboard->setArrayController(list.arrayController());
    tavrel::detail::ui::ListOverview::Screens screens;
    screens.overview = dashboard;
    // The services are copied into the function, so a history screen can be made without reaching
    // back to the dashboard. The list is held by a QPointer, and opening a file does nothing once
    // it is gone.
    screens.makeHistory = [web = dashboard->core().services(), list = QPointer(&list)]() -> QWidget * {
        HistoryOpening opening;
        opening.openDocumentFile = [list](const QString &, bool original) {
            // The history shows the selected document, so the list opens it as its menu would.
            if (list)
                list->performMenuAction(original ? QStringLiteral("doMenuOpenOriginalFiles:") : QStringLiteral("doMenuOpenFiles:"));
        };
        return new KVHistoryWebViewController(web, std::move(opening));
    };
    // Choosing the document already shown sends nothing, so the page does not load its history
    // again. For another one the uid must be stored first, because emitCurrentHistory takes no
    // argument and works from the stored uid. A widget of another type is ignored.
    screens.showHistory = [](QWidget *shown, const QString &documentUid) {
        auto *history = qobject_cast<KVHistoryWebViewController *>(shown);
        if (!history || history->currentDocument() == documentUid)
            return;
        history->setCurrentDocument(documentUid);
        history->emitCurrentHistory();
    };
    return screens;
}

} // namespace

// The window's own presenter wins over the library's. The appearance is left unset, and
// VueBaseViewController then fills in the one read from the palette.
tavrel::web::WebAppServices webAppServices(const tavrel::library::ui::WindowServices &services,
                                           const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                           std::shared_ptr<tavrel::foundation::QzAlertPresenter> libraryAlerts,
                                           std::shared_ptr<DialogFilePanels> panels)
{
    tavrel::web::WebAppServices web;
    web.library = library;
    web.modifierKeys = services.modifierKeys;
    web.urlOpener = services.urlOpener;
    web.alerts = services.alerts ? services.alerts : std::move(libraryAlerts);
    web.filePanels = std::move(panels);
    return web;
}

void WebModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    // The factory keeps the address of parts and uses it at each call, so parts must stay alive
    // and in place for as long as lists can ask for their screens.
    parts.part<tavrel::detail::ui::ListOverview>().make =
        [parts = &parts](tavrel::documents::ui::KVDocumentListViewController &list,
                         const std::shared_ptr<tavrel::library::LibrarySession> &session,
                         QWidget *place) { return overviewScreens(*parts, list, session, place); };
}

} // namespace tavrel::web::ui
