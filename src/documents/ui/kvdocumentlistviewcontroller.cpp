/*
 * Shows the documents of the sidebar's chosen node, as a table or as a list of drawn cells, beside
 * a pane with a preview or a detail widget. Choosing a node sets the array controller's sort,
 * fetch and filter; its arranged documents become the model's rows, so a row number in the view is
 * an index into them. Selection runs both ways between view and controller, with
 * m_syncingSelection keeping one direction from setting off the other. While observers are
 * registered, saves, notifications and changed values lead to a refresh or a repaint. After
 * performDeinit, new nodes and refreshes are ignored.
 */
#include "documents/ui/kvdocumentlistviewcontroller.h"

#include "documents/ui/kvdocumentlistcell.h"
#include "documents/ui/kvfilterviewcontroller.h"

#include "documents/documentfiles.h"
#include "documents/documentliststate.h"
#include "documents/documentopening.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/kvdocumentlistcommands.h"
#include "documents/listrepaint.h"
#include "documents/searchpredicatebuilder.h"

#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "import/paste/pasteboarddragsource.h"
#include "import/queue/kvimportsession.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "foundation/qzmodifierkeys.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "sidebar/kvstate.h"
#include "sidebar/treerepaint.h"
#include "storage/qzlibraryassets.h"
#include "uikit/localization.h"
#include "uikit/recordtablemodel.h"
#include "uikit/tableview.h"
#include "uikit/transformers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMenu>
#include <QPixmap>
#include <QSplitter>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavrel::documents::ui {

using tavrel::model::DocumentSchema;
using tavrel::model::Predicate;
using tavrel::uikit::localizedText;

namespace {

// Built on the first call and shared from then on. makeFilterPredicate adds it to its result
// whatever the node, search or filter.
const Predicate &notDeleted()
{
    static const Predicate predicate = Predicate::format(QStringLiteral("(deleted_ <> TRUE)"));
    return predicate;
}

// Reduces a sidebar node to the ListNode handed to the commands. Null gives a default ListNode; a
// kind other than category, contact or tag leaves out.kind at its default, while uid, title and
// predicate are still filled in.
ListNode listNodeOf(const tavrel::sidebar::TreeNodePtr &node)
{
    ListNode out;
    if (!node)
        return out;
    using tavrel::sidebar::TreeNodeKind;
    switch (node->kind()) {
    case TreeNodeKind::category: out.kind = ListNode::Kind::category; break;
    case TreeNodeKind::contact: out.kind = ListNode::Kind::contact; break;
    case TreeNodeKind::tag: out.kind = ListNode::Kind::tag; break;
    default: break;
    }
    out.uid = node->uid();
    out.editableTitle = node->editableTitle();
    // A node without a predicate hands on a default-constructed one, the same value showNode
    // passes to fetch in that case.
    out.predicate = node->predicate().value_or(Predicate());
    return out;
}

// The list's views leave the start of a drag to the list, which knows the
// documents behind the rows and their library.
template <class View>
class DocumentDragView final : public View
{
public:
    DocumentDragView(KVDocumentListViewController *list, QWidget *parent) : View(parent), m_list(list)
    {
        // Qt starts a drag from a view only if dragging is enabled on it; without this the
        // override below would not be reached.
        View::setDragEnabled(true);
    }

protected:
    // The offered drop actions are ignored, and the base class's own drag of model data is not
    // started.
    void startDrag(Qt::DropActions) override { m_list->dragSelectedDocuments(); }

private:
    // Not owned. The view sits in the list's splitter and goes when the list goes.
    KVDocumentListViewController *m_list;
};

} // namespace

// Builds the list form by handing on to the constructor below with table set to false.
KVDocumentListViewController::KVDocumentListViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                                           DocumentListEnvironment environment, QWidget *parent)
    : KVDocumentListViewController(session, std::move(environment), false, parent)
{
}

KVDocumentListViewController::KVDocumentListViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                                           DocumentListEnvironment environment, bool table, QWidget *parent)
    : uikit::QzViewController(parent), m_session(session), m_env(std::move(environment))
{
    // A precondition on the caller: keys is dereferenced for the commands below and again in
    // showNode.
    Q_ASSERT(m_env.keys);
    // Given no state to share, the list makes a search state of its own, so the code further down
    // can use m_env.listState without a test.
    if (!m_env.listState)
        m_env.listState = std::make_shared<DocumentListState>();
    setObjectName(QStringLiteral("documentList"));
    // A null session is accepted: library and context are then null as well, and the methods that
    // need them fall back or return.
    setLibrary(session ? session->owner() : nullptr);
    // Created ahead of the commands, which are given it, and of build(), whose callbacks and
    // handlers work with it.
    m_arrayController = new KVDocumentArrayController(this);
    m_arrayController->setManagedObjectContext(session ? session->context() : nullptr);
    m_commands = new KVDocumentListCommands(session, *m_env.keys, m_arrayController, this);
    m_commands->setDefaults(m_env.defaults);
    m_commands->setQuestions(this);
    connect(m_commands, &KVDocumentListCommands::documentMade, this, [this](const QString &uid) { selectDocumentByUID(uid); });
    build(table);
    // Connected after build(), because both handlers use m_model and m_view, which are created
    // there.
    connect(m_arrayController, &KVDocumentArrayController::arrangedObjectsChanged, this,
            &KVDocumentListViewController::arrangedObjectsChanged);
    connect(m_arrayController, &KVDocumentArrayController::selectionIndexesChanged, this,
            &KVDocumentListViewController::selectionFromController);
}

