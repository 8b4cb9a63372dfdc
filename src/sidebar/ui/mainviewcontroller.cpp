/*
 * Joins the sidebar tree, the import strip and the destination area of a library window. While the
 * view is visible, the tree host supplies the outline's content, and selection notices lead the
 * destination manager to show the chosen node's screen. Menu choices go by action name through
 * perform to the host's commands or to methods here that change and save records. Setup and
 * cleanup come in pairs: setupViewVisible connects all this and cleanupViewVisible undoes it. The
 * destination manager exists only between the two, and only with a library, so its users check for
 * null.
 */
#include "sidebar/ui/mainviewcontroller.h"

#include "sidebar/ui/destinationviewmanager.h"
#include "sidebar/ui/importprogresscontrols.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecelldelegate.h"
#include "sidebar/ui/treecontroller.h"
#include "sidebar/ui/treeitempopover.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/treecommands.h"
#include "sidebar/treehost.h"
#include "sidebar/recentimportsreset.h"
#include "sidebar/sidebartreemodel.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/paste/pasteboardhelper.h"
#include "library/librarysession.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/localschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "uikit/localization.h"
#include "uikit/splitview.h"
#include "uikit/views.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

namespace {

// Passed to addRecord as a plain int; a value other than the first two makes a tag.
enum RecordKind { contactKind, categoryKind, tagKind };

// One slot for the whole process, shared by all main view controllers, so at most one popover is
// tracked at a time. The QPointer becomes null by itself when the popover is deleted. The
// reference lets callers replace or clear the slot.
QPointer<KVTreeItemPopover> &popoverSlot()
{
    static QPointer<KVTreeItemPopover> popover;
    return popover;
}

// The window asks the question through its library's presenter; the answer
// comes before the call returns.
class AskedDeleteConfirmation final : public DeleteConfirmation
{
public:
    explicit AskedDeleteConfirmation(std::shared_ptr<foundation::QzAlertPresenter> alerts) : m_alerts(std::move(alerts)) {}
    void askToDelete(const QString &message, std::function<void(bool confirmed)> answer) override
    {
        answer(foundation::qzConfirmAction(*m_alerts, message, uikit::localizedText(QStringLiteral("Delete"))));
    }

private:
    // Shared ownership keeps the presenter alive for as long as this confirmation can be asked.
    std::shared_ptr<foundation::QzAlertPresenter> m_alerts;
};

} // namespace

