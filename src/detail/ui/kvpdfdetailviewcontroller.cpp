/*
 * Shows the file of the one selected document beside the inspector and carries the user's clicks,
 * menu commands and page edits to the record. setDocuments() leads to showDocument(), which picks
 * the drop target or starts loadFile(); the file is read on a pool thread and shown by a call
 * queued back to this object. The record is looked up by m_uid whenever it is needed, and
 * m_loadTicket tells the current load from older ones. Page edits go through m_queue, which the
 * destructor finishes before the pane goes.
 */
#include "detail/ui/kvpdfdetailviewcontroller.h"

#include "detail/ui/assetloadingoverlay.h"
#include "detail/ui/kvpdfbutton.h"
#include "detail/ui/kvpdfcontroller.h"
#include "detail/ui/kvpdfdroptargetview.h"
#include "detail/ui/kvpdfview.h"
#include "detail/ui/pdfcontrolsoverlay.h"

#include "detail/foundvalues.h"
#include "detail/pageeditqueue.h"
#include "detail/pdfrepaint.h"
#include "documents/documentliststate.h"
#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzmodifierkeys.h"
#include "import/paste/pasteboardhelper.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "recognition/recordglue.h"
#include "storage/qzlibraryassets.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::detail::ui {

using tavrel::model::DocumentSchema;

namespace {

// The user's side of the detail's questions: the library's presenter.
class PresenterQuestions : public DetailQuestions
{
public:
    // Held weakly, so a question object shared with the queue and the actions doesn't keep the
    // library session alive.
    explicit PresenterQuestions(std::weak_ptr<tavrel::library::LibrarySession> session) : m_session(std::move(session)) {}

    void confirmContactReplacement(const ContactReplacement &q, std::function<void(bool)> reply) override
    {
        const auto presenter = this->presenter();
        // Without a session or presenter the answer is no, so a contact's value isn't replaced
        // when nobody could be asked. The reply runs before this method returns, and didClick()
        // builds on that.
        reply(presenter &&
              presenter->confirm(KVPDFDetailViewController::tr("Replace the %1 of “%2”?").arg(q.field, q.contactTitle),
                                 KVPDFDetailViewController::tr("The contact has %1, the document shows %2. A changed %3 on "
                                                               "an incoming document is a common way of redirecting "
                                                               "payments: replace it only when you know it is right.")
                                     .arg(q.current, q.proposed, q.field)));
    }
    void confirmRemoveDocumentFile(const QString &title, std::function<void(bool)> reply) override
    {
        const auto presenter = this->presenter();
        // Here too a missing presenter answers no, and the file stays.
        reply(presenter && presenter->confirm(KVPDFDetailViewController::tr("Remove the PDF document of “%1”?").arg(title),
                                              KVPDFDetailViewController::tr("The document keeps its values. Edit ▸ Undo "
                                                                            "brings the file back.")));
    }
    void pageEditsNotStored(const QString &title, int, const QString &reason) override
    {
        if (const auto presenter = this->presenter())
            presenter->showAlert(KVPDFDetailViewController::tr("The edited pages of “%1” were not stored.").arg(title), reason);
    }
    void fileNotAppended(const QString &title, const QString &fileName, const QString &reason, bool inPart) override
    {
        // inPart chooses the title alone; the reason is shown the same way in both cases.
        if (const auto presenter = this->presenter())
            presenter->showAlert(inPart ? KVPDFDetailViewController::tr("“%1” was appended to “%2” in part.").arg(fileName, title)
                                        : KVPDFDetailViewController::tr("“%1” was not appended to “%2”.").arg(fileName, title),
                                 reason);
    }

private:
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> presenter() const
    {
        const auto session = m_session.lock();
        return session ? session->alerts() : nullptr;
    }
    std::weak_ptr<tavrel::library::LibrarySession> m_session;
};

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(alpha);
    return c;
}

} // namespace