// m_session is held weakly, so the session can end while the list still exists; callers have to
// expect null, as showPreview does.
std::shared_ptr<tavrel::storage::QzLibraryAssets> KVDocumentListViewController::libraryAssets() const
{
    const auto session = m_session.lock();
    return session ? session->libraryAssets() : nullptr;
}

KVDocumentListViewController::~KVDocumentListViewController()
{
    removeObservers();
    // The view is a child widget, deleted by the QWidget base after members such as m_model are
    // gone. Taking the model away here keeps it from pointing at a destroyed one.
    if (m_view)
        m_view->setModel(nullptr);
}

// Lays out the filter bar above a splitter that holds the documents view and the destination pane.
// The table flag decides the columns, the view class and the starting widths; selection, double
// click and destination are set up alike for both forms.
void KVDocumentListViewController::build(bool table)
{
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_filter = new KVFilterViewController(m_session, this);
    layout->addWidget(m_filter);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("documentListSplit"));
    layout->addWidget(m_split, 1);

    QList<uikit::RecordColumn> columns;
    if (table) {
        // Read once, so the column titles keep the currency the library has now: with EUR, the
        // untranslated "Amount in %@" becomes "Amount in EUR". The list form's cells ask for it
        // through defaultCurrency instead.
        const QString currency = session ? session->currency() : QString();
        const auto amount = std::make_shared<uikit::KVAmountTransformer>();
        const auto date = std::make_shared<uikit::KVShortDateTransformer>();
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        columns = {
            {QStringLiteral("date"), localizedText(QStringLiteral("Date")), date},
            {QStringLiteral("qzContactTitle"), localizedText(QStringLiteral("Contact")), nullptr},
            {QStringLiteral("title"), localizedText(QStringLiteral("Title")), nullptr},
            {QStringLiteral("qzCategoryTitle"), localizedText(QStringLiteral("Category")), nullptr},
            // Titled with the library's currency, they show the amounts in it:
            // a foreign document's converted through its rate, none without one.
            {QStringLiteral("amountNormalized"), localizedText(QStringLiteral("Amount in %@")).replace(QStringLiteral("%@"), currency), amount, right},
            {QStringLiteral("taxNormalized"), localizedText(QStringLiteral("Tax in %@")).replace(QStringLiteral("%@"), currency), amount, right},
            {QStringLiteral("qzNetNormalized"), localizedText(QStringLiteral("Net in %@")).replace(QStringLiteral("%@"), currency), amount, right},
            {QStringLiteral("currencyCode"), localizedText(QStringLiteral("Currency")), nullptr},
            {QStringLiteral("paymentDate"), localizedText(QStringLiteral("Paid")), date},
            {QStringLiteral("reference"), localizedText(QStringLiteral("Reference")), nullptr},
        };
    } else {
        // One column is enough here: the delegate reaches the whole document through
        // context.document and does not depend on the column's value.
        columns = {{QStringLiteral("title"), localizedText(QStringLiteral("Title")), nullptr}};
    }
    // The model starts with a request that matches nothing, since it does no choosing of its own.
    // Its rows are pushed in by arrangedObjectsChanged, in the order the array controller arranged
    // them.
    tavrel::model::FetchRequest nothing(DocumentSchema::staticEntityName());
    nothing.predicate = Predicate::falsePredicate();
    m_model = std::make_unique<uikit::RecordTableModel>(session ? session->storeContext() : nullptr, nothing, columns);
    m_model->setRecords({});

    if (table) {
        auto *tableView = new DocumentDragView<uikit::KVTableView>(this, m_split);
        tableView->setObjectName(QStringLiteral("documentTable"));
        tableView->setModel(m_model.get());
        tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        tableView->verticalHeader()->hide();
        tableView->verticalHeader()->setDefaultSectionSize(24);
        tableView->setMenuDelegate(this);
        // A view that sorted by itself could put its rows out of step with the controller's
        // arranged objects, whose indexes the selection and drag code use as row numbers. In Qt
        // this call also switches the header's sort indicator off, so it has to stand before the
        // line that shows it.
        tableView->setSortingEnabled(false);
        tableView->horizontalHeader()->setSectionsMovable(true);
        tableView->horizontalHeader()->setSortIndicatorShown(true);
        tableView->horizontalHeader()->setSectionsClickable(true);
        tableView->setWordWrap(false);
        m_view = tableView;
    } else {
        auto *list = new DocumentDragView<QListView>(this, m_split);
        list->setObjectName(QStringLiteral("documentListView"));
        list->setModel(m_model.get());
        // Qt then measures one item and uses its size for the rest, which keeps long lists quick
        // to lay out but requires the delegate to give one height throughout.
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setResizeMode(QListView::Adjust);
        list->setAlternatingRowColors(true);
        // The list form has no menu delegate as the table has; its menu requests arrive as a
        // signal and are turned into a menuForView call by contextMenuRequested.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, &KVDocumentListViewController::contextMenuRequested);
        // The cell is given functions, not values. They look up node, setting and currency when
        // called, and answer false or an empty string once the session is gone.
        KVDocumentTableCellView::Context context;
        context.mode = [this] { return CellLayout::modeForNode(m_node ? m_node->uid() : QString()); };
        context.showPayment = [this] {
            const auto session = m_session.lock();
            tavrel::model::SettingsSchema *settings = session ? session->settingsShare() : nullptr;
            return settings && settings->sShowPayment();
        };
        context.defaultCurrency = [this] {
            const auto session = m_session.lock();
            return session ? session->currency() : QString();
        };
        // The cast holds because the records put into m_model are the controller's DocumentSchema
        // objects, passed as their base type in arrangedObjectsChanged.
        context.document = [this](const QModelIndex &index) {
            return static_cast<DocumentSchema *>(m_model->record(index.row()));
        };
        m_cell = new KVDocumentTableCellView(std::move(context), list);
        list->setItemDelegate(m_cell);
        m_view = list;
    }
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setAccessibleName(localizedText(QStringLiteral("Documents")));
    m_view->setMinimumWidth(280);
    // setModel gives a view a new selection model, so this must follow it. Setting a model again
    // later would leave this connection on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KVDocumentListViewController::selectionFromView);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &KVDocumentListViewController::handleDoubleClick);

    m_destination = new QWidget(m_split);
    m_destination->setObjectName(QStringLiteral("documentDestination"));
    // Two widgets share this place: the preview label made here and the detail widget that
    // setDetailWidget may put in front of it.
    m_destinationStack = new QStackedLayout(m_destination);
    m_preview = new QLabel(m_destination);
    m_preview->setObjectName(QStringLiteral("documentPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumWidth(200);
    m_preview->setWordWrap(true);
    m_destinationStack->addWidget(m_preview);
    // Index 0 is the documents view and index 1 the destination, following the order in which they
    // were created as children of m_split. Creating them the other way round would swap the sides
    // and their widths.
    m_split->setStretchFactor(0, table ? 5 : 3);
    m_split->setStretchFactor(1, 2);
    m_split->setSizes({table ? 700 : 560, 300});
    connect(m_split, &QSplitter::splitterMoved, this, &KVDocumentListViewController::saveSplit);
}

namespace {

// Table and list start from different widths, so their divider positions are kept under separate
// keys.
QString splitKey(const QAbstractItemView *view)
{
    return qobject_cast<const QTableView *>(view) ? QStringLiteral("KVDocumentList Split Table")
                                                   : QStringLiteral("KVDocumentList Split");
}

} // namespace

// The splitter's state is raw bytes; written as Base64 it fits in a text value, which restoreSplit
// decodes. Without defaults nothing is kept.
void KVDocumentListViewController::saveSplit() const
{
    if (m_env.defaults)
        m_env.defaults->setValue(splitKey(m_view), QString::fromLatin1(m_split->saveState().toBase64()));
}

// Returns false if there are no defaults, no saved value, or bytes the splitter does not accept.
// setDetailWidget then applies widths of its own.
bool KVDocumentListViewController::restoreSplit()
{
    const std::optional<QString> saved = m_env.defaults ? m_env.defaults->stringForKey(splitKey(m_view)) : std::nullopt;
    return saved && m_split->restoreState(QByteArray::fromBase64(saved->toLatin1()));
}

// Puts detail in place of the preview, or brings the preview back when given null. The list takes
// charge of the widget: a later call with another one deletes it, so callers must not go on using
// it after that. Passing the present widget again changes nothing.
void KVDocumentListViewController::setDetailWidget(QWidget *detail)
{
    if (m_detail == detail)
        return;
    if (m_detail) {
        m_destinationStack->removeWidget(m_detail);
        // Deleted later from the event loop, so a replacement asked for while this widget is
        // handling an event does not destroy it in the middle of that.
        m_detail->deleteLater();
    }
    m_detail = detail;
    if (m_detail) {
        m_destinationStack->addWidget(m_detail);
        m_destinationStack->setCurrentWidget(m_detail);
        // The detail holds a page beside the inspector's rows: it takes the
        // larger share, and neither side can be pushed out of sight.
        const bool table = qobject_cast<QTableView *>(m_view) != nullptr;
        m_split->setStretchFactor(0, table ? 3 : 2);
        m_split->setStretchFactor(1, 5);
        m_split->setChildrenCollapsible(false);
        if (!restoreSplit())
            m_split->setSizes({table ? 480 : 300, 900});
    } else {
        m_destinationStack->setCurrentWidget(m_preview);
    }
    // Forgetting the uids gets showSelection past its test for an unchanged selection. With the
    // same document selected before and after the swap, no documentsSelectionChanged would be
    // emitted, and a returning preview would keep its old content.
    m_shownSelection.clear();
    showSelection();
}

// ------------------------------------------------------------------ node

void KVDocumentListViewController::showNode(const tavrel::sidebar::TreeNodePtr &node)
{
    // Null is ignored, which leaves the present node and its documents in place.
    if (!node)
        return;
    if (m_didPerformDeinit) {
        QZ_LOG_WARNING(QStringLiteral("representedObject.didSet called after performDeinit"));
        return;
    }
    // The same node again is the sidebar's tree built anew underneath the
    // user (a new import batch widens "Recent Imports", another
    // installation's change renames a node): what the user searched for and
    // selected there stays.
    const bool sameNode = m_node && m_node->uid() == node->uid();
    // Has to be read before the selection is cleared below. For a different node the list stays
    // empty, so nothing is selected again at the end.
    const QList<DocumentSchema *> selected = sameNode ? m_arrayController->selectedObjects() : QList<DocumentSchema *>();
    {
        // The braces bound the guard's life: sort, fetch and filter run while it exists, and the
        // selection is put back once it is gone.
        const KVDocumentArrayController::ArrangedOnce arrangedOnce(*m_arrayController);
        setRepresentedObject(QVariant::fromValue(node));
        // Must be set before makeFilterPredicate runs, which reads the node's predicate from
        // m_node.
        m_node = node;
        if (const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock(); session && session->owner())
            tavrel::sidebar::KVState::of(*session->owner()).setCurrentTreeObject(node);
        m_commands->setRepresentedObject(listNodeOf(node));
        m_filter->setRepresentedObject(node);
        if (usesSharedSortSettings())
            applySharedSort();
        const tavrel::foundation::QzModifierKeySource &keys = *m_env.keys;
        // Going to another node with no key held ends the search. With Option, Command or Shift
        // held, the text stays and is applied to the new node. This stands before
        // makeFilterPredicate, or the old text would still narrow the new node.
        if (!sameNode && !(keys.option() || keys.command() || keys.shift()))
            m_env.listState->setSearchString(QString());
        m_arrayController->setSelectionIndexes({});
        m_arrayController->fetch(node->predicate().value_or(Predicate()));
        // The fetch covers the node's own documents; this narrows them by search, filter bar and
        // deletion. m_filter must have been given the node by now, as its predicate is read here.
        m_arrayController->safeSetFilterPredicate(makeFilterPredicate());
    }
    if (!selected.isEmpty())
        m_arrayController->setSelectedObjects(selected);
}

// Joins with AND whatever applies: node, search, filter bar and the deletion test. A node
// predicate with no search or filter makes two parts; with no node predicate either, the deletion
// test is returned alone. Although const, the method also writes the filter into the library's
// KVState.
Predicate KVDocumentListViewController::makeFilterPredicate() const
{
    QList<Predicate> parts;
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock();
    QObject *const lib = session ? session->owner() : nullptr;
    if (m_node && m_node->predicate())
        parts << *m_node->predicate();
    // Text from which the builder makes no predicate adds no part, so the list then shows what it
    // would without a search.
    if (const QString text = m_env.listState->searchString(); lib && session && !text.isEmpty()) {
        const SearchPredicateBuilder builder(session->storeContext());
        if (const std::optional<Predicate> search = builder.predicateFrom(text))
            parts << *search;
    }
    const std::optional<Predicate> filter = m_filter ? m_filter->predicate() : std::nullopt;
    if (filter)
        parts << *filter;
    // Just the filter bar's part is recorded, without node or search. An absent filter is passed
    // on too, so that one set earlier does not linger.
    if (lib)
        tavrel::sidebar::KVState::of(*lib).setCurrentFilterPredicate(filter);
    parts << notDeleted();
    return parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts);
}

