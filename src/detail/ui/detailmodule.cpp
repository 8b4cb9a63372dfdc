#include "detail/ui/detailmodule.h"

#include "detail/ui/kvpdfdetailviewcontroller.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/documentsmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "inspector/ui/inspectormodule.h"
#include "inspector/ui/kvinspectorviewcontroller.h"
#include "library/librarysession.h"
#include "library/sessionviews.h"
#include "model/records/documentschema.h"
#include "sidebar/ui/placeholderviewcontroller.h"

#include <QPointer>
#include <QStackedWidget>

namespace tavrel::detail::ui {

namespace {

// The list's selection goes to the detail, the document the detail shows to
// the inspector; the inspector's confirmation is the list's.
void placeDetail(const tavrel::library::ui::MainViewParts &parts, tavrel::documents::ui::KVDocumentListViewController &list,
                 const std::shared_ptr<tavrel::library::LibrarySession> &session)
{
    using tavrel::inspector::ui::KVInspectorViewController;
    const tavrel::library::ui::WindowServices &services = parts.services();
    auto *place = new QStackedWidget;
    place->setObjectName(QStringLiteral("DetailPlace"));
    auto *detail = new KVPDFDetailViewController(session, parts.defaults(), *services.modifierKeys);
    detail->setListState(parts.listState());
    KVInspectorViewController *inspector = tavrel::inspector::ui::makeInspector(parts, session);
    detail->setInspectorWidget(inspector);
    const ListOverview *offered = parts.find<ListOverview>();
    const ListOverview::Screens overview = offered && offered->make ? offered->make(list, session, place) : ListOverview::Screens{};
    // The history is a second page: made the first time the user asks for
    // it, then told each document the inspector shows while it is switched on.
    const auto showHistory = [inspector, overview] {
        tavrel::model::DocumentSchema *doc = inspector->document();
        if (!inspector->isShowingHistory() || !doc || !overview.makeHistory)
            return;
        QWidget *history = inspector->historyWidget();
        if (!history) {
            history = overview.makeHistory();
            inspector->setHistoryWidget(history);
        }
        overview.showHistory(history, doc->uid());
    };
    QObject::connect(inspector, &KVInspectorViewController::historyToggled, inspector, showHistory);
    // An empty list shows how documents come in instead of an overview of nothing.
    auto *empty = new tavrel::sidebar::ui::KVPlaceholderViewController(*services.urlOpener);
    QWidget *several = overview.overview ? overview.overview : static_cast<QWidget *>(empty);
    detail->setProperty("placeScreen", QStringLiteral("detail"));
    if (overview.overview)
        overview.overview->setProperty("placeScreen", QStringLiteral("dashboard"));
    empty->setProperty("placeScreen", QStringLiteral("empty"));
    place->addWidget(detail);
    if (overview.overview)
        place->addWidget(overview.overview);
    place->addWidget(empty);
    place->setCurrentWidget(several);
    list.setDetailWidget(place);
    QObject::connect(&list, &tavrel::documents::ui::KVDocumentListViewController::documentsSelectionChanged, detail,
                     [place, detail, several, empty, inspector, showHistory, list = &list](const QStringList &uids) {
                         const bool listed = !list->arrayController()->arrangedObjects().isEmpty();
                         place->setCurrentWidget(!listed ? static_cast<QWidget *>(empty)
                                                 : uids.size() == 1 && list->arrayController()->selectedObjects().size() == 1
                                                     ? static_cast<QWidget *>(detail)
                                                     : several);
                         detail->setDocuments(uids);
                         QList<tavrel::model::DocumentSchema *> shownDocuments;
                         if (tavrel::model::DocumentSchema *doc = detail->representedDocument())
                             shownDocuments << doc;
                         inspector->setDocuments(shownDocuments);
                         showHistory();
                     });
    QObject::connect(inspector, &KVInspectorViewController::confirmRequested, &list, [list = &list](bool paid) {
        // The list's confirmation moves on to the next unconfirmed document itself.
        list->performMenuAction(paid ? QStringLiteral("doConfirmAndPaid:") : QStringLiteral("doConfirm:"));
    });
    // A value written from the PDF pane shows in the inspector's rows.
    QObject::connect(detail, &KVPDFDetailViewController::documentShown, inspector, [inspector] { inspector->refresh(); });
    QObject::connect(detail, &KVPDFDetailViewController::documentEdited, inspector, [inspector] { inspector->refresh(); });
    // Page edits still being stored reach the library before it closes.
    QObject::connect(&session->views(), &tavrel::library::SessionViews::willClose, detail,
                     [detail](std::chrono::milliseconds deadline) { detail->finishPendingEdits(deadline); });
}

} // namespace

void DetailModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    parts.part<tavrel::documents::ui::ListCompanion>().place =
        [parts = &parts](tavrel::documents::ui::KVDocumentListViewController &list,
                         const std::shared_ptr<tavrel::library::LibrarySession> &session) { placeDetail(*parts, list, session); };
}

} // namespace tavrel::detail::ui