KVPDFDetailViewController::KVPDFDetailViewController(std::shared_ptr<tavrel::library::LibrarySession> session,
                                                     tavrel::foundation::QzUserDefaults &defaults,
                                                     const tavrel::foundation::QzModifierKeySource &keys, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_defaults(defaults), m_keys(keys),
      m_questions(std::make_shared<PresenterQuestions>(m_session))
{
    setObjectName(QStringLiteral("KVPDFDetailViewController"));
    // The queue and the questions come first, because m_pageEdits is handed a reference to the
    // queue, and both it and m_actions share the questions.
    m_queue = std::make_unique<tavrel::detail::PageEditQueue>(m_session ? m_session->library() : nullptr, m_questions);
    m_actions = std::make_unique<KVValueActions>(m_questions);
    m_pageEdits = std::make_unique<KVPageEdits>(m_questions, *m_queue);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter);
    // The page stack takes place 0 in the splitter; setInspectorWidget() relies on that when it
    // gives place 1 its stretch.
    m_pdfStack = new QStackedWidget(m_splitter);
    m_pdfController = new KVPDFController(&m_defaults, m_pdfStack);
    m_dropTarget = new KVPDFDropTargetView(m_pdfStack);
    m_pdfStack->addWidget(m_pdfController);
    m_pdfStack->addWidget(m_dropTarget);
    m_splitter->addWidget(m_pdfStack);
    m_splitter->setStretchFactor(0, 3);

    // Called anew for each render, so the found values are compared with the record, the settings
    // and the option key as they stand at that moment. An empty answer means no render.
    m_pdfController->renderInput = [this]() -> std::optional<KVPDFController::RenderInput> {
        DocumentSchema *doc = representedDocument();
        if (!doc || !m_session)
            return std::nullopt;
        return KVPDFController::RenderInput{FoundComparison::of(*doc),
                                            tavrel::recognition::RecordGlue::featureLibrary(m_session->currency(),
                                                                                            m_session->settingsShare()),
                                            m_keys.option(), tavrel::model::qzIsLocked(*doc)};
    };
    connect(m_pdfController, &KVPDFController::buttonEntered, this, &KVPDFDetailViewController::didMouseEnter);
    connect(m_pdfController, &KVPDFController::buttonExited, this, &KVPDFDetailViewController::didMouseExit);
    connect(m_pdfController, &KVPDFController::buttonActivated, this,
            [this](const std::shared_ptr<const KVFoundElement> &element) { didClick(*element); });
    // exec() returns when the menu is closed, and the menu is destroyed right after it. An action
    // must therefore hold copies of what it needs, not references into contextMenu().
    const auto popUp = [this](const QPoint &viewportPoint, const QPoint &global) {
        if (const std::unique_ptr<QMenu> menu = contextMenu(viewportPoint))
            menu->exec(global);
    };
    connect(pdfView(), &KVPDFView::contextMenuAt, this, popUp);
    // The button reports a global point only; contextMenu() needs it in the viewport's coordinates
    // to find the page under it.
    connect(m_pdfController, &KVPDFController::buttonMenuRequested, this, [this, popUp](const QPoint &global) {
        popUp(pdfView()->viewport()->mapFromGlobal(global), global);
    });
    m_pdfController->controls()->showPDFMenu = [this](const QPoint &global) {
        if (const std::unique_ptr<QMenu> menu = pageMenu(true))
            menu->exec(global);
    };
    // A locked document, or none, refuses the drop before the data is read.
    m_dropTarget->readDrop = [this](const QMimeData &data) {
        DocumentSchema *doc = representedDocument();
        if (!doc || tavrel::model::qzIsLocked(*doc))
            return false;
        return tavrel::import::PasteboardHelper::shared().read(data, m_session ? m_session->library() : nullptr, m_uid);
    };

    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    QPointer<KVPDFDetailViewController> self(this);
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
                                             [self](const tavrel::foundation::QzNotification &n) {
                                                 // Not every change of records touches the page: the
                                                 // buttons are made again only when PdfRepaint asks
                                                 // for a redraw.
                                                 if (self && n.object.canConvert<tavrel::foundation::LibraryChanges>()
                                                     && tavrel::detail::PdfRepaint::of(
                                                            n.object.value<tavrel::foundation::LibraryChanges>())
                                                            .redraw)
                                                     self->m_pdfController->debounceRender();
                                             }));
    if (m_session) {
        if (const auto moc = m_session->storeContext())
            connect(moc.get(), &tavrel::model::ManagedObjectContext::didSave, this, [this] {
                // A file changed elsewhere (another installation's edit) is
                // shown; one this pane stored is on show already.
                QTimer::singleShot(0, this, [this] {
                    DocumentSchema *doc = representedDocument();
                    if (!doc)
                        return;
                    // With edits pending, loading the file again would put stored pages in place
                    // of the edited ones on show. In that case, and when the asset is unchanged,
                    // only the buttons are refreshed.
                    if (doc->asset() != property("tavrelLoadedAsset").toString() && m_queue->pendingCount() == 0)
                        showDocument();
                    else
                        m_pdfController->debounceRender();
                });
            });
    }
    // An edit stored from here gives the document a new asset. Noting its URL as the loaded one
    // keeps the didSave check from loading pages that are already on show. The uid is compared
    // because an edit may be stored after the selection has moved on.
    connect(m_queue.get(), &tavrel::detail::PageEditQueue::stored, this, [this](const QString &uid, const QString &url) {
        if (uid == m_uid)
            setProperty("tavrelLoadedAsset", url);
    });
    m_pdfStack->setCurrentWidget(m_pdfController);
}