void KVDocumentListViewController::refresh()
{
    // Applies the predicate anew without calling fetch. The test also covers timers and callbacks
    // that arrive after performDeinit.
    if (m_didPerformDeinit || !m_node)
        return;
    m_arrayController->safeSetFilterPredicate(makeFilterPredicate());
}

// The sort is kept by m_commands. This method and the two after it pass through to it, so there is
// no second copy here to keep in step.
QString KVDocumentListViewController::sortByField() const
{
    return m_commands->sortByField();
}

bool KVDocumentListViewController::sortAscending() const
{
    return m_commands->sortAscending();
}

void KVDocumentListViewController::applySharedSort()
{
    m_commands->applySortDescriptors();
}

// ------------------------------------------------------------- lifecycle

void KVDocumentListViewController::setupViewVisible()
{
    // Registration lasts as long as the view is visible; cleanupViewVisible takes it back.
    addObservers();
    configureTable();
}

void KVDocumentListViewController::cleanupViewVisible()
{
    removeObservers();
}

// Ends the list's work ahead of its destruction and may be called repeatedly. Once the flag is
// set, showNode, refresh and a waiting scroll do nothing.
void KVDocumentListViewController::performDeinit()
{
    if (m_didPerformDeinit)
        return;
    m_didPerformDeinit = true;
    removeObservers();
    // Undoes setQuestions(this) from the constructor, so the commands no longer turn to a list
    // that is closing.
    m_commands->setQuestions(nullptr);
}

