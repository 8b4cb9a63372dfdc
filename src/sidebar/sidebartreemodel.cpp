/*
 * Presents the sidebar nodes to Qt views as a one-column item model and passes edits and drops on
 * to the nodes. Each index carries a raw pointer to its node while m_roots owns the tree, so an
 * index may be used only as long as that tree is the shown one. setContent swaps the whole tree
 * within a model reset and links the parents, on which parent() and indexOfNode rely. Titles
 * change by two paths: setData announces the user's edit, refreshTitleFromStore takes over a saved
 * one silently.
 */
#include "sidebar/sidebartreemodel.h"

#include "foundation/qzmodifierkeys.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/treerepaint.h"

#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "library/librarysession.h"
#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

#include <QMimeData>

namespace tavrel::sidebar {

using tavrel::foundation::QzNotificationCenter;

// Ties the registration to the model's lifetime: the callback captures the model, so it must be
// removed when the model goes.
struct SidebarTreeModel::Observers
{
    QzNotificationCenter::Token treeCell;
    ~Observers() { QzNotificationCenter::defaultCenter().removeObserver(treeCell); }
};

SidebarTreeModel::SidebarTreeModel(const tavrel::foundation::QzModifierKeySource &keys, QObject *parent)
    : QAbstractItemModel(parent), m_observers(std::make_unique<Observers>()), m_keys(keys)
{
    // Badges are applied by the host (badgesChanged); titles renamed in the
    // store, here or by another installation, are read from each saved set.
    m_observers->treeCell = QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
        [this](const tavrel::foundation::QzNotification &n) {
            if (!n.object.canConvert<tavrel::foundation::LibraryChanges>())
                return;
            // A retitled record need not have a node in this tree; refreshTitleFromStore then
            // returns without effect.
            for (const QString &uid : TreeRepaint::of(n.object.value<tavrel::foundation::LibraryChanges>()).retitled)
                refreshTitleFromStore(uid);
        });
}

SidebarTreeModel::~SidebarTreeModel() = default;

void SidebarTreeModel::setLibrary(tavrel::library::SessionLink library)
{
    m_library = std::move(library);
}

bool SidebarTreeModel::setContent(TreeNodeList roots)
{
    // A reset makes views drop their selection and expansion, so equal content is turned away
    // first. The shown nodes then stay and the passed ones are discarded; a caller must not go on
    // using the new nodes as if they were shown.
    if (sameTree(roots, m_roots))
        return false;
    beginResetModel();
    m_roots = std::move(roots);
    // The links must be in place before endResetModel, since views query the model at once and
    // siblingsOf takes a node without a parent for a root.
    for (const TreeNodePtr &root : m_roots)
        root->updateParents();
    endResetModel();
    return true;
}

void SidebarTreeModel::notifyAllRows(const QModelIndex &parent, const QList<int> &roles)
{
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    // dataChanged covers only rows under one parent, so each row's children are notified by a
    // further call.
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), roles);
    for (int row = 0; row < rows; ++row)
        notifyAllRows(index(row, 0, parent), roles);
}

void SidebarTreeModel::badgesChanged() { notifyAllRows(QModelIndex(), {BadgeRole}); }

TreeNodePtr SidebarTreeModel::nodeForIndex(const QModelIndex &index) const
{
    // The internal pointer of another model's index may point to anything, so such an index must
    // be refused before the cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto *node = static_cast<KVTreeObject *>(index.internalPointer());
    return node ? node->shared_from_this() : nullptr;
}

const TreeNodeList &SidebarTreeModel::siblingsOf(const KVTreeObject *node) const
{
    if (const TreeNodePtr parent = node->parentNode())
        return parent->children();
    return m_roots;
}

QModelIndex SidebarTreeModel::indexOfNode(const KVTreeObject *node) const
{
    if (!node)
        return {};
    const TreeNodeList &siblings = siblingsOf(node);
    // The row is found by the node's address and not by its uid, so nodes that share a uid still
    // get their own rows.
    for (size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, const_cast<KVTreeObject *>(node));
    return {};
}

// When several nodes share the uid, the first in depth-first order wins.
QModelIndex SidebarTreeModel::indexForUid(const QString &uid) const
{
    return indexOfNode(nodeByUid(m_roots, uid).get());
}