KVPDFDetailViewController::~KVPDFDetailViewController()
{
    // The observers go first, so no further notification is directed at this pane while the queue
    // is being finished.
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    for (const auto &token : m_observers)
        center.removeObserver(std::static_pointer_cast<tavrel::foundation::QzNotificationCenter::Registration>(token));
    // Edits still on their way are stored before the pane goes.
    m_queue->finish(std::chrono::seconds(10));
}

KVPDFView *KVPDFDetailViewController::pdfView() const { return m_pdfController->pdfView(); }

DocumentSchema *KVPDFDetailViewController::representedDocument() const
{
    // Nothing keeps the returned pointer between calls; code that runs later asks again. It is
    // null without exactly one selected document, after the session has closed, and when the
    // record can't be found, so callers have to test it.
    if (m_uid.isEmpty() || !m_session || m_session->isClosed())
        return nullptr;
    const auto moc = m_session->storeContext();
    return moc ? DocumentSchema::qzGetRecord(moc.get(), m_uid) : nullptr;
}

bool KVPDFDetailViewController::isLocked() const
{
    DocumentSchema *doc = representedDocument();
    // No document answers false, the same as an unlocked one. Where that matters, as in
    // pageMenu(), the document is tested as well.
    return doc && tavrel::model::qzIsLocked(*doc);
}

QList<double> KVPDFDetailViewController::taxRates() const
{
    tavrel::model::SettingsSchema *settings = m_session ? m_session->settingsShare() : nullptr;
    return settings ? tavrel::model::qzTaxRatesList(*settings) : QList<double>();
}

void KVPDFDetailViewController::setDocuments(const QStringList &uids)
{
    // None and several both become the empty uid, so going from three selected documents to none
    // changes nothing here and loads nothing.
    const QString uid = uids.size() == 1 ? uids.front() : QString();
    if (uid == m_uid)
        return;
    m_uid = uid;
    // The old document's buttons may go without reporting an exit. Left as it was, the element
    // would turn up in the next document's context menu.
    m_insideButtons = 0;
    m_currentElement.reset();
    showDocument();
}

void KVPDFDetailViewController::showDocument()
{
    // Raised even when no file follows, so that a load still running for the former document can't
    // fill the pane after an empty selection or a document without a file.
    ++m_loadTicket;
    setProperty("tavrelLoadedAsset", QString());
    // Cleared before the new document is looked at, so its predecessor's page and buttons aren't
    // left standing while the file loads.
    m_pdfController->setPdf(nullptr);
    m_pdfController->setAssetLoadingState(tavrel::storage::QzAssetLoadingState::idle);
    DocumentSchema *doc = representedDocument();
    if (!doc) {
        m_pdfStack->setCurrentWidget(m_pdfController);
        return;
    }
    m_dropTarget->setLocked(tavrel::model::qzIsLocked(*doc));
    // An empty asset means the document has no file yet; the pane then offers the drop target in
    // place of the page.
    if (doc->asset().isEmpty()) {
        m_pdfStack->setCurrentWidget(m_dropTarget);
        return;
    }
    m_pdfStack->setCurrentWidget(m_pdfController);
    loadFile(doc->asset());
}

