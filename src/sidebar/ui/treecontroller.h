#pragma once

#include "sidebar/kvtreeobject.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzModifierKeySource;
class QzUserDefaults;
}
namespace tavrel::library {
class KVTavrelLibrary;
}
namespace tavrel::sidebar {
class SidebarTreeModel;
}

namespace tavrel::sidebar::ui {

class KVOutlineView;

// Stands between the sidebar's nodes and its outline. Each refresh brings a
// tree of new node objects, so the selection, the expanded nodes and the
// scroll position are carried over by uid. The selected node and the
// expansion of every node are kept in the user defaults (the same keys for
// every library); every change of the selected node is announced with
// qz_didUpdateTreeNodeSelection. Main thread.
class KVTreeController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kSelectionKey = QStringLiteral("KVOutlineSelection");
    static inline const QString kCollapsedPrefix = QStringLiteral("KVOutlineCollapsed-");
    static inline const QString kFirstLaunchKey = QStringLiteral("KVOutlineFirstLaunchCompleted");

    KVTreeController(KVOutlineView *treeView, tavrel::foundation::QzUserDefaults &defaults,
                     const tavrel::foundation::QzModifierKeySource &keys, QObject *parent = nullptr);
    ~KVTreeController() override;

    void setLibrary(std::weak_ptr<library::KVTavrelLibrary> library);
    KVOutlineView *treeView() const { return m_treeView; }
    SidebarTreeModel *model() const { return m_model.get(); }

    // Connects the outline: selection, expansion, drops. Idempotent.
    void addObservers();
    void removeObservers();

    const TreeNodeList &content() const;
    // Replaces the tree, keeping what the user looked at.
    void setContent(TreeNodeList roots);

    QModelIndex itemForUID(const std::optional<QString> &uid) const;
    void selectNodeByUID(const QString &uid);
    // Selects that row alone and starts editing its title.
    void becomeFirstResponderAtRow(int row);

    TreeNodePtr selectedNode() const { return m_selectedNode; }
    void setSelectedNode(TreeNodePtr node);
    std::optional<QString> nextUIDToBeSelected() const { return m_nextUIDToBeSelected; }
    void setNextUIDToBeSelected(std::optional<QString> uid) { m_nextUIDToBeSelected = std::move(uid); }
    bool nextActivateEditing() const { return m_nextActivateEditing; }
    void setNextActivateEditing(bool on) { m_nextActivateEditing = on; }
    std::optional<QString> currentSelectionUID() const { return m_currentSelectionUID; }

    void updateCurrentSelectionUID();
    void restoreTreeExpansionState();
    void expandItems(const QSet<QString> &uids);

private:
    void outlineSelectionDidChange();
    void itemExpansionChanged(const QModelIndex &index, bool collapsed);
    void activateEditing(const QString &uid);
    void selectIndex(const QModelIndex &index);

    QPointer<KVOutlineView> m_treeView;
    tavrel::foundation::QzUserDefaults &m_defaults;
    std::unique_ptr<SidebarTreeModel> m_model;
    TreeNodePtr m_selectedNode;
    std::optional<QString> m_nextUIDToBeSelected;
    bool m_nextActivateEditing = false;
    std::optional<QString> m_currentSelectionUID;
    bool m_observing = false;
    bool m_replacing = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tavrel::sidebar::ui
