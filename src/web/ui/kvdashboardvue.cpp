/*
 * Tells a dashboard web page which documents to summarise and carries out the commands it sends
 * back. A change of the list starts a 100 ms timer that ends in an announcement; a change of the
 * records starts a second one, which leads to an announcement only if the previous period's
 * documents differ. A whole list is announced as a count and a name, and the page then fetches its
 * uids through the GET_/selection route, partly on the main thread and partly off it. Timers and
 * connections stop when the view is hidden and start afresh when it is shown.
 */
#include "web/ui/kvdashboardvue.h"

#include "web/apprestoperation.h"
#include "web/appresthandler.h"
#include "web/dashboardactions.h"
#include "web/qzmessagebridge.h"
#include "web/webfilepanels.h"

#include "documents/kvdocumentarraycontroller.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/documentschema.h"
#include "model/store/recordstore.h"
#include "sidebar/kvstate.h"
#include "sidebar/kvtreeobject.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/qzalert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSet>

namespace tavrel::web::ui {

using tavrel::documents::KVDocumentArrayController;
using tavrel::model::DocumentSchema;

namespace {

// The uids of a whole list go to the page in pages of this many.
constexpr int kSelectionPage = 5000;
// A larger limit is cut to this, not refused: a request for 50,000 gets at most 20,000.
constexpr int kSelectionPageMost = 20000;

QStringList uidsOf(const QList<DocumentSchema *> &documents)
{
    // Sized once: a whole list's uids stay as the page's pages of them,
    // and a list grown by doubling kept up to twice the room.
    QStringList uids;
    uids.reserve(documents.size());
    for (const DocumentSchema *doc : documents) {
        // Null entries and documents without a uid are left out, so the result can be shorter than
        // the list given.
        if (doc && !doc->uid().isEmpty())
            uids << doc->uid();
    }
    return uids;
}

// A4 portrait with half-inch margins, as the dashboard is printed and saved.
QPageLayout dashboardPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
}

} // namespace

KVDashboardVue::KVDashboardVue(tavrel::web::WebAppServices services, DashboardActions actions, QWidget *parent)
    : VueBaseViewController(std::move(services), parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("KVDashboardVue"));
    // Starting a running timer begins its wait again, so changes at 0, 40 and 90 ms end in one
    // announcement at about 190 ms.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(100);
    connect(&m_debounce, &QTimer::timeout, this, &KVDashboardVue::emitSelectedObjects);
    m_previousCheck.setSingleShot(true);
    m_previousCheck.setInterval(100);
    connect(&m_previousCheck, &QTimer::timeout, this, &KVDashboardVue::checkPreviousPeriod);
}

// Qualified because a destructor cannot reach an override of a derived class; it returns at once
// if the cleanup has already been done.
KVDashboardVue::~KVDashboardVue() { KVDashboardVue::performCleanup(); }

QUrl KVDashboardVue::startUrl() const { return routeUrl(VueBaseViewController::startUrl(), QStringLiteral("/dashboard")); }

// Only the connections move here. No announcement is scheduled, so the page learns of the new
// controller's documents from a later signal or from setupViewVisible.
void KVDashboardVue::setArrayController(KVDocumentArrayController *controller)
{
    m_arrayController = controller;
    observeArrayController();
}

void KVDashboardVue::observeArrayController()
{
    // Both setArrayController and setupViewVisible come through here, so the old connections go
    // first; otherwise a signal would be handled twice.
    for (const QMetaObject::Connection &connection : std::exchange(m_observations, {}))
        disconnect(connection);
    // Without a controller the records are not observed either, since that connection is made
    // further down.
    if (!m_arrayController || didPerformCleanup())
        return;
    m_observations << connect(m_arrayController, &KVDocumentArrayController::selectionIndexesChanged, this,
                              &KVDashboardVue::scheduleEmission);
    // While documents are selected the selection's own changes cover those
    // of the list.
    m_observations << connect(m_arrayController, &KVDocumentArrayController::arrangedObjectsChanged, this, [this] {
        if (m_arrayController && m_arrayController->selectedObjects().isEmpty())
            scheduleEmission();
    });
    // A document dated in the previous period (an import, another
    // computer's save) is in neither the list nor its selection.
    m_observations << connect(&core(), &tavrel::web::VueBaseCore::recordsChanged, this, [this] {
        if (!didPerformCleanup())
            m_previousCheck.start();
    });
}