// The asset is taken by value: a retry passes the string held in its own closure, and setting the
// loading state below may replace that closure.
void KVPDFDetailViewController::loadFile(QString asset)
{
    // If this load has ticket 5 and another document with a file is chosen, showDocument() raises
    // the count to 6 and the next load to 7. The answer bearing 5 is then dropped, whichever load
    // ends first.
    const quint64 ticket = ++m_loadTicket;
    setProperty("tavrelLoadedAsset", asset);
    m_pdfController->setAssetLoadingState(tavrel::storage::QzAssetLoadingState::loading);
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = m_session ? m_session->libraryAssets() : nullptr;
    QPointer<KVPDFDetailViewController> self(this);
    // Reading (and, sealed, decrypting) the file and opening it run off the
    // main thread; the pane shows the loading overlay meanwhile.
    QThreadPool::globalInstance()->start([self, assets, asset, ticket] {
        // Missing assets, unreadable bytes and bytes that don't open as a PDF all end in a null
        // pdf, and so in the one failed state below.
        const std::optional<QByteArray> bytes = assets ? assets->qzAssetDataForUrl(asset) : std::nullopt;
        std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
        QMetaObject::invokeMethod(
            self.data(),
            [self, pdf, asset, ticket] {
                if (!self || ticket != self->m_loadTicket)
                    return;
                if (!pdf) {
                    // The retry names the asset that failed and takes a new ticket through
                    // loadFile().
                    self->m_pdfController->setAssetLoadingState(tavrel::storage::QzAssetLoadingState::failed,
                                                                [self, asset] {
                                                                    if (self)
                                                                        self->loadFile(asset);
                                                                });
                    return;
                }
                // The PDF goes in first, since the controls and the search highlights are both set
                // from the view that shows it. setPdf() also takes the loading overlay away and
                // asks for the buttons.
                self->m_pdfController->setPdf(pdf);
                self->m_pdfController->controls()->syncFromPDFView(self->isLocked());
                self->applySearchHighlights();
                emit self->documentShown(self->m_uid);
            },
            Qt::QueuedConnection);
    });
}

void KVPDFDetailViewController::setListState(std::shared_ptr<tavrel::documents::DocumentListState> state)
{
    // The former list is disconnected, or its search would go on changing the highlights of this
    // pane.
    if (m_listState)
        disconnect(m_listState.get(), nullptr, this, nullptr);
    m_listState = std::move(state);
    if (m_listState)
        connect(m_listState.get(), &tavrel::documents::DocumentListState::searchStringChanged, this,
                &KVPDFDetailViewController::applySearchHighlights);
    // Applied at once as well, because the new list may hold a search text already and sends no
    // signal for it.
    applySearchHighlights();
}

void KVPDFDetailViewController::applySearchHighlights()
{
    pdfView()->setSearchText(m_listState ? m_listState->searchString() : QString());
}

void KVPDFDetailViewController::setInspectorWidget(QWidget *inspector)
{
    if (m_inspector == inspector)
        return;
    // Losing its parent takes the former inspector out of the splitter without deleting it.
    if (m_inspector)
        m_inspector->setParent(nullptr);
    m_inspector = inspector;
    if (inspector) {
        m_splitter->addWidget(inspector);
        m_splitter->setStretchFactor(1, 2);
        // The rows keep room for their fields, the page the rest; neither goes
        // out of sight.
        m_splitter->setChildrenCollapsible(false);
        // The sizes act as proportions when the pane is wider or narrower: 360 to 440 is 45 to 55
        // percent, so about 720 and 880 in a width of 1600.
        m_splitter->setSizes({360, 440});
    }
}

void KVPDFDetailViewController::postValueHighlight(const QString &name, const QColor &color)
{
    // The default colour travels along, so that a receiver can put a field back without knowing
    // this pane's palette.
    const QColor defaultColor = palette().color(QPalette::Base);
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(
        tavrel::foundation::qz_shouldUpdateValueHighlights, QVariant(),
        {{QStringLiteral("name"), name}, {QStringLiteral("color"), color}, {QStringLiteral("defaultColor"), defaultColor}});
}