void SidebarTreeModel::refreshTitleFromStore(const QString &uid)
{
    const QModelIndex at = indexForUid(uid);
    const TreeNodePtr node = nodeForIndex(at);
    const auto library = m_library.session();
    if (!node || !library || !library->storeContext())
        return;
    const auto moc = library->storeContext();
    // The record is read on its context's queue and only a copy of the title comes back; without a
    // record the result is empty and the shown title stays.
    const std::optional<QString> title = moc->performAndWaitResult([&]() -> std::optional<QString> {
        if (const auto *record = tavrel::model::BaseSchema::qzGetRecord(moc.get(), uid))
            return record->title().isNull() ? QString(QLatin1String("")) : record->title();
        return std::nullopt;
    });
    // After a rename made here has been saved, both titles are equal and nothing is repainted; a
    // rename from elsewhere, say "A" to "B", passes on and repaints one row.
    if (!title || *title == node->title())
        return;
    node->applyStoredTitle(*title);
    // The row keeps its place even if the new title sorts elsewhere; the order changes when a
    // rebuilt tree is set.
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

QModelIndex SidebarTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TreeNodePtr parentNode = nodeForIndex(parent);
    const TreeNodeList &children = parentNode ? parentNode->children() : m_roots;
    // A valid parent that yields no node, such as one from another model, would otherwise be
    // answered with the roots.
    if (parent.isValid() && !parentNode)
        return {};
    if (size_t(row) >= children.size())
        return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex SidebarTreeModel::parent(const QModelIndex &child) const
{
    const TreeNodePtr node = nodeForIndex(child);
    if (!node)
        return {};
    // A root has no parent node, so indexOfNode gets null and returns the invalid index, which Qt
    // reads as the top level.
    return indexOfNode(node->parentNode().get());
}

int SidebarTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    const TreeNodePtr node = nodeForIndex(parent);
    return node ? int(node->children().size()) : 0;
}

int SidebarTreeModel::columnCount(const QModelIndex &) const { return 1; }

bool SidebarTreeModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant SidebarTreeModel::data(const QModelIndex &index, int role) const
{
    const TreeNodePtr node = nodeForIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->title();
    case UidRole:
        return node->uid();
    case BadgeRole:
        return node->badge() ? QVariant(*node->badge()) : QVariant();
    case ImageNameRole:
        return node->imageName();
    case DimmedRole:
        return node->dimmed();
    case SourceGroupRole:
        return node->sourceGroup();
    case EditableTitleRole:
        return node->editableTitle();
    case KindRole:
        return int(node->kind());
    case CellNameRole:
        return node->cellName();
    case CellHeightRole:
        return node->cellHeight();
    case TitleDashboardRole:
        return node->titleDashboard();
    case NodeRole:
        // Hands out a shared pointer, so the receiver's node stays alive even after setContent has
        // replaced the tree.
        return QVariant::fromValue(node);
    default:
        return {};
    }
}

bool SidebarTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const TreeNodePtr node = nodeForIndex(index);
    if (!node || role != Qt::EditRole || !node->editableTitle() || value.typeId() != QMetaType::QString)
        return false;
    // setTitle ignores an equal title, but the view is notified and true returned in that case
    // too.
    node->setTitle(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags SidebarTreeModel::flags(const QModelIndex &index) const
{
    const TreeNodePtr node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Section headers can be expanded but not selected.
    if (!node->sourceGroup())
        f |= Qt::ItemIsSelectable;
    if (node->editableTitle())
        f |= Qt::ItemIsEditable;
    if (node->isDropTarget())
        f |= Qt::ItemIsDropEnabled;
    // Tells views that they need not ask this row for children.
    if (node->isLeaf())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QHash<int, QByteArray> SidebarTreeModel::roleNames() const
{
    // Starting from the base names keeps the standard ones, such as "display", available beside
    // the added roles.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(UidRole, "uid");
    names.insert(BadgeRole, "badge");
    names.insert(ImageNameRole, "imageName");
    names.insert(DimmedRole, "dimmed");
    names.insert(SourceGroupRole, "sourceGroup");
    names.insert(EditableTitleRole, "editableTitle");
    names.insert(KindRole, "kind");
    names.insert(CellNameRole, "cellName");
    names.insert(CellHeightRole, "cellHeight");
    names.insert(TitleDashboardRole, "titleDashboard");
    names.insert(NodeRole, "node");
    return names;
}

QStringList SidebarTreeModel::mimeTypes() const { return {documentPasteboardMimeType()}; }

Qt::DropActions SidebarTreeModel::supportedDropActions() const
{
    // The proposed action is not looked at when a drop is tested or performed; the node decides by
    // the data and the option key.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

DropOperation SidebarTreeModel::dropOperation(const QMimeData &data, const QModelIndex &index) const
{
    const TreeNodePtr node = nodeForIndex(index);
    const auto library = m_library.session();
    if (!node || !library || !library->storeContext())
        return DropOperation::none;
    // The key is read on each call, so pressing it during a drag changes the answer at the next
    // query.
    return node->acceptsDrop(data, m_keys.option());
}

bool SidebarTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                       const QModelIndex &parent) const
{
    // Row and column are ignored, as the drop goes to the node given as parent; outside any node
    // the index is invalid and the drop is refused.
    return data && dropOperation(*data, parent) != DropOperation::none;
}

bool SidebarTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent)
{
    // This shared pointer keeps the node alive until performDrop returns, even if the drop leads
    // to a new tree being set.
    const TreeNodePtr node = nodeForIndex(parent);
    const auto library = m_library.session();
    if (!data || !node || !library || !library->storeContext())
        return false;
    // The key state is fixed here for the whole drop, and the context goes along as a pointer that
    // does not own it.
    return node->performDrop(*data, DropTarget{library->uid(), library->storeContext().get(), m_keys.option()});
}

} // namespace tavrel::sidebar
