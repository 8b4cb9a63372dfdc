#pragma once

#include "sidebar/kvtreeobject.h"
#include "sidebar/ui/nodedocumentsscreen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavrel::foundation {
class QzURLOpener;
}
namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::uikit {
class KVView;
class QzViewControllerBase;
} // namespace tavrel::uikit

namespace tavrel::sidebar::ui {

class KVNodeDocumentsList;
class KVPlaceholderViewController;

// What the right-hand side of the library window shows for the selected
// node: the placeholder, the library settings or the node's documents. It
// keeps the screens it made and embeds exactly one of them in the
// destination view. Main thread.
class DestinationViewManager
{
public:
    // links opens the placeholder's help page; it outlives the manager.
    DestinationViewManager(uikit::KVView *destinationView, std::shared_ptr<library::LibrarySession> session,
                           const foundation::QzURLOpener &links);
    ~DestinationViewManager();
    DestinationViewManager(const DestinationViewManager &) = delete;
    DestinationViewManager &operator=(const DestinationViewManager &) = delete;

    // The list of a node's documents; without it the plain stand-in lists them.
    void setDocumentScreens(NodeDocumentsScreens screens);
    void setupManager();
    void showViewController(const TreeNodePtr &node);
    // Shows the node again when the placeholder no longer fits the count of
    // documents: the first one arrived, or the last one went.
    void updatePlaceholder(const TreeNodePtr &node);
    void setDestinationViewController(QWidget *controller);
    void cleanupManager();

    QWidget *destinationViewController() const { return m_destinationViewController; }
    KVPlaceholderViewController *placeholderViewController() const;
    // Made the first time the settings node is shown; null before.
    uikit::QzViewControllerBase *settingsViewController() const;
    KVNodeDocumentsList *documentListViewController() const;
    // The list made by the handed maker, while it is the one kept.
    NodeDocumentsScreen *documentsScreen() const { return m_documentList ? m_documentsScreen : nullptr; }

private:
    void dropDocumentList();
    void prepare(uikit::QzViewControllerBase *screen);
    bool showDocumentsScreen(const TreeNodePtr &node);
    uikit::QzViewControllerBase *settingsScreen();

    QPointer<uikit::KVView> m_destinationView;
    std::weak_ptr<library::LibrarySession> m_session;
    const foundation::QzURLOpener &m_links;
    QPointer<uikit::QzViewControllerBase> m_settings;
    QPointer<uikit::QzViewControllerBase> m_placeholder;
    QPointer<uikit::QzViewControllerBase> m_documentList;
    QPointer<QWidget> m_destinationViewController;
    NodeDocumentsScreens m_screens;
    NodeDocumentsScreen *m_documentsScreen = nullptr;
};

} // namespace tavrel::sidebar::ui