void KVPDFDetailViewController::didMouseEnter(const std::shared_ptr<const KVFoundElement> &element)
{
    // The next button may be entered before the last one is left. Entering A and B counts 2,
    // leaving A brings it back to 1, and the current element is still B.
    ++m_insideButtons;
    m_currentElement = element;
    if (dynamic_cast<const KVFoundNumber *>(element.get())) {
        // The option key is read on entry, so the row that lights up is the one meant at that
        // moment; pressing the key later, over the same button, doesn't change it.
        if (m_keys.option())
            postValueHighlight(QStringLiteral("tax"), foundcolor::tax());
        else
            postValueHighlight(QStringLiteral("gross"), withAlpha(foundcolor::amount(), 0.25f));
    } else if (dynamic_cast<const KVFoundDate *>(element.get())) {
        postValueHighlight(QStringLiteral("date"), withAlpha(foundcolor::date(), 0.25f));
    } else if (dynamic_cast<const KVFoundIdentifier *>(element.get())) {
        postValueHighlight(QStringLiteral("ident"), withAlpha(foundcolor::ident(), 0.25f));
    }
}

void KVPDFDetailViewController::didMouseExit(const std::shared_ptr<const KVFoundElement> &element)
{
    // An exit can arrive after setDocuments() has set the count to 0; the floor keeps it from
    // reaching -1 and hiding the next entry from contextMenu().
    m_insideButtons = std::max(0, m_insideButtons - 1);
    // A late exit from a button that is no longer the current one leaves the newer highlight
    // alone.
    if (m_currentElement != element)
        return;
    m_currentElement.reset();
    // The empty name goes with the plain base colour: no field is meant any more.
    postValueHighlight(QString(), palette().color(QPalette::Base));
}

ActionOutcome KVPDFDetailViewController::didClick(const KVFoundElement &element)
{
    DocumentSchema *doc = representedDocument();
    if (!doc)
        return ActionOutcome::unchanged;
    // Shift and the command key count as one modifier; option stands by itself.
    const ValueModifiers keys{m_keys.shift() || m_keys.command(), m_keys.option()};
    // Copied before the click, which may ask the user something, so that documentEdited names the
    // document that was clicked even if m_uid has changed by then.
    const QString uid = m_uid;
    const ActionOutcome outcome = m_actions->click(*doc, element, keys, taxRates());
    // Asked for whatever the outcome, so the highlights are compared with the record again.
    m_pdfController->debounceRender();
    // An asked question is answered before the click returns, as a rule.
    if (outcome == ActionOutcome::changed || outcome == ActionOutcome::asked)
        emit documentEdited(uid);
    return outcome;
}