void KVDocumentListViewController::addObservers()
{
    // A filled m_observers means registration has been done; a second round would make the list
    // handle its notifications twice.
    if (!m_observers.empty())
        return;
    using tavrel::foundation::QzNotification;
    using tavrel::foundation::QzNotificationQueue;
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    // Becomes null when the list is destroyed, so the callbacks test it before they touch
    // anything.
    const QPointer<KVDocumentListViewController> self(this);
    // The list holds the documents of a node: whenever the tree is built
    // again its documents are read again. Rows are drawn from their
    // documents' values: a changed one is drawn again.
    m_observers.push_back(center.addObserver(
        tavrel::foundation::qz_didUpdateRecords, QzNotificationQueue::main, [self](const QzNotification &n) {
            if (!self || !n.object.canConvert<tavrel::foundation::LibraryChanges>())
                return;
            const auto changes = n.object.value<tavrel::foundation::LibraryChanges>();
            const tavrel::sidebar::TreeRepaint tree = tavrel::sidebar::TreeRepaint::of(changes);
            // Rebuilding and repainting are decided separately: one set of changes may call for
            // either, both or neither.
            if (tree.rebuild || tree.rebuildNow)
                self->refresh();
            if (!ListRepaint::of(changes).changedRows.isEmpty())
                self->m_view->viewport()->update();
        }));
    // Another window's search leaves this list as it is.
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didChangeSearchString, QzNotificationQueue::main,
                                             [self](const QzNotification &n) {
                                                 // A notice that names no sender counts for this list
                                                 // as well.
                                                 const DocumentListState *from = DocumentListState::senderOf(n.userInfo);
                                                 if (self && (!from || from == self->m_env.listState.get()))
                                                     self->refresh();
                                             }));
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_shouldSelectDocumentByUID, QzNotificationQueue::main,
                                             [self](const QzNotification &n) {
                                                 // The presence of the key matters, not its value. It
                                                 // marks the second attempt, which handleSelectByUID
                                                 // posts itself.
                                                 if (self && n.object.typeId() == QMetaType::QString)
                                                     self->handleSelectByUID(n.object.toString(), n.userInfo.contains(QStringLiteral("retried")));
                                             }));
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didImportItem, QzNotificationQueue::main,
                                             [self](const QzNotification &n) {
                                                 if (self)
                                                     self->handleDidImportItem(n.userInfo);
                                             }));
    // Changes of this installation's main context reach the list at once;
    // those of another installation come with the sync's notifications.
    if (const auto session = m_session.lock(); session && session->storeContext())
        // Saves that follow each other within one turn (an import's) are
        // taken in together.
        m_saveConnection = connect(session->storeContext().get(), &tavrel::model::ManagedObjectContext::didSave, this, [this] {
            // Five saves in one turn raise the flag once and start one timer; the other four
            // return here.
            if (m_refreshAfterSave)
                return;
            m_refreshAfterSave = true;
            QTimer::singleShot(0, this, [this] {
                // Lowered before refresh(), so a save made during it starts a new round.
                m_refreshAfterSave = false;
                refresh();
            });
        });
    // The changes of one turn (an import's many values) are drawn once.
    if (const auto session = m_session.lock(); session && session->storeContext()) {
        const std::shared_ptr<tavrel::model::ManagedObjectContext> context = session->storeContext();
        // Remembered so that removeObservers reaches this same context even if the session has
        // ended, and held weakly so the list does not keep it alive.
        m_valuesContext = context;
        m_valuesObserver = context->addValueObserver([self](tavrel::model::BaseSchema *, const QString &) {
            // exchange returns the former value: of a hundred changed values, the first finds
            // false and queues a repaint, while the other ninety-nine find true and return. The
            // queued call runs on the list's own thread.
            if (!self || self->m_repaintQueued.exchange(true))
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self)
                        return;
                    // Lowered ahead of the update, so that a value changed from here on queues a
                    // repaint of its own.
                    self->m_repaintQueued = false;
                    if (self->m_view)
                        self->m_view->viewport()->update();
                },
                Qt::QueuedConnection);
        });
    }
}