// Builds the widgets and the tree host but observes nothing yet; that waits for setupViewVisible.
// The session must not be null here, since its library and alerts are read directly, while later
// methods fetch it through session() and check it.
KVMainViewController::KVMainViewController(std::shared_ptr<library::LibrarySession> session,
                                           tavrel::foundation::QzUserDefaults &defaults,
                                           const tavrel::foundation::QzModifierKeySource &keys,
                                           const tavrel::foundation::QzURLOpener &links,
                                           std::shared_ptr<LauncherBadge> launcherBadge, QWidget *parent)
    : uikit::QzViewController(parent), m_session(session), m_defaults(defaults), m_keys(keys), m_links(links)
{
    TreeHostOptions options;
    options.defaults = &defaults;
    options.launcherBadge = std::move(launcherBadge);
    m_host = std::make_unique<TreeHost>(session->library(), options);
    m_host->commands().setDeleteConfirmation(std::make_shared<AskedDeleteConfirmation>(session->alerts()));
    setObjectName(QStringLiteral("mainvc"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new uikit::KVSplitView(Qt::Horizontal, this);
    m_split->setMinLeft(180);
    m_split->setMaxLeft(420);
    m_split->setMinRight(400);

    auto *sidebar = new QWidget(m_split);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_outline = new KVOutlineView(sidebar);
    m_outline->setObjectName(QStringLiteral("outline"));
    m_outline->setItemDelegate(new KVTreeCellDelegate(m_outline));
    // Lets the outline receive mouse moves with no button pressed.
    m_outline->setMouseTracking(true);
    // Context menu requests on the outline are answered by menuForView below.
    m_outline->setMenuDelegate(this);
    column->addWidget(m_outline, 1);
    m_progress = new KVImportProgressControls(sidebar);
    column->addWidget(m_progress);
    connect(m_progress, &KVImportProgressControls::archiveVisibilityToggled, this,
            &KVMainViewController::doToggleArchiveVisibility);

    m_destinationView = new uikit::KVView(m_split);
    m_destinationView->setObjectName(QStringLiteral("destinationView"));
    m_split->addWidget(sidebar);
    m_split->addWidget(m_destinationView);
    // Index 1 is the destination view, so it takes the extra width when the window grows.
    m_split->setStretchFactor(1, 1);
    // Starting widths within the limits above: 230 lies between 180 and 420, and 870 is over the
    // right side's minimum of 400.
    m_split->setSizes({230, 870});
    m_split->setAutosaveName(QStringLiteral("KVMainViewController"));
    layout->addWidget(m_split);

    m_treeController = new KVTreeController(m_outline, m_defaults, m_keys, this);
    m_treeController->setLibrary(session->library());
}

KVMainViewController::~KVMainViewController()
{
    // Covers destruction without an earlier cleanupViewVisible. After one, the observer and
    // connection lists are already empty and the manager is null.
    removeObservers();
    QZ_LOG_DEBUG(QStringLiteral("#deinit"));
}

const TreeNodeList &KVMainViewController::treeContent() const
{
    return m_treeController->content();
}

KVTreeItemPopover *KVMainViewController::treeItemPopover()
{
    return popoverSlot();
}

void KVMainViewController::setupViewVisible()
{
    // Comes first because it creates the manager and lets the host build the tree, and the
    // selection shown next is read from that tree.
    addObservers();
    if (m_manager)
        m_manager->showViewController(m_treeController->selectedNode());
    // The queue is made held back; the window being ready lets it run.
    if (const std::shared_ptr<library::LibrarySession> session = this->session()) {
        if (import::ImportModules *modules = import::ImportModules::of(*session))
            modules->importModule().resumeImports();
    }
}

void KVMainViewController::cleanupViewVisible()
{
    // Only logged; the observers are removed all the same.
    if (!window())
        QZ_LOG_ERROR(QStringLiteral("Assertion failed: cleanupView called but view is not in a window"));
    removeObservers();
}

// Connects the parts in dependency order: the outline's controller first, then the host that feeds
// it, then the destination manager, and last the notices whose handlers use them. Each connection
// or token made here is kept in a list for removeObservers.
void KVMainViewController::addObservers()
{
    const std::shared_ptr<library::LibrarySession> session = this->session();
    m_treeController->addObservers();
    import::ImportModules *modules = session ? import::ImportModules::of(*session) : nullptr;
    // Follows no queue when the library is gone or has no import modules.
    m_progress->follow(modules ? &modules->importModule() : nullptr);
    // The host builds the first tree at once; each new one replaces the
    // outline's, keeping what the user looked at.
    m_hostConnections << connect(m_host.get(), &TreeHost::treeContentChanged, this,
                                 [this] { m_treeController->setContent(m_host->treeContent()); });
    // Badge changes leave the nodes in place, so the model is only told to show them again and the
    // content is not set anew.
    m_hostConnections << connect(m_host.get(), &TreeHost::badgesApplied, this,
                                 [this] { m_treeController->model()->badgesChanged(); });
    // Must follow both connections: the first tree is built during this call, and its signal would
    // otherwise reach no one.
    m_host->setupViewVisible();
    // Without a library the host stays connected, but no manager is made and no notices are
    // observed.
    if (!session || !session->owner()) {
        QZ_LOG_WARNING(QStringLiteral("addObservers: Library is nil"));
        return;
    }
    m_manager = std::make_unique<DestinationViewManager>(m_destinationView, session, m_links);
    // Handed over before setupManager, so the manager has them when it sets itself up.
    if (m_documentScreens)
        m_manager->setDocumentScreens(m_documentScreens);
    m_manager->setupManager();

    using foundation::QzNotification;
    using foundation::QzNotificationQueue;
    foundation::QzNotificationCenter &center = foundation::QzNotificationCenter::defaultCenter();
    const QPointer<KVMainViewController> self(this);
    // Registers a member function as a handler on the main queue. The guarded pointer is checked
    // on delivery, so a notice arriving after the controller is destroyed does nothing.
    auto observe = [&](const QString &name, void (KVMainViewController::*handler)(const QzNotification &)) {
        m_observers.push_back(center.addObserver(name, QzNotificationQueue::main, [self, handler](const QzNotification &n) {
            if (self)
                (self.data()->*handler)(n);
        }));
    };
    observe(foundation::qz_didUpdateTreeNodeSelection, &KVMainViewController::handleSelectedNodeChanged);
    observe(foundation::qz_shouldSelectTreeNode, &KVMainViewController::handleSelectTreeNodeWithUID);
    m_observers.push_back(center.addObserver(foundation::qz_didChangeDocumentCount, QzNotificationQueue::main,
                                             [self](const QzNotification &) {
                                                 if (self)
                                                     self->handleUpdatePlaceholder();
                                             }));
    observe(foundation::qz_showTreeItemPopover, &KVMainViewController::handleShowTreeItemPopover);

    model::LocalSchema *local = session->settingsLocal();
    // Shows the stored setting on the button; with no local settings it is unchecked.
    m_progress->archivedButton()->setChecked(local && local->lShowArchived());
}

// Undoes addObservers and can run more than once, as it does when the destructor follows
// cleanupViewVisible. Incoming signals and notices are cut before the objects they would reach are
// taken down.
void KVMainViewController::removeObservers()
{
    foundation::QzNotificationCenter &center = foundation::QzNotificationCenter::defaultCenter();
    // The list is emptied before the loop starts, so a nested or later call does not remove the
    // same tokens again.
    for (const foundation::QzNotificationCenter::Token &token : std::exchange(m_observers, {}))
        center.removeObserver(token);
    for (const QMetaObject::Connection &connection : std::exchange(m_hostConnections, {}))
        disconnect(connection);
    // The host's signals are already disconnected, so a change it reports while cleaning up no
    // longer reaches the outline.
    if (m_host)
        m_host->cleanupViewVisible();
    // The manager cleans up while it still exists; the reset after it makes later calls from the
    // handlers do nothing.
    if (m_manager)
        m_manager->cleanupManager();
    m_manager.reset();
    m_progress->follow(nullptr);
    if (m_treeController) {
        m_treeController->removeObservers();
        // Empties the outline so that it holds no nodes of the old tree; the next setup fills it
        // again from the host.
        m_treeController->setContent({});
    }
}

// ---------------------------------------------------------------- handlers

void KVMainViewController::handleSelectedNodeChanged(const foundation::QzNotification &notification)
{
    // A payload that is not a tree node converts to null and is ignored.
    const TreeNodePtr node = notification.object.value<TreeNodePtr>();
    if (node && m_manager)
        m_manager->showViewController(node);
}

void KVMainViewController::handleSelectTreeNodeWithUID(const foundation::QzNotification &notification)
{
    if (notification.object.typeId() != QMetaType::QString)
        return;
    const QString uid = notification.object.toString();
    const TreeNodePtr selected = m_treeController->selectedNode();
    // The node is already selected, so the request ends here and the selection is not made again.
    if (selected && selected->uid() == uid)
        return;
    m_treeController->selectNodeByUID(uid);
}

void KVMainViewController::handleUpdatePlaceholder()
{
    doUpdatePlaceholder();
}

void KVMainViewController::doShowViewControllerFor(const TreeNodePtr &node)
{
    if (m_manager)
        m_manager->showViewController(node);
}

void KVMainViewController::doUpdatePlaceholder()
{
    if (m_manager)
        m_manager->updatePlaceholder(m_treeController->selectedNode());
}

void KVMainViewController::handleShowTreeItemPopover(const foundation::QzNotification &notification)
{
    // After the poster has returned: the click that asked is over by then.
    const QPointer<KVMainViewController> self(this);
    // The notification is copied into the closure because it is used after this handler has
    // returned, and the controller may be gone by then.
    QTimer::singleShot(0, this, [self, notification] {
        if (!self)
            return;
        QPointer<KVTreeItemPopover> &popover = popoverSlot();
        // A notice without an object is the request to close the popover.
        if (!notification.object.isValid()) {
            if (popover)
                popover->close();
            popover.clear();
            return;
        }
        const TreeNodePtr node = notification.object.value<TreeNodePtr>();
        // Nodes that are not drop targets get no popover.
        if (!node || !node->isDropTarget())
            return;
        const std::shared_ptr<library::LibrarySession> session = self->session();
        const std::shared_ptr<model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
        // The uid must name a record in this window's library; nodes without one are skipped, as
        // is the whole request when the library is gone.
        if (!moc || !model::BaseSchema::qzGetRecord(moc.get(), node->uid()))
            return;
        if (!popover) {
            popover = new KVTreeItemPopover(self);
            // Remembers this particular popover, because the slot may hold a different one when
            // the closed signal arrives. Only a slot that still points to it is cleared.
            const QPointer<KVTreeItemPopover> made = popover;
            connect(popover, &KVTreeItemPopover::closed, self, [made] {
                if (popoverSlot() == made)
                    popoverSlot().clear();
                if (made)
                    made->deleteLater();
            });
        }
        QRect anchor = notification.userInfo.value(QStringLiteral("anchor")).toRect();
        // Without a usable anchor, a 50 by 50 square near the right edge at mid-height serves. In
        // a view of 1100 by 800, right() is 1099 and the centre's y is 399, so the square starts
        // at 999, 374 in view coordinates.
        if (anchor.isEmpty()) {
            const QRect bounds = self->rect();
            anchor = QRect(self->mapToGlobal(QPoint(bounds.right() - 100, bounds.center().y() - 25)), QSize(50, 50));
        }
        popover->showFor(moc, node->uid(), session->alerts(), anchor);
    });
}

// ---------------------------------------------------------------- menu

std::optional<QMenu *> KVMainViewController::menuForView(QWidget *view, QContextMenuEvent *event)
{
    auto *outline = qobject_cast<KVOutlineView *>(view);
    // Gives an optional that holds a null menu, which is not the same as an empty optional.
    if (!outline)
        return nullptr;
    const QModelIndex index = outline->indexAt(event->pos());
    // A right click on an unselected row selects it first, so the menu and the selection agree. A
    // click on a selected row, or on one that cannot be selected, leaves the selection alone.
    if (index.isValid() && outline->selectionModel() && !outline->selectionModel()->isSelected(index)
        && (outline->model()->flags(index) & Qt::ItemIsSelectable))
        outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Rows count the visible ones from the top, as the rename command reads them.
    m_contextRow = -1;
    if (index.isValid()) {
        // Counts the visible rows above: the top row gives 0, and a row with three visible rows
        // above it gives 3. A click beside the rows keeps -1.
        m_contextRow = 0;
        for (QModelIndex above = outline->indexAbove(index); above.isValid(); above = outline->indexAbove(above))
            ++m_contextRow;
    }
    const TreeNodePtr node = m_treeController->model()->nodeForIndex(index);
    // Held weakly for the commands run from the menu: if a new tree has replaced the node by then,
    // lock() gives null and they do nothing.
    m_contextNode = node;
    auto *menu = new QMenu(outline);
    menu->setObjectName(QStringLiteral("treeContextMenu"));
    TreeCommands &commands = m_host->commands();
    const QPointer<KVMainViewController> self(this);
    for (const TreeMenuEntry &entry : commands.contextMenu(node)) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(uikit::localizedStringOrKey(entry.titleKey));
        // An entry for which the commands give no validation stays enabled and has no check mark.
        if (const std::optional<TreeMenuValidation> validation = commands.validate(entry.action, entry.tag)) {
            item->setEnabled(validation->enabled);
            // This tests whether a check state is given, not whether it is on; an entry whose
            // state is false still becomes checkable, but unchecked.
            if (validation->checked) {
                item->setCheckable(true);
                item->setChecked(*validation->checked);
            }
        }
        // The action and tag are copied, since the entry does not outlive the loop and the choice
        // comes later.
        connect(item, &QAction::triggered, this, [self, action = entry.action, tag = entry.tag] {
            if (self)
                self->perform(action, tag);
        });
    }
    return menu;
}

// Turns an action name into a call. Commands without an argument come from the table, those that
// need the tag or go straight to the host's commands are compared one by one, and an unknown name
// is only logged.
void KVMainViewController::perform(const QString &action, int tag)
{
    static const QHash<QString, void (KVMainViewController::*)()> plain{
        {QStringLiteral("doEmptyTrash:"), &KVMainViewController::doEmptyTrash},
        {QStringLiteral("doResetRecentList:"), &KVMainViewController::doResetRecentList},
        {QStringLiteral("doResetRecentList24h:"), &KVMainViewController::doResetRecentList24h},
        {QStringLiteral("doToggleArchive:"), &KVMainViewController::doToggleArchive},
        {QStringLiteral("doRenameFromMenu:"), &KVMainViewController::doRenameFromMenu},
        {QStringLiteral("doDeleteFromContextMenu:"), &KVMainViewController::doDeleteFromContextMenu},
        {QStringLiteral("doShowByDocumentDate:"), &KVMainViewController::doShowByDocumentDate},
        {QStringLiteral("doShowByPaymentDate:"), &KVMainViewController::doShowByPaymentDate},
        {QStringLiteral("doAddSender:"), &KVMainViewController::doAddSender},
        {QStringLiteral("doAddCategory:"), &KVMainViewController::doAddCategory},
        {QStringLiteral("doAddTag:"), &KVMainViewController::doAddTag},
    };
    // For a name not in the table, value() returns a null member pointer, which leads on to the
    // comparisons.
    if (const auto handler = plain.value(action))
        (this->*handler)();
    else if (action == QLatin1String("doJournalView:"))
        doJournalView(tag);
    else if (action == QLatin1String("doUpdateViewMode:"))
        doUpdateViewMode(tag);
    else if (action == QLatin1String("paste:"))
        paste();
    else if (action == QLatin1String("doShowLibrarySettings:"))
        doShowLibrarySettings();
    else if (action == QLatin1String("doToggleArchiveVisibility:"))
        doToggleArchiveVisibility();
    else if (action == QLatin1String("doArchiveContacts:"))
        m_host->commands().performArchiveContacts();
    else if (action == QLatin1String("doArchiveCategories:"))
        m_host->commands().performArchiveCategories();
    else if (action == QLatin1String("doArchiveTags:"))
        m_host->commands().performArchiveTags();
    else
        QZ_LOG_WARNING(QStringLiteral("#mainvc no handler for ") + action);
}

// ---------------------------------------------------------------- commands

void KVMainViewController::doEmptyTrash()
{
    if (const std::shared_ptr<library::LibrarySession> session = this->session())
        session->emptyTrash();
}

// The common path for settings stored in the library: fetch the shared settings, let the caller
// change them, then save. With no library or context the change is not called at all.
void KVMainViewController::changeSharedSettings(const std::function<void(model::SettingsSchema &)> &change)
{
    const std::shared_ptr<library::LibrarySession> session = this->session();
    const std::shared_ptr<model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
    if (!moc)
        return;
    if (model::SettingsSchema *settings = session->settingsShare())
        change(*settings);
    // The tree follows the saved setting through the sync engine's notices.
    moc->qzSaveAndHandleError();
}

void KVMainViewController::doResetRecentList()
{
    // Stores the present moment, in UTC, as the reset time.
    changeSharedSettings([](model::SettingsSchema &s) { storeRecentImportsReset(s, QDateTime::currentDateTimeUtc()); });
}

void KVMainViewController::doResetRecentList24h()
{
    // Stores a null time in place of a moment, unlike the full reset above.
    changeSharedSettings([](model::SettingsSchema &s) { storeRecentImportsReset(s, QDateTime()); });
}

void KVMainViewController::doToggleArchive()
{
    if (const TreeNodePtr node = m_contextNode.lock())
        m_host->commands().performToggleArchive(node);
}

void KVMainViewController::doRenameFromMenu()
{
    // Neither the top row, 0, nor a click beside the rows, -1, starts a rename.
    if (m_contextRow > 0)
        m_treeController->becomeFirstResponderAtRow(m_contextRow);
}

void KVMainViewController::doDeleteFromContextMenu()
{
    if (const TreeNodePtr node = m_contextNode.lock())
        m_host->commands().confirmDelete(node);
}

// Inserts a contact, category or tag and saves it. The uid is read back from the new record,
// because the insert is given none.
void KVMainViewController::addRecord(int kind)
{
    const std::shared_ptr<library::LibrarySession> session = this->session();
    const std::shared_ptr<model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
    if (!moc)
        return;
    model::BaseSchema *record = nullptr;
    const QString empty(QLatin1String(""));
    switch (kind) {
    case contactKind:
        record = model::ContactSchema::qzInsert(moc.get(), QString(), empty);
        break;
    case categoryKind:
        record = model::CategorySchema::qzInsert(moc.get(), QString(), empty);
        break;
    default:
        record = model::TagSchema::qzInsert(moc.get(), QString(), empty);
        break;
    }
    // The new row is selected and named in place once the tree holds it.
    m_treeController->setNextActivateEditing(true);
    m_treeController->setNextUIDToBeSelected(record->uid());
    moc->qzSaveAndHandleError();
}

void KVMainViewController::doAddSender()
{
    addRecord(contactKind);
}

void KVMainViewController::doAddCategory()
{
    addRecord(categoryKind);
}

void KVMainViewController::doAddTag()
{
    addRecord(tagKind);
}

void KVMainViewController::doShowByDocumentDate()
{
    // This command and the next write the same flag with opposite values, so choosing one replaces
    // the other.
    changeSharedSettings([](model::SettingsSchema &s) { s.setSPaymentDateSignificant(false); });
}

void KVMainViewController::doShowByPaymentDate()
{
    changeSharedSettings([](model::SettingsSchema &s) { s.setSPaymentDateSignificant(true); });
}

void KVMainViewController::doJournalView(int period)
{
    m_host->commands().setJournalView(period);
}

void KVMainViewController::doToggleArchiveVisibility()
{
    const std::shared_ptr<library::LibrarySession> session = this->session();
    model::LocalSchema *local = session ? session->settingsLocal() : nullptr;
    const std::shared_ptr<model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
    // Both are needed before the flag is flipped, so a change is not made without a context to
    // save it.
    if (!local || !moc)
        return;
    local->setLShowArchived(!local->lShowArchived());
    moc->qzSaveAndHandleError();
    // Set from the stored value, so the button also agrees when the change came from the menu and
    // not from a click on it.
    m_progress->archivedButton()->setChecked(local->lShowArchived());
}

std::optional<TreeMenuValidation> KVMainViewController::validateMenuAction(const QString &action, int tag) const
{
    // Paste depends on the clipboard and not on the tree, so it is answered here: enabled when the
    // clipboard holds a supported type, with no check state. Other actions are left to the host's
    // commands.
    if (action == QLatin1String("paste:")) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return TreeMenuValidation{data && import::PasteboardHelper::containsSupportedType(*data), std::nullopt};
    }
    return m_host->commands().validate(action, tag);
}

void KVMainViewController::doUpdateViewMode(int mode)
{
    m_host->commands().setViewMode(mode);
    const TreeNodePtr selected = m_treeController->selectedNode();
    // The settings node shows no documents to view in the new mode, so the selection moves to the
    // node with the uid "all" first.
    if (selected && selected->uid() == QLatin1String("settings"))
        m_treeController->selectNodeByUID(QStringLiteral("all"));
    // Asks for the screen again even when the selection has not changed, since no selection notice
    // would then bring the new mode to it.
    doShowViewControllerFor(m_treeController->selectedNode());
}

void KVMainViewController::paste()
{
    const std::shared_ptr<library::LibrarySession> session = this->session();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard can have no data object, so it is checked before it is dereferenced.
    if (!session || !data)
        return;
    import::PasteboardHelper::shared().read(*data, session);
}

void KVMainViewController::doShowLibrarySettings()
{
    // The posted uid comes back through handleSelectTreeNodeWithUID, which expects a QString and
    // does nothing if settings is already selected.
    foundation::QzNotificationCenter::defaultCenter().post(foundation::qz_shouldSelectTreeNode, QStringLiteral("settings"));
}

} // namespace tavrel::sidebar::ui