std::unique_ptr<QMenu> KVPDFDetailViewController::contextMenu(const QPoint &viewportPoint)
{
    auto menu = std::make_unique<QMenu>();
    DocumentSchema *doc = representedDocument();
    const bool locked = doc && tavrel::model::qzIsLocked(*doc);
    KVPDFView *view = pdfView();
    // The page under the pointer becomes the current one, because the page commands below work on
    // the view's current page and not on a point.
    view->setCurrentPageIndex(view->pageNearest(viewportPoint));
    const QString uid = m_uid;
    // Each action finds the document again: the menu may outlive a switch.
    const auto onDocument = [this, uid](std::function<void(DocumentSchema &)> act) {
        return [this, uid, act] {
            // The uid must still be the one the menu was built for; otherwise the command does
            // nothing, rather than changing the document selected since.
            if (DocumentSchema *d = representedDocument(); d && uid == m_uid) {
                act(*d);
                m_pdfController->debounceRender();
                emit documentEdited(uid);
            }
        };
    };
    // The shared pointer is copied into the actions and keeps the element alive, even if a render
    // removes its button while the menu is open.
    const std::shared_ptr<const KVFoundElement> element = m_insideButtons > 0 ? m_currentElement : nullptr;
    if (element) {
        const KVFoundElement &e = *element;
        // The kinds are tried in turn and the first match decides. IBAN and VAT ID stand before
        // KVFoundIdentifier, so neither is offered as a title or reference.
        if (dynamic_cast<const KVFoundNumber *>(&e) && !locked) {
            menu->addAction(tr("Set Amount"), this, onDocument([this, element](DocumentSchema &d) { m_actions->setAmount(d, *element); }));
            // One entry for each rate in the settings: 7 and 19 give two, and each carries its
            // rate as the action's data. Without settings there are none.
            for (const double rate : taxRates())
                menu->addAction(tr("Set Tax as %1%").arg(QLocale().toString(rate)), this,
                                onDocument([this, element, rate](DocumentSchema &d) { m_actions->setTax(d, *element, rate); }))
                    ->setData(rate);
        } else if (dynamic_cast<const KVFoundDate *>(&e) && !locked) {
            menu->addAction(tr("Set Date"), this, onDocument([this, element](DocumentSchema &d) { m_actions->setDate(d, *element); }));
        } else if (dynamic_cast<const KVFoundIBAN *>(&e)) {
            // Offered on a locked document too, where they refuse with the lock.
            menu->addAction(tr("Set IBAN"), this, onDocument([this, element](DocumentSchema &d) { m_actions->setIban(d, *element); }));
            menu->addAction(tr("Set IBAN for Contact"), this,
                            onDocument([this, element](DocumentSchema &d) { m_actions->setIbanForContact(d, *element); }));
        } else if (dynamic_cast<const KVFoundVatId *>(&e)) {
            menu->addAction(tr("Set VAT ID for Contact"), this,
                            onDocument([this, element](DocumentSchema &d) { m_actions->setVatIdForContact(d, *element); }));
        } else if (dynamic_cast<const KVFoundIdentifier *>(&e) && !locked) {
            menu->addAction(tr("Set Title"), this, onDocument([this, element](DocumentSchema &d) { m_actions->setTitle(d, *element); }));
            menu->addAction(tr("Set Reference"), this,
                            onDocument([this, element](DocumentSchema &d) { m_actions->setReference(d, *element); }));
        }
        menu->addSeparator();
    }
    // Taken once for the whole menu: the commands use the text selected when it was opened, even
    // if the selection changes before one is chosen.
    const QString selection = view->selectionText();
    // A selection that collapses to nothing leaves the commands in sight but disabled.
    const bool hasText = !KVValueActions::collapsedSelection(selection).isEmpty();
    // The helper itself refers to locals of this method and is used only while the menu is built;
    // the action it makes copies the method pointer and the text.
    const auto selectionAction = [&](const QString &title, ActionOutcome (KVValueActions::*act)(DocumentSchema &, const QString &)) {
        QAction *action = menu->addAction(title, this, onDocument([this, act, selection](DocumentSchema &d) { (m_actions.get()->*act)(d, selection); }));
        action->setEnabled(hasText);
        return action;
    };
    if (!locked) {
        selectionAction(tr("Set selection as contact"), &KVValueActions::createContact);
        selectionAction(tr("Set selection as reference"), &KVValueActions::createReference);
        selectionAction(tr("Set selection as title"), &KVValueActions::createTitle);
    }
    // Tag and note stand outside the lock test, so a locked document is offered them too.
    selectionAction(tr("Add selection as tag"), &KVValueActions::createTag);
    selectionAction(tr("Add selection to note"), &KVValueActions::createNote);
    // The inspector of the document pays; the pane only asks it.
    QAction *payment = menu->addAction(tr("Payment with purpose"), this, onDocument([selection](DocumentSchema &d) {
        // Without a purpose for this document and selection, no payment is asked for.
        if (const std::optional<QString> purpose = KVValueActions::paymentPurpose(d, selection))
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldPerformPayment,
                                                                           *purpose);
    }));
    payment->setEnabled(hasText);
    // Hidden altogether unless the document has bank data and something is selected; shown but
    // disabled when the selected text collapses to nothing.
    payment->setVisible(doc && tavrel::model::hasBankPaymentData(*doc) && view->hasSelection());
    if (!locked && view->document()) {
        menu->addSeparator();
        QMenu *pages = menu->addMenu(tr("PDF Document"));
        std::unique_ptr<QMenu> built = pageMenu(false);
        for (QAction *a : built->actions()) {
            // The actions belong to the built menu, which is destroyed at the end of this block
            // and would take them along; the submenu has to become their parent first.
            a->setParent(pages);
            pages->addAction(a);
        }
    }
    menu->addSeparator();
    menu->addAction(tr("Zoom In"), view, &KVPDFView::zoomIn);
    menu->addAction(tr("Zoom Out"), view, &KVPDFView::zoomOut);
    // The click turns the view's own setting round and not the action's check mark, which merely
    // shows the setting at the time the menu was built.
    QAction *fit = menu->addAction(tr("Automatically Resize"), view, [view] { view->setAutoScales(!view->autoScales()); });
    fit->setCheckable(true);
    fit->setChecked(view->autoScales());
    return menu;
}

