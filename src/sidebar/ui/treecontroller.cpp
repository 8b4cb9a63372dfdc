#include "sidebar/ui/treecontroller.h"

#include "sidebar/ui/outlineview.h"

#include "sidebar/sidebartreemodel.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/userdefaults.h"

#include <QLineEdit>
#include <QTimer>

namespace tavrel::sidebar::ui {

KVTreeController::KVTreeController(KVOutlineView *treeView, tavrel::foundation::QzUserDefaults &defaults,
                                   const tavrel::foundation::QzModifierKeySource &keys, QObject *parent)
    : QObject(parent), m_treeView(treeView), m_defaults(defaults), m_model(std::make_unique<SidebarTreeModel>(keys))
{
    // The first tree after a start shows what was shown when the program
    // last ran, else every document.
    const QString stored = m_defaults.object(kSelectionKey).toString();
    m_nextUIDToBeSelected = stored.isEmpty() ? QStringLiteral("all") : stored;
    if (m_treeView)
        m_treeView->setModel(m_model.get());
}

KVTreeController::~KVTreeController()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit KVTreeController"));
    removeObservers();
    if (m_treeView)
        m_treeView->setModel(nullptr);
}

void KVTreeController::setLibrary(std::weak_ptr<library::KVTavrelLibrary> library)
{
    m_model->setLibrary(std::move(library));
}

const TreeNodeList &KVTreeController::content() const
{
    return m_model->content();
}

void KVTreeController::addObservers()
{
    if (!m_treeView) {
        QZ_LOG_WARNING(QStringLiteral("addObservers: treeView outlet not connected yet"));
        return;
    }
    if (m_observing)
        return;
    m_observing = true;
    m_connections << connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                             &KVTreeController::outlineSelectionDidChange);
    m_connections << connect(m_treeView, &QTreeView::expanded, this,
                             [this](const QModelIndex &index) { itemExpansionChanged(index, false); });
    m_connections << connect(m_treeView, &QTreeView::collapsed, this,
                             [this](const QModelIndex &index) { itemExpansionChanged(index, true); });
    m_treeView->setDragDropMode(QAbstractItemView::DropOnly);
    m_treeView->setAcceptDrops(true);
    m_treeView->viewport()->setAcceptDrops(true);
    m_treeView->setDropIndicatorShown(true);
}

void KVTreeController::removeObservers()
{
    for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
        disconnect(connection);
    m_observing = false;
    if (m_treeView) {
        m_treeView->setAcceptDrops(false);
        m_treeView->viewport()->setAcceptDrops(false);
        m_treeView->setDragDropMode(QAbstractItemView::NoDragDrop);
    }
}

QModelIndex KVTreeController::itemForUID(const std::optional<QString> &uid) const
{
    if (!uid)
        return {};
    return m_model->indexForUid(*uid);
}

void KVTreeController::setContent(TreeNodeList roots)
{
    if (!m_treeView) {
        QZ_LOG_WARNING(QStringLiteral("#tree setContent: no outline view"));
        return;
    }
    m_treeView->setSavedScrollPosition(m_treeView->currentScrollPosition());
    const std::optional<QString> remembered =
        m_selectedNode ? std::optional<QString>(m_selectedNode->uid()) : std::nullopt;
    m_replacing = true;
    const bool replaced = m_model->setContent(std::move(roots));
    m_replacing = false;

    // A pending uid is the node the user just asked for (a new record, a
    // request by uid); it is tried once. When its node is not in this tree
    // it is dropped and the node shown before stays selected, so that a
    // request that can never be met does not leave the sidebar without a
    // selection at every later refresh.
    QModelIndex found;
    std::optional<QString> chosen;
    if (m_nextUIDToBeSelected) {
        chosen = m_nextUIDToBeSelected;
        found = itemForUID(chosen);
        if (!found.isValid()) {
            QZ_LOG_DEBUG(QStringLiteral("#tree nextUIDToBeSelected not in the tree: ") + *chosen);
            m_nextUIDToBeSelected.reset();
            m_nextActivateEditing = false;
        }
    }
    if (!found.isValid() && remembered) {
        chosen = remembered;
        found = itemForUID(remembered);
    }
    // The node shown before is gone (its record was deleted) or was never
    // in this library (the last run showed another one): the sidebar goes
    // to every document, as an outline does that keeps a row selected,
    // rather than showing no node over a list that says there are no
    // documents.
    if (!found.isValid() && replaced) {
        chosen = QStringLiteral("all");
        found = itemForUID(chosen);
    }
    if (found.isValid()) {
        QZ_LOG_DEBUG(QStringLiteral("#tree nextUIDToBeSelected ") + *chosen);
        const bool editing = m_nextActivateEditing && m_nextUIDToBeSelected == chosen;
        m_nextUIDToBeSelected.reset();
        selectIndex(found);
        if (editing) {
            const QPointer<KVTreeController> self(this);
            const QString uid = *chosen;
            QTimer::singleShot(0, this, [self, uid] {
                if (self)
                    self->activateEditing(uid);
            });
        }
        setSelectedNode(m_model->nodeForIndex(found));
    } else if (replaced) {
        setSelectedNode(nullptr);
    }
    restoreTreeExpansionState();
    m_treeView->restoreScrollPosition();
}

