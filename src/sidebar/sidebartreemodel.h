#pragma once

#include "sidebar/kvtreeobject.h"

#include "library/librarysession.h"

#include <QAbstractItemModel>

#include <memory>

namespace tavrel::foundation {
class QzModifierKeySource;
}


namespace tavrel::sidebar {

// The sidebar tree as an item model for an outline view: one row per node,
// the node's title as display and edit text. Nodes are found by uid, so a
// view keeps its selection and expansion across rebuilds by asking for the
// index of a uid after each reset.
//
// Main thread only. Titles the user edits announce themselves (and are
// written into the record by the tree host); titles that changed in the
// store (a rename from another installation) are taken over silently when
// the sync engine asks for the cell to be updated.
class SidebarTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role : int {
        UidRole = Qt::UserRole + 1,
        BadgeRole,           // text or invalid
        ImageNameRole,
        DimmedRole,
        SourceGroupRole,     // a section header, drawn as a group row
        EditableTitleRole,
        KindRole,            // TreeNodeKind as int
        CellNameRole,        // "HeaderCell" or "DataCell"
        CellHeightRole,      // double
        TitleDashboardRole,
        NodeRole,            // TreeNodePtr
    };

    // keys tells whether a drop is to undo (Option held); it outlives the model.
    explicit SidebarTreeModel(const tavrel::foundation::QzModifierKeySource &keys, QObject *parent = nullptr);
    ~SidebarTreeModel() override;

    // The library whose records drops change and titles are read from.
    void setLibrary(tavrel::library::SessionLink library);

    // Replaces the tree with a reset, unless it shows the same tree; true
    // when it was replaced.
    bool setContent(TreeNodeList roots);
    const TreeNodeList &content() const { return m_roots; }
    // Tells views that badges changed (the nodes were written in place).
    void badgesChanged();

    TreeNodePtr nodeForIndex(const QModelIndex &index) const;
    // The first node with that uid, depth first in child order.
    QModelIndex indexForUid(const QString &uid) const;
    // Re-reads the title of the record with that uid into its node, silently.
    void refreshTitleFromStore(const QString &uid);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Drops onto a node (never between rows): what the node accepts, and
    // handing it the documents. The row and column are not looked at.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    DropOperation dropOperation(const QMimeData &data, const QModelIndex &index) const;

private:
    QModelIndex indexOfNode(const KVTreeObject *node) const;
    const TreeNodeList &siblingsOf(const KVTreeObject *node) const;
    void notifyAllRows(const QModelIndex &parent, const QList<int> &roles);

    TreeNodeList m_roots;
    tavrel::library::SessionLink m_library;
    struct Observers;
    std::unique_ptr<Observers> m_observers;
    const tavrel::foundation::QzModifierKeySource &m_keys;
};

} // namespace tavrel::sidebar