// Hiding, performDeinit and the destructor may call this one after another. The members are
// emptied as their contents are taken, so a repeated call finds nothing to remove, and
// addObservers can register again afterwards.
void KVDocumentListViewController::removeObservers()
{
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    for (const auto &token : std::exchange(m_observers, {}))
        center.removeObserver(token);
    disconnect(std::exchange(m_saveConnection, {}));
    if (const auto context = std::exchange(m_valuesContext, {}).lock())
        context->removeValueObserver(std::exchange(m_valuesObserver, 0));
}

// ------------------------------------------------------------- selection

void KVDocumentListViewController::arrangedObjectsChanged()
{
    // The model takes base-class pointers, so the documents are copied over in their arranged
    // order, which makes index n there row n here.
    QList<tavrel::model::BaseSchema *> rows;
    rows.reserve(m_arrayController->arrangedObjects().size());
    for (DocumentSchema *doc : m_arrayController->arrangedObjects())
        rows << doc;
    // Removing rows makes the view drop them from its selection and report it. Without the flag,
    // selectionFromView would write that shrunken selection back to the controller.
    m_syncingSelection = true;
    // Documents put in their places (an import's) are rows added to the
    // view, not a list shown anew.
    const KVDocumentArrayController::ListChange &change = m_arrayController->lastChange();
    if (change.incremental)
        m_model->takeInRowChanges(change.removedRows, change.insertedRows, rows);
    else
        m_model->setRecords(rows);
    // Has to be lowered before selectionFromController, which returns at once while it is set.
    m_syncingSelection = false;
    // Showing the selection lays out every row of the view (a 100,000-row
    // list walks them all); documents taken in one save after another (an
    // import's) are scrolled to once a frame, not after each save.
    m_scrollWhenSettled = change.incremental;
    // Called even if the selected documents are the same ones, since inserted or removed rows can
    // shift their row numbers.
    selectionFromController();
    m_scrollWhenSettled = false;
}