// An empty optional means there is no previous period to speak of: no session, no store, or a
// current node that is not a journal with such a predicate. An empty list means the period exists
// but holds no documents. checkPreviousPeriod relies on the difference.
std::optional<QStringList> KVDashboardVue::previousPeriodDocuments() const
{
    // core() cannot be called on a const object; the cast is for reading the session only.
    const auto session = const_cast<KVDashboardVue *>(this)->core().session();
    if (!session || !session->owner())
        return std::nullopt;
    const tavrel::sidebar::KVState &state = tavrel::sidebar::KVState::of(*session->owner());
    const tavrel::sidebar::TreeNodePtr &node = state.currentTreeObject();
    const auto *journal = dynamic_cast<const tavrel::sidebar::KVJournalTreeObject *>(node.get());
    const auto moc = session->storeContext();
    if (!journal || !journal->predicatePreviousPeriod || !moc)
        return std::nullopt;
    const tavrel::model::Predicate live = tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"));
    // The fetch narrows by period and deletion; the sidebar's current filter is then evaluated
    // record by record in memory, so the result follows the same filter.
    const auto records = moc->qzFetch(QStringLiteral("DocumentSchema"), journal->predicatePreviousPeriod->qzAndPredicate(live));
    const std::optional<tavrel::model::Predicate> &filter = state.currentFilterPredicate();
    QList<DocumentSchema *> previous;
    for (tavrel::model::BaseSchema *record : records) {
        if (filter && !filter->evaluate(*record))
            continue;
        // The cast is unchecked and rests on the entity named in the fetch above.
        previous << static_cast<DocumentSchema *>(record);
    }
    return uidsOf(previous);
}

// Compares the previous period as it is now with the one last announced. If {a, b} was announced,
// a fetch giving {b, a} stays silent, while {a, b, c} schedules an announcement. A pending
// announcement makes the check needless, because it fetches the previous period itself.
void KVDashboardVue::checkPreviousPeriod()
{
    if (didPerformCleanup() || m_debounce.isActive())
        return;
    const std::optional<QStringList> previous = previousPeriodDocuments();
    if (!previous)
        return;
    // Fetched without an order: the same documents may come in another.
    if (QSet<QString>(previous->cbegin(), previous->cend()) != QSet<QString>(m_announcedPrevious.cbegin(), m_announcedPrevious.cend()))
        scheduleEmission();
}

void KVDashboardVue::scheduleEmission()
{
    if (!didPerformCleanup())
        m_debounce.start();
}

QStringList KVDashboardVue::dashboardDocuments() const
{
    return m_arrayController ? uidsOf(m_arrayController->activeRecords()) : QStringList();
}

// Unlike announcement(), this changes nothing the paging depends on, so a name given to the page
// stays valid.
tavrel::web::BridgeEmitDashboardSelectionChangedInfo KVDashboardVue::selectionInfo() const { return describe(true); }

// With 8,000 documents listed and all or none selected, listEveryUid false gives count 8000 and no
// items; with three selected it gives their uids and no count. The count is thus also the sign
// that the page has to ask for the uids.
tavrel::web::BridgeEmitDashboardSelectionChangedInfo KVDashboardVue::describe(bool listEveryUid) const
{
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo info;
    const bool wholeList = m_arrayController && m_arrayController->isAllOrNoneSelected();
    if (listEveryUid || !wholeList)
        info.items = dashboardDocuments();
    else
        info.count = int(m_arrayController->activeRecords().size());
    const auto session = const_cast<KVDashboardVue *>(this)->core().session();
    // Without a session or a current node the documents still go out, only without previous period
    // and title.
    if (!session || !session->owner())
        return info;
    const tavrel::sidebar::KVState &state = tavrel::sidebar::KVState::of(*session->owner());
    const tavrel::sidebar::TreeNodePtr &node = state.currentTreeObject();
    if (!node)
        return info;
    if (std::optional<QStringList> previous = previousPeriodDocuments())
        info.itemsPrevious = std::move(*previous);
    // A partial selection goes out without a title, since the node's title describes the whole
    // list.
    if (wholeList)
        info.title = node->titleDashboard();
    return info;
}

