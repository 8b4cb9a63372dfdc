#pragma once

#include "sidebar/kvtreeobject.h"

#include "foundation/notificationcenter.h"
#include "uikit/menudelegate.h"
#include "uikit/viewcontroller.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel::foundation {
class QzDebouncer;
class QzUserDefaults;
} // namespace tavrel::foundation
namespace tavrel::library {
class KVTavrelLibrary;
}
namespace tavrel::model {
class SettingsSchema;
}
namespace tavrel::sidebar {
class KVTreeFactory;
}
namespace tavrel::uikit {
class KVSplitView;
class KVView;
} // namespace tavrel::uikit

namespace tavrel::sidebar::ui {

class DestinationViewManager;
class KVImportProgressControls;
class KVOutlineView;
class KVTreeController;
class KVTreeItemPopover;

// The library window's main view in the classic layout: the sidebar tree
// with the import progress below it, and beside it the screen of the
// selected node. What it observes and the tree it shows exist only while
// the view is on screen; every appearance builds them afresh and opens the
// library's import queue. Main thread.
class KVMainViewController : public uikit::QzViewController, public uikit::MenuDelegate
{
    Q_OBJECT

public:
    // How long a burst of refresh and badge requests is gathered.
    static constexpr double kRenderInterval = 0.3;
    static constexpr double kBadgeInterval = 0.5;

    KVMainViewController(std::shared_ptr<library::KVTavrelLibrary> library,
                         tavrel::foundation::QzUserDefaults &defaults, QWidget *parent = nullptr);
    ~KVMainViewController() override;

    KVTreeController *treeController() const { return m_treeController; }
    KVOutlineView *outlineView() const { return m_outline; }
    uikit::KVView *destinationView() const { return m_destinationView; }
    KVImportProgressControls *progressControls() const { return m_progress; }
    DestinationViewManager *manager() const { return m_manager.get(); }
    const TreeNodeList &treeContent() const;
    // The popover of a row, while one is open.
    static KVTreeItemPopover *treeItemPopover();

    void doShowViewControllerFor(const TreeNodePtr &node);
    void doUpdatePlaceholder();

    // Tree commands, as the context menu and the window's menus send them.
    void doEmptyTrash();
    void doResetRecentList();
    void doResetRecentList24h();
    void doToggleArchive();
    void doRenameFromMenu();
    void doDeleteFromContextMenu();
    void doAddSender();
    void doAddCategory();
    void doAddTag();
    void doShowByDocumentDate();
    void doShowByPaymentDate();
    void doJournalView(int period);
    void doToggleArchiveVisibility();
    void doShowLibrarySettings();

    // --- uikit::MenuDelegate: the context menu of the clicked row.
    std::optional<QMenu *> menuForView(QWidget *view, QContextMenuEvent *event) override;
    TreeNodePtr selectedNodeFromContextMenu() const { return m_contextNode.lock(); }
    int selectedRowFromContextMenu() const { return m_contextRow; }

protected:
    void setupViewVisible() override;
    void cleanupViewVisible() override;

private:
    void addObservers();
    void removeObservers();
    std::shared_ptr<library::KVTavrelLibrary> tavrelLibrary() const { return m_library.lock(); }

    void handleSelectedNodeChanged(const foundation::QzNotification &notification);
    void handleSelectTreeNodeWithUID(const foundation::QzNotification &notification);
    void handleUpdateTreeLazy();
    void handleUpdateTreeImmediate();
    void handleUpdateBadges();
    void handleUpdatePlaceholder();
    void handleSetTreeNodeTitle(const foundation::QzNotification &notification);
    void handleShowTreeItemPopover(const foundation::QzNotification &notification);
    void updateTree();
    void updateBadges();
    void setTreeContent(TreeNodeList content);
    void addRecord(int kind);
    void archiveEmpty(int kind);
    void changeSharedSettings(const std::function<void(model::SettingsSchema &)> &change);

    std::weak_ptr<library::KVTavrelLibrary> m_library;
    tavrel::foundation::QzUserDefaults &m_defaults;
    uikit::KVSplitView *m_split = nullptr;
    KVOutlineView *m_outline = nullptr;
    KVImportProgressControls *m_progress = nullptr;
    uikit::KVView *m_destinationView = nullptr;
    KVTreeController *m_treeController = nullptr;
    // Shared with the rebuilds and recounts under way, which may end after the view.
    std::shared_ptr<KVTreeFactory> m_treeFactory;
    std::unique_ptr<foundation::QzDebouncer> m_renderDebouncer;
    std::unique_ptr<foundation::QzDebouncer> m_badgeDebouncer;
    std::unique_ptr<DestinationViewManager> m_manager;
    std::vector<foundation::QzNotificationCenter::Token> m_observers;
    std::weak_ptr<KVTreeObject> m_contextNode;
    int m_contextRow = -1;
    // Each rebuild is numbered: a rebuild that ends after a newer one began
    // is dropped.
    quint64 m_treeGeneration = 0;
};

} // namespace tavrel::sidebar::ui