void KVDocumentListViewController::scrollToSelectionWhenSettled()
{
    // One waiting timer is enough: ten saves within a frame lead to a single scroll.
    if (std::exchange(m_scrollPending, true))
        return;
    // A frame later, not at the next turn of the loop: the saves of a batch
    // wait in line there, each to take in its documents.
    constexpr int frameMs = 16;
    QTimer::singleShot(frameMs, this, [this] {
        m_scrollPending = false;
        if (m_didPerformDeinit)
            return;
        // Read when the timer fires and not when it was started, so the scroll goes to the
        // selection of that moment.
        const QList<int> rows = m_arrayController->selectionIndexes();
        const auto first = std::find_if(rows.cbegin(), rows.cend(), [](int row) { return row >= 0; });
        // The row is checked against the model, as the selection may be empty or name a row the
        // model does not have.
        if (first != rows.cend() && *first < m_model->rowCount())
            m_view->scrollTo(m_model->index(*first, 0));
    });
}

// Carries the controller's selection over to the view. It does nothing while another step holds
// the flag, which ends the loop between the two sides.
void KVDocumentListViewController::selectionFromController()
{
    if (m_syncingSelection)
        return;
    m_syncingSelection = true;
    QItemSelection selection;
    // Whole rows are marked, from column 0 to this one: 9 for the table's ten columns, 0 in the
    // list form.
    const int lastColumn = m_model->columnCount() - 1;
    for (int row : m_arrayController->selectionIndexes())
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, lastColumn));
    // A single call replaces the old selection. It still emits selectionChanged, which the flag
    // keeps selectionFromView from taking as the user's doing.
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The keys go on from the current row, which the view draws as such: a
    // selection made for the user (a new document, the next one to confirm)
    // takes it along, or the arrows would start from the row chosen before.
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    // NoUpdate moves the current row without altering the selection. If rows 3 to 5 are selected
    // and the current row is 4, it stays; if it is 9, it moves to the first selected row.
    if (!selection.isEmpty() && !(current.isValid() && m_view->selectionModel()->isRowSelected(current.row(), QModelIndex())))
        m_view->selectionModel()->setCurrentIndex(selection.indexes().first(), QItemSelectionModel::NoUpdate);
    if (!selection.isEmpty() && m_scrollWhenSettled)
        scrollToSelectionWhenSettled();
    else if (!selection.isEmpty())
        m_view->scrollTo(selection.indexes().first());
    m_syncingSelection = false;
    showSelection();
}