// Must be called only when its result is sent: each call ends the name given out before, and
// requests still using that name are then refused.
tavrel::web::BridgeEmitDashboardSelectionChangedInfo KVDashboardVue::announcement()
{
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo info = describe(false);
    // Whatever the page was told before no longer holds: its pages end.
    m_announcedList.reset();
    m_announcedSelection.clear();
    // Kept as the baseline that checkPreviousPeriod compares with.
    m_announcedPrevious = info.itemsPrevious;
    // Tests whether a count is present, not whether it is above zero: an empty whole list gets a
    // name too.
    if (info.count) {
        // The serial only rises, so a late request for \"4\" cannot match the list announced as
        // \"5\".
        m_announcedSelection = QString::number(++m_selectionSerial);
        info.selection = m_announcedSelection;
    }
    return info;
}

// Belongs on the main thread, as it reads the list's records and changes the announced state; the
// route gets there through qzRunOnMainSync.
std::optional<KVDashboardVue::SelectionPage> KVDashboardVue::selectionPage(const QString &selection, int offset, int limit)
{
    // The announced name is empty after a partial selection, so an empty request has to be refused
    // by itself or it would match.
    if (selection.isEmpty() || selection != m_announcedSelection || offset < 0 || limit < 0)
        return std::nullopt;
    if (!m_announcedList) {
        // A whole library's faults have not read their uids: asked for
        // here, every one of them would be read and kept with the list's
        // records for the rest of the session.
        std::vector<Listed> listed;
        const QList<DocumentSchema *> documents =
            m_arrayController ? m_arrayController->activeRecords() : QList<DocumentSchema *>();
        listed.reserve(size_t(documents.size()));
        for (const DocumentSchema *doc : documents) {
            if (!doc)
                continue;
            // In Listed a key of 0 means that the uid is already there. A record whose own key is
            // 0 therefore has to go in by its uid, even if that means reading it.
            const qint64 pk = doc->objectID().pk;
            if (pk != 0 && !doc->knowsUidWithoutReading())
                listed.push_back({pk, QString()});
            else if (!doc->uid().isEmpty())
                listed.push_back({0, doc->uid()});
        }
        m_announcedList = std::move(listed);
    }
    SelectionPage page;
    page.count = int(m_announcedList->size());
    // With 12,000 entries, offset 10,000 and limit 5,000, end is 10,000 + min(5,000, 2,000) =
    // 12,000. Taking the minimum before adding keeps a huge limit from overflowing, and an offset
    // past the end gives an empty page.
    const int end = offset < page.count ? offset + std::min(limit, page.count - offset) : offset;
    for (int i = offset; i < end; ++i) {
        const Listed &entry = (*m_announcedList)[size_t(i)];
        // The size before the append is the place the entry is about to take, so this has to come
        // before the line that adds its still empty uid.
        if (entry.pk != 0)
            page.unread.emplace_back(page.items.size(), entry.pk);
        page.items << entry.uid;
    }
    if (!page.unread.empty()) {
        // The store is fetched here, on the main thread, so that readUnreadUids needs neither the
        // session nor the context.
        const auto session = core().session();
        const auto moc = session ? session->storeContext() : nullptr;
        page.store = moc ? moc->persistentStoreCoordinator() : nullptr;
    }
    // The page asks in order and stops at the last one: the list is not kept
    // for the rest of the session. Asked again, it is taken once more.
    if (end >= page.count)
        m_announcedList.reset();
    return page;
}