void KVTreeController::selectIndex(const QModelIndex &index)
{
    if (!m_treeView || !m_treeView->selectionModel())
        return;
    m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void KVTreeController::setSelectedNode(TreeNodePtr node)
{
    const TreeNodePtr old = std::exchange(m_selectedNode, std::move(node));
    const bool equal = (!old && !m_selectedNode)
                       || (old && m_selectedNode && (m_selectedNode->isEqual(*old) || old->isEqual(*m_selectedNode)));
    if (equal) {
        QZ_LOG_DEBUG(QStringLiteral("#tree selectedNode ignored"));
        return;
    }
    QZ_LOG_DEBUG(QStringLiteral("#tree selectedNode ") + (m_selectedNode ? m_selectedNode->description() : QStringLiteral("nil")));
    foundation::QzNotificationCenter::defaultCenter().post(
        foundation::qz_didUpdateTreeNodeSelection, m_selectedNode ? QVariant::fromValue(m_selectedNode) : QVariant());
}

void KVTreeController::selectNodeByUID(const QString &uid)
{
    QZ_LOG_DEBUG(QStringLiteral("#tree selectNodeByUID ") + uid);
    const QModelIndex index = itemForUID(uid);
    if (!index.isValid()) {
        // The first tree is built off the main thread and may come after
        // the library is ready: a request made before it (a node asked for
        // at the start) waits for it instead of being lost.
        if (content().empty()) {
            m_nextUIDToBeSelected = uid;
            m_nextActivateEditing = false;
        }
        return;
    }
    // Its section may be collapsed.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_treeView->expand(parent);
    selectIndex(index);
    m_treeView->scrollTo(index);
}

void KVTreeController::becomeFirstResponderAtRow(int row)
{
    QZ_LOG_DEBUG(QStringLiteral("#tree becomeFirstResponderAtRow ") + QString::number(row));
    if (!m_treeView)
        return;
    // Rows count the visible ones, as the outline draws them.
    QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = m_treeView->indexBelow(index);
    if (!index.isValid())
        return;
    selectIndex(index);
    m_treeView->edit(index);
}

void KVTreeController::activateEditing(const QString &uid)
{
    m_nextActivateEditing = false;
    QZ_LOG_DEBUG(QStringLiteral("#tree nextActivateEditing ") + uid);
    const QModelIndex index = itemForUID(uid);
    if (!m_treeView || !index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable)) {
        QZ_LOG_WARNING(QStringLiteral("#tree Treeview not found ") + uid);
        return;
    }
    m_treeView->scrollTo(index);
    m_treeView->edit(index);
}

void KVTreeController::updateCurrentSelectionUID()
{
    m_currentSelectionUID = m_selectedNode ? std::optional<QString>(m_selectedNode->uid()) : std::nullopt;
    if (m_currentSelectionUID && !m_currentSelectionUID->isEmpty())
        m_defaults.setValue(kSelectionKey, *m_currentSelectionUID);
    else
        m_defaults.removeObject(kSelectionKey);
}

void KVTreeController::outlineSelectionDidChange()
{
    QZ_LOG_DEBUG(QStringLiteral("#tree outlineViewSelectionDidChange"));
    // The new tree's selection is set by the replacement itself.
    if (m_replacing || !m_treeView || m_treeView->isHidden())
        return;
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    setSelectedNode(rows.isEmpty() ? nullptr : m_model->nodeForIndex(rows.last()));
    updateCurrentSelectionUID();
}

void KVTreeController::itemExpansionChanged(const QModelIndex &index, bool collapsed)
{
    const TreeNodePtr node = m_model->nodeForIndex(index);
    if (!node)
        return;
    m_defaults.setValue(kCollapsedPrefix + node->uid(), collapsed);
}

void KVTreeController::restoreTreeExpansionState()
{
    if (!m_defaults.boolForKey(kFirstLaunchKey)) {
        QZ_LOG_DEBUG(QStringLiteral("#tree First launch - setting default expansion states"));
        for (const char *uid : {"journal", "contacts", "categories", "tags"})
            m_defaults.setValue(kCollapsedPrefix + QString::fromLatin1(uid), false);
        m_defaults.setValue(kFirstLaunchKey, true);
    }
    // Only keys of nodes in the tree can expand anything, so the tree's uids
    // are looked up rather than every stored key.
    QSet<QString> expanded;
    const auto visit = [&](const KVTreeObject &node) {
        const QString key = kCollapsedPrefix + node.uid();
        if (m_defaults.hasPersistentValue(key) && !m_defaults.boolForKey(key))
            expanded.insert(node.uid());
    };
    for (const TreeNodePtr &root : content()) {
        visit(*root);
        root->enumerateChildrenRecursive([&](KVTreeObject &node, bool &) { visit(node); });
    }
    expandItems(expanded);
}

void KVTreeController::expandItems(const QSet<QString> &uids)
{
    if (!m_treeView)
        return;
    // Parents first, so that a node marked expanded is also reachable.
    for (const QString &uid : uids) {
        const QModelIndex index = itemForUID(uid);
        if (index.isValid() && index.parent().isValid())
            m_treeView->expand(index.parent());
    }
    for (const QString &uid : uids) {
        const QModelIndex index = itemForUID(uid);
        if (!index.isValid())
            continue;
        m_treeView->expand(index);
        QZ_LOG_DEBUG(QStringLiteral("#tree Expanded item with UID: ") + uid);
    }
}

} // namespace tavrel::sidebar::ui