void KVDocumentListViewController::selectionFromView()
{
    if (m_syncingSelection)
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    // Qt does not promise an order: a click on row 7 and then on row 2 may come as 7, 2.
    // moveSelection takes the first and last entries as top and bottom, so they are sorted.
    std::sort(rows.begin(), rows.end());
    // Keeps the controller's answering signal from clearing and remaking the selection the user is
    // just working on.
    m_syncingSelection = true;
    m_arrayController->setSelectionIndexes(rows);
    m_syncingSelection = false;
    showSelection();
}

// Tells listeners what is selected and, without a detail widget, fills the preview label.
void KVDocumentListViewController::showSelection()
{
    QStringList uids;
    for (DocumentSchema *doc : m_arrayController->selectedObjects())
        uids << doc->uid();
    // An unchanged selection ends here unless it is empty. With nothing selected the text depends
    // on the number of listed documents, so a filter that takes the list from 40 to 12 must still
    // update it.
    if (uids == m_shownSelection && !uids.isEmpty())
        return;
    m_shownSelection = uids;
    emit documentsSelectionChanged(uids);
    // With a detail widget in place the signal above is all that is sent; the hidden label is left
    // alone.
    if (m_detail)
        return;
    const QList<DocumentSchema *> selected = m_arrayController->selectedObjects();
    // An empty list says so, one selected document is previewed, and otherwise a number is shown:
    // 3 if three of 50 are selected, 50 if none is.
    if (m_arrayController->arrangedObjects().isEmpty())
        m_preview->setText(localizedText(QStringLiteral("No Documents")));
    else if (selected.size() == 1)
        showPreview(selected.first());
    else
        m_preview->setText(tavrel::uikit::localizedCount(QStringLiteral("%n documents"),
                                                         int(selected.isEmpty() ? m_arrayController->arrangedObjects().size() : selected.size())));
}

// Shows the document's first page in the label. Missing assets, an empty asset path, no data, an
// unreadable PDF and a missing page end alike in a null image, and the title is shown instead.
void KVDocumentListViewController::showPreview(DocumentSchema *document)
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    std::optional<QByteArray> bytes;
    if (assets && !document->asset().isEmpty())
        bytes = assets->qzAssetDataForUrl(document->asset());
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
    std::shared_ptr<tavrel::pdf::SmartPDFPage> page = pdf ? pdf->smartPage(0) : nullptr;
    const QImage image = page ? page->renderImage(72) : QImage();
    if (image.isNull()) {
        m_preview->setPixmap(QPixmap());
        m_preview->setText(document->title().isEmpty() ? localizedText(QStringLiteral("No Document")) : document->title());
        return;
    }
    // The page is fitted to the label less 24 in both directions, or to 360 by 500 while the label
    // has no useful size. In a label of 400 by 600 the room is 376 by 576, and an image of 600 by
    // 800 becomes 376 by 501.
    const QSize room = m_preview->size().isValid() && m_preview->width() > 50 ? m_preview->size() - QSize(24, 24) : QSize(360, 500);
    m_preview->setPixmap(QPixmap::fromImage(image).scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Starts a first attempt, which may still send the request on to the sidebar.
void KVDocumentListViewController::selectDocumentByUID(const QString &uid)
{
    handleSelectByUID(uid, false);
}

// Tries in widening steps: the list with newly saved documents taken in, then the node fetched
// whole, then the sidebar's "all" node. It stops at the first step that finds the document.
void KVDocumentListViewController::handleSelectByUID(const QString &uid, bool retried)
{
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
    // A uid without a record in the store ends the request, so the sidebar is not moved for a
    // document that does not exist.
    if (!moc || !DocumentSchema::qzGetRecord(moc.get(), uid))
        return;
    const Predicate listed = m_node ? m_node->predicate().value_or(Predicate()) : Predicate();
    // Selecting is tried whatever this returns; the result decides whether the full fetch below is
    // worth making.
    const bool takenIn = m_node && m_arrayController->fetchAgain(listed);
    if (m_arrayController->selectDocumentByUid(uid))
        return;
    // Not among the saves the list took in (one another context wrote to
    // the store): the node is read anew before the sidebar is asked.
    if (takenIn) {
        m_arrayController->fetch(listed);
        if (m_arrayController->selectDocumentByUid(uid))
            return;
    }
    // Asked once more after the sidebar has shown all documents: a document
    // that node cannot list either (an archived one) ends the request there.
    if (retried)
        return;
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    // Posted a turn later, after the request for the node. It hangs on qApp and copies the uid, so
    // it goes out even if this list is gone by then. The "retried" mark stops the second attempt
    // from asking the sidebar again, which could otherwise go round without end.
    QTimer::singleShot(0, qApp, [uid] {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectDocumentByUID, uid,
                                                                      {{QStringLiteral("retried"), true}});
    });
}

