#pragma once

#include "sidebar/kvtreeobject.h"
#include "sidebar/treecommands.h"
#include "sidebar/ui/nodedocumentsscreen.h"

#include "foundation/notificationcenter.h"
#include "uikit/menudelegate.h"
#include "uikit/viewcontroller.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel::foundation {
class QzModifierKeySource;
class QzURLOpener;
class QzUserDefaults;
}
namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class SettingsSchema;
}
namespace tavrel::sidebar {
class LauncherBadge;
class TreeHost;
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
    // The launcher badge shows the count of unconfirmed documents; none
    // shows nothing.
    // keys (held Option undoes a drop) and links (help pages) outlive the view.
    KVMainViewController(std::shared_ptr<library::LibrarySession> session,
                         tavrel::foundation::QzUserDefaults &defaults,
                         const tavrel::foundation::QzModifierKeySource &keys,
                         const tavrel::foundation::QzURLOpener &links,
                         std::shared_ptr<LauncherBadge> launcherBadge = nullptr, QWidget *parent = nullptr);
    ~KVMainViewController() override;

    // The document list the destination shows for a node (from the next appearance on).
    void setDocumentScreens(NodeDocumentsScreens screens) { m_documentScreens = std::move(screens); }

    KVTreeController *treeController() const { return m_treeController; }
    TreeHost *treeHost() const { return m_host.get(); }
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
    // The document list's mode (0 list, 1 table), kept in the user defaults;
    // the library settings make way for every document, as they list none.
    void doUpdateViewMode(int mode);
    // Whatever the clipboard holds becomes new documents, whichever node is
    // selected.
    void paste();

    // The window's menus send their commands here by action name and tag,
    // as the tree's context menu does, and ask first whether an entry is
    // enabled and checked (nothing: leave the entry as it is).
    void performMenuAction(const QString &action, int tag) { perform(action, tag); }
    std::optional<TreeMenuValidation> validateMenuAction(const QString &action, int tag) const;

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
    std::shared_ptr<library::LibrarySession> session() const { return m_session.lock(); }

    void handleSelectedNodeChanged(const foundation::QzNotification &notification);
    void handleSelectTreeNodeWithUID(const foundation::QzNotification &notification);
    void handleUpdatePlaceholder();
    void handleShowTreeItemPopover(const foundation::QzNotification &notification);
    void addRecord(int kind);
    void perform(const QString &action, int tag);
    void changeSharedSettings(const std::function<void(model::SettingsSchema &)> &change);

    std::weak_ptr<library::LibrarySession> m_session;
    tavrel::foundation::QzUserDefaults &m_defaults;
    const tavrel::foundation::QzModifierKeySource &m_keys;
    const tavrel::foundation::QzURLOpener &m_links;
    uikit::KVSplitView *m_split = nullptr;
    KVOutlineView *m_outline = nullptr;
    KVImportProgressControls *m_progress = nullptr;
    uikit::KVView *m_destinationView = nullptr;
    KVTreeController *m_treeController = nullptr;
    // The tree's refresh, badges and commands, without widgets.
    std::unique_ptr<TreeHost> m_host;
    std::unique_ptr<DestinationViewManager> m_manager;
    NodeDocumentsScreens m_documentScreens;
    std::vector<foundation::QzNotificationCenter::Token> m_observers;
    std::weak_ptr<KVTreeObject> m_contextNode;
    int m_contextRow = -1;
    QList<QMetaObject::Connection> m_hostConnections;
};

} // namespace tavrel::sidebar::ui