// Works on the page alone and touches no member of the view, which is what lets it run on another
// thread. Anything but complete can leave empty or partly filled items, so the caller must not
// send them.
KVDashboardVue::PageRead KVDashboardVue::readUnreadUids(SelectionPage &page)
{
    if (page.unread.empty())
        return PageRead::complete;
    // Rows to read but no store means the session or its context has gone, which the page is told
    // in the same way as an outdated selection.
    if (!page.store)
        return PageRead::stale;
    std::vector<qint64> pks;
    pks.reserve(page.unread.size());
    for (const auto &[at, pk] : page.unread)
        pks.push_back(pk);
    QStringList uids;
    QString error;
    if (!page.store->uidsOfRows(pks, uids, &error)) {
        QZ_LOG_WARNING(QStringLiteral("#web the selection's uids could not be read: ") + error);
        return PageRead::failed;
    }
    // The uids are matched to the keys by position: with unread places 2 and 5, uids[0] goes to
    // items[2] and uids[1] to items[5]. A null string stands for a missing row.
    for (size_t i = 0; i < page.unread.size(); ++i) {
        if (uids[qsizetype(i)].isNull())
            return PageRead::stale;
        page.items[page.unread[i].first] = uids[qsizetype(i)];
    }
    page.unread.clear();
    return PageRead::complete;
}

void KVDashboardVue::emitSelectedObjects()
{
    // Taken before the bridge is looked up, so the previous name ends even when there is no bridge
    // to send the new one.
    const auto info = announcement();
    QZ_LOG_DEBUG(QStringLiteral("#web emitSelectedObjects %1 items").arg(info.count.value_or(int(info.items.size()))));
    if (tavrel::web::QzMessageBridge *bridge = core().bridge())
        bridge->emitEvent(QStringLiteral("dashboardSelectionChanged"), tavrel::web::encodeBridgePayload(info));
}

namespace {

// The save panel of the composition root's choice, in the form the
// dashboard's save takes; nothing is opened through it.
class PdfPathPanel : public tavrel::web::WebFilePanels
{
public:
    PdfPathPanel(std::function<std::optional<QString>(QWidget *, const QString &)> choose, QWidget *parent)
        : m_choose(std::move(choose)), m_parent(parent)
    {
    }
    void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done) override
    {
        // The chooser answers directly, so the callback runs before this returns. The parent is a
        // QPointer and arrives as null if the widget has been destroyed.
        done(m_choose(m_parent, proposedName));
    }
    // Still calls back, with nothing, so that a caller waiting for an answer gets one.
    void chooseOpenFile(const QStringList &, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }

private:
    std::function<std::optional<QString>(QWidget *, const QString &)> m_choose;
    QPointer<QWidget> m_parent;
};

} // namespace

// Built anew for each call, so it uses the current services and window. A chooser from the
// composition root takes the place of the shared file panels for this object only.
tavrel::web::DashboardActions KVDashboardVue::deviceActions()
{
    std::shared_ptr<tavrel::web::WebFilePanels> panels = core().services().filePanels;
    if (m_actions.choosePdfPath)
        panels = std::make_shared<PdfPathPanel>(m_actions.choosePdfPath, window());
    return tavrel::web::DashboardActions({core().services().library, alertPresenter(), std::move(panels)});
}

bool KVDashboardVue::dashboardAmountsNet() { return deviceActions().dashboardAmountsNet(); }

void KVDashboardVue::setDashboardAmountsNet(bool net) { deviceActions().setDashboardAmountsNet(net); }