void KVDocumentListViewController::handleDidImportItem(const QVariantMap &info)
{
    // A missing or differently typed entry gives a null session, which is turned away below.
    const tavrel::import::ImportSessionPtr session = info.value(QStringLiteral("session")).value<tavrel::import::ImportSessionPtr>();
    const QVariant uid = info.value(QStringLiteral("docUID"));
    // Imports from an observed folder never move the selection; of a batch
    // the user started, the first document announced is selected.
    if (!session || session->sourceID || uid.typeId() != QMetaType::QString)
        return;
    // This is what limits a batch to its first document: once that one is selected, its group date
    // equals the session's date, and later announcements of the batch return here.
    const QList<DocumentSchema *> selected = m_arrayController->selectedObjects();
    if (!selected.isEmpty() && selected.first()->importGroupDate().isValid()
        && selected.first()->importGroupDate() == session->date())
        return;
    const std::shared_ptr<tavrel::library::LibrarySession> held = m_session.lock();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = held ? held->storeContext() : nullptr;
    // The document must be readable from the list's own context before the list is refreshed for
    // it.
    if (!moc || !DocumentSchema::qzGetRecord(moc.get(), uid.toString()))
        return;
    // The list takes in what was saved since it was arranged (the new
    // document among it) rather than fetching the whole node again.
    refresh();
    m_arrayController->selectDocumentByUid(uid.toString());
}

// Moves on from the selection's lower edge when going down and from its upper edge when going up,
// leaving one row selected.
void KVDocumentListViewController::moveSelection(int delta)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const QList<int> selected = m_arrayController->selectionIndexes();
    // With ten rows and nothing selected, +1 gives row 0 and -1 gives row 9. With rows 2 to 4
    // selected they give 5 and 1. From row 9, +1 gives 10, which the clamp brings back to 9.
    int row = selected.isEmpty() ? (delta > 0 ? 0 : rows - 1) : (delta > 0 ? selected.last() : selected.first()) + delta;
    row = std::clamp(row, 0, rows - 1);
    // Set on the controller, whose signal then brings the view along through
    // selectionFromController.
    m_arrayController->setSelectionIndexes({row});
}

void KVDocumentListViewController::handleDoubleClick(const QModelIndex &index)
{
    // The index serves as a test that a row was hit; what is opened is the selection.
    if (!index.isValid())
        return;
    openSelectedFiles();
}

void KVDocumentListViewController::contextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_view->viewport()->mapToGlobal(pos));
    // The menu works on the selection, so a row outside it is selected first, and
    // selectionFromView has told the controller before the menu is built. A click on a selected
    // row keeps a selection of several.
    if (index.isValid() && !m_view->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The result may be absent or hold null, and no menu opens in either case.
    std::optional<QMenu *> menu = menuForView(m_view, &event);
    if (menu && *menu) {
        (*menu)->exec(event.globalPos());
        (*menu)->deleteLater();
    }
}

// Gives the data for the current selection without starting a drag. The selected indexes refer to
// the arranged documents, so both must be read together, with no rearranging in between.
std::unique_ptr<QMimeData> KVDocumentListViewController::dragMimeData() const
{
    const auto &arranged = m_arrayController->arrangedObjects();
    const QList<int> selected = m_arrayController->selectionIndexes();
    return tavrel::import::PasteboardDragSource::mimeDataForRows({arranged.begin(), arranged.end()}, selected, selected,
                                                                 m_session);
}

// Called by DocumentDragView when the user starts to drag. It takes the rows from the controller,
// not the view, so the two must agree by then, which selectionFromView sees to.
void KVDocumentListViewController::dragSelectedDocuments()
{
    const auto &arranged = m_arrayController->arrangedObjects();
    const QList<int> selected = m_arrayController->selectionIndexes();
    tavrel::import::PasteboardDragSource::startDrag(m_view, {arranged.begin(), arranged.end()}, selected, selected,
                                                    m_session);
}

} // namespace tavrel::documents::ui