std::unique_ptr<QMenu> KVPDFDetailViewController::pageMenu(bool withImages)
{
    auto menu = std::make_unique<QMenu>(tr("PDF Document"));
    KVPDFView *view = pdfView();
    // Without a PDF the count is 0, and the heading reads Page 0 of 0 instead of counting from the
    // index.
    const int count = view->document() ? view->pageCount() : 0;
    const int index = view->currentPageIndex();
    // Needs a shown PDF, a record and no lock; while one is lacking, the commands stay visible but
    // disabled.
    const bool editable = view->document() && representedDocument() && !isLocked();
    menu->addAction(tr("Page %1 of %2").arg(count ? index + 1 : 0).arg(count))->setEnabled(false);
    menu->addSeparator();
    const auto add = [&](const QString &title, const char *icon, PageEdit edit, bool enabled) {
        // The action keeps the kind of edit but no page: doPageEdit() reads the current page when
        // the command is chosen. The index above serves the heading and the enabled states.
        QAction *a = menu->addAction(title, this, [this, edit] { doPageEdit(edit); });
        if (withImages)
            a->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        a->setEnabled(editable && enabled);
        return a;
    };
    add(tr("Move page up"), "go-up", PageEdit::moveUp, KVPageEdits::isPossible(PageEdit::moveUp, index, count));
    add(tr("Move page down"), "go-down", PageEdit::moveDown, KVPageEdits::isPossible(PageEdit::moveDown, index, count));
    menu->addSeparator();
    // Turning a page needs no neighbour and no second page, so it depends on editable alone.
    add(tr("Rotate page to the left"), "object-rotate-left", PageEdit::rotateLeft, true);
    add(tr("Rotate page to the right"), "object-rotate-right", PageEdit::rotateRight, true);
    add(tr("Remove page"), "edit-delete", PageEdit::remove, KVPageEdits::isPossible(PageEdit::remove, index, count));
    menu->addSeparator();
    QAction *append = menu->addAction(tr("Append PDF document..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Append PDF document..."), tavrel::foundation::qzDocumentsFolder(),
                                                          tr("PDF documents and pictures (*.pdf *.PDF *.png *.jpg *.jpeg *.tif *.tiff)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        // A file that can't be opened is passed on as empty bytes under its name, so the answer
        // comes from KVPageEdits, as for other content it is given.
        doPageEdit(PageEdit::append, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), QFileInfo(path).fileName());
    });
    if (withImages)
        append->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    append->setEnabled(editable);
    QAction *remove = menu->addAction(tr("Remove PDF document"), this, [this] { doRemoveDocumentFile(); });
    if (withImages)
        remove->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    remove->setEnabled(editable);
    return menu;
}

ActionOutcome KVPDFDetailViewController::doPageEdit(PageEdit edit, const QByteArray &appended, const QString &appendedName)
{
    DocumentSchema *doc = representedDocument();
    // The shared pointer holds the document for the length of the edit, even if the view is given
    // another one meanwhile.
    const auto pdf = pdfView()->document();
    if (!doc || !pdf)
        return ActionOutcome::unchanged;
    const ActionOutcome outcome = m_pageEdits->apply(*doc, *pdf, edit, pdfView()->currentPageIndex(), appended, appendedName);
    if (outcome == ActionOutcome::changed) {
        // A turned page keeps its place and its buttons turn with it; pages
        // that change places leave theirs over other pages.
        if (edit == PageEdit::remove || edit == PageEdit::moveUp || edit == PageEdit::moveDown)
            m_pdfController->pagesMoved();
        pdfView()->documentChanged();
        m_pdfController->debounceRender();
    }
    return outcome;
}

ActionOutcome KVPDFDetailViewController::doRemoveDocumentFile()
{
    DocumentSchema *doc = representedDocument();
    if (!doc)
        return ActionOutcome::unchanged;
    const ActionOutcome outcome = m_pageEdits->removeDocumentFile(*doc);
    // The record decides and not the outcome: once its asset is empty the pane changes to the drop
    // target, and after a refusal the page stays as it is.
    if (doc->asset().isEmpty())
        showDocument();
    return outcome;
}

// The same wait as in the destructor, but with the caller's limit in place of ten seconds; the
// queue's own answer is passed on.
bool KVPDFDetailViewController::finishPendingEdits(std::chrono::milliseconds deadline) { return m_queue->finish(deadline); }

} // namespace tavrel::detail::ui