void KVDashboardVue::setupWebView()
{
    // The base set-up comes first because the bridge is asked for right after it. Without a bridge
    // neither the handlers nor the selection route are registered.
    VueBaseViewController::setupWebView();
    tavrel::web::QzMessageBridge *bridge = core().bridge();
    if (!bridge)
        return;
    bridge->on(QStringLiteral("ready"), [](const std::optional<QString> &value) {
        const auto info = tavrel::web::decodeBridgePayload<tavrel::web::BridgeOnReadyInfo>(value);
        QZ_LOG_INFO(QStringLiteral("#web VueBaseViewController: WebView is ready %1 %2").arg(info.app).arg(info.version));
    });
    const QPointer<KVDashboardVue> self(this);
    // Makes a bridge handler from a member function and ignores the payload. The handler holds a
    // QPointer, so a command that arrives after the view is destroyed does nothing.
    const auto command = [self](void (KVDashboardVue::*action)()) {
        return [self, action](const std::optional<QString> &) {
            if (self)
                (self.data()->*action)();
        };
    };
    bridge->on(QStringLiteral("doExport"), command(&KVDashboardVue::doExport));
    bridge->on(QStringLiteral("doReport"), command(&KVDashboardVue::doReport));
    bridge->on(QStringLiteral("doSaveDashboardAsPDF"), command(&KVDashboardVue::doSaveDashboardAsPDF));
    bridge->on(QStringLiteral("doPrintDashboard"), command(&KVDashboardVue::doPrintDashboard));
    bridge->on(QStringLiteral("doTax"), command(&KVDashboardVue::doTax));
    bridge->on(QStringLiteral("dashboardAmountsNet"), [self](const std::optional<QString> &value) {
        // Text that is not a JSON object parses to an empty one and fails the check below. The
        // check wants a real boolean: {\"net\": 1} is refused as well.
        const QJsonObject payload = QJsonDocument::fromJson(value.value_or(QString()).toUtf8()).object();
        if (!self || !payload.value(QStringLiteral("net")).isBool())
            throw std::runtime_error("dashboardAmountsNet needs {\"net\": true|false}");
        self->setDashboardAmountsNet(payload.value(QStringLiteral("net")).toBool());
    });
    // The uids of an announced whole list, a page at a time: a reply of
    // 100,000 uids would hold the main thread as one stretch.
    core().rest().addRoute(QStringLiteral("GET_/selection"), [self](const tavrel::web::AppRESTOperationPtr &operation) {
        const QString selection = operation->query().value(QStringLiteral("selection"));
        bool offsetOk = false;
        // Starts true because a missing limit takes the default without being parsed; the offset's
        // default is parsed as text and sets its own flag.
        bool limitOk = true;
        const int offset = operation->query().value(QStringLiteral("offset"), QStringLiteral("0")).toInt(&offsetOk);
        const QString limitText = operation->query().value(QStringLiteral("limit"));
        int limit = limitText.isEmpty() ? kSelectionPage : limitText.toInt(&limitOk);
        // A limit of 0 is refused, since a page asking with it would never advance.
        if (!offsetOk || !limitOk || offset < 0 || limit < 1) {
            operation->responseError(QStringLiteral("offset and limit must be counts"), 400);
            return;
        }
        limit = std::min(limit, kSelectionPageMost);
        // The calling thread waits for the result, so the captured references stay valid. The view
        // is tested inside, on the thread it belongs to.
        std::optional<SelectionPage> page = tavrel::foundation::qzRunOnMainSync(
            [&]() -> std::optional<SelectionPage> { return self ? self->selectionPage(selection, offset, limit) : std::nullopt; });
        // A selection announced since, or a listed row gone: the page drops
        // what it gathered.
        const PageRead read = page ? readUnreadUids(*page) : PageRead::stale;
        // A failed read answers 500 and an outdated selection 410, so the page can tell a store
        // error from a list it should drop.
        if (read == PageRead::failed) {
            operation->responseError(QStringLiteral("The selection could not be read"), 500);
            return;
        }
        if (read == PageRead::stale) {
            operation->responseError(QStringLiteral("The selection is no longer current"), 410);
            return;
        }
        // The count is that of the whole list, not of this page: with 12,000 and pages of 5,000,
        // the page asks at offsets 0, 5,000 and 10,000.
        const QJsonObject answer{{QStringLiteral("selection"), selection},
                                 {QStringLiteral("count"), page->count},
                                 {QStringLiteral("offset"), offset},
                                 {QStringLiteral("items"), QJsonArray::fromStringList(page->items)}};
        operation->respondJSON(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    });
}

void KVDashboardVue::setupViewVisible()
{
    VueBaseViewController::setupViewVisible();
    // Changes made while the view was hidden were not observed, so the connections are renewed and
    // the present state is announced in any case.
    observeArrayController();
    scheduleEmission();
}

void KVDashboardVue::cleanupViewVisible()
{
    QZ_LOG_DEBUG(QStringLiteral("#web cleanupViewVisible"));
    // A pending announcement is dropped here, not sent; setupViewVisible schedules another.
    m_debounce.stop();
    m_previousCheck.stop();
    for (const QMetaObject::Connection &connection : std::exchange(m_observations, {}))
        disconnect(connection);
    VueBaseViewController::cleanupViewVisible();
}

void KVDashboardVue::performCleanup()
{
    // Can be reached by an explicit call and again from the destructor; the second time has to do
    // nothing.
    if (didPerformCleanup())
        return;
    m_debounce.stop();
    m_previousCheck.stop();
    for (const QMetaObject::Connection &connection : std::exchange(m_observations, {}))
        disconnect(connection);
    VueBaseViewController::performCleanup();
}

void KVDashboardVue::doExport()
{
    // The uids are collected when the command arrives, not taken from the last announcement, so a
    // change still waiting in the timer is included. doReport and doTax do the same.
    if (m_actions.exportDocuments && window())
        m_actions.exportDocuments(dashboardDocuments(), window());
}

void KVDashboardVue::doReport()
{
    if (m_actions.reportDocuments)
        m_actions.reportDocuments(dashboardDocuments(), window());
}

void KVDashboardVue::doTax()
{
    if (m_actions.taxReturn)
        m_actions.taxReturn(dashboardDocuments(), window());
}

void KVDashboardVue::alert(const QString &message, const QString &detail)
{
    if (const auto alerts = alertPresenter())
        alerts->showAlert(message, detail);
}

// Runs as a chain of callbacks: scroll, wait 100 ms, make the PDF, save it, emit pdfSaved. The
// view can be destroyed between any two steps, so each one tests self again.
void KVDashboardVue::doSaveDashboardAsPDF()
{
    if (!page())
        return;
    const QPointer<KVDashboardVue> self(this);
    // The whole page from its top, whatever the view is scrolled to; the
    // pause lets the view draw itself there first.
    page()->runJavaScript(QStringLiteral("  window.scrollTo(0, 0);"), [self](const QVariant &) {
        if (!self)
            return;
        QTimer::singleShot(100, self.data(), [self] {
            if (!self || !self->page())
                return;
            self->page()->printToPdf(
                [self](const QByteArray &pdf) {
                    if (!self)
                        return;
                    // Empty data is how a failed PDF is reported. The fallback then ends in
                    // printed, if at all, and pdfSaved is not emitted.
                    if (pdf.isEmpty()) {
                        QZ_LOG_ERROR(QStringLiteral("#web The dashboard's PDF could not be made, falling back to printing"));
                        self->doPrintDashboard();
                        return;
                    }
                    self->deviceActions().savePDF(pdf, [self](bool written, const QString &path) {
                        if (self)
                            emit self->pdfSaved(path, written);
                    });
                },
                dashboardPageLayout());
        });
    });
}

void KVDashboardVue::doPrintDashboard()
{
    if (!webView())
        return;
    // Printing goes on after print() returns, so the printer is a member and has to live until
    // printFinished.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageLayout(dashboardPageLayout());
    if (m_actions.setUpPrinter && !m_actions.setUpPrinter(*m_printer, window())) {
        // Cancelling the set-up ends the command without a message and without the printed signal.
        m_printer.reset();
        return;
    }
    const QPointer<KVDashboardVue> self(this);
    // The handler needs its own connection to remove itself, but that exists only once connect
    // returns, hence the shared holder. Left connected, it would run again at each later print.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(webView(), &QWebEngineView::printFinished, this, [self, connection](bool ok) {
        disconnect(*connection);
        if (!self)
            return;
        if (!ok)
            self->alert(tr("The dashboard could not be printed."), QString());
        // Released only now that the engine has finished with it, and before printed tells
        // listeners.
        self->m_printer.reset();
        emit self->printed(ok);
    });
    webView()->print(m_printer.get());
}

} // namespace tavrel::web::ui
