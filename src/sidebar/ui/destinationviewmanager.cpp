/*
 * Chooses the screen for a selected node and swaps it into the destination view. setupManager()
 * has to come before the first showViewController(), as it makes the placeholder; the settings
 * screen and the document list are made when first needed. Every swap goes through
 * setDestinationViewController(), which takes the old screen out without ending it. The document
 * list is ended as soon as another kind of screen is shown, while the placeholder and the settings
 * stay until cleanupManager(). The session is held weakly, so each step locks it anew and copes
 * with its absence.
 */
#include "sidebar/ui/destinationviewmanager.h"

#include "sidebar/ui/librarysettingsstandin.h"
#include "sidebar/ui/nodedocumentslist.h"
#include "sidebar/ui/placeholderviewcontroller.h"

#include "sidebar/kvstate.h"

#include "foundation/log.h"
#include "library/librarysession.h"
#include "uikit/views.h"

#include <utility>

namespace tavrel::sidebar::ui {

namespace {
// Accepts null. The deletion is deferred to the event loop, so a screen can be ended while one of
// its own handlers is still running.
void endScreen(QWidget *screen)
{
    if (!screen)
        return;
    if (auto *base = qobject_cast<uikit::QzViewControllerBase *>(screen))
        base->prepareForDestruction();
    screen->deleteLater();
}
} // namespace

// If either argument is null, both members stay empty, and the later calls find no session or view
// and return early or log.
DestinationViewManager::DestinationViewManager(uikit::KVView *destinationView, std::shared_ptr<library::LibrarySession> session,
                                               const foundation::QzURLOpener &links)
    : m_links(links)
{
    if (!session) {
        QZ_LOG_WARNING(QStringLiteral("#tm DocumentListDestinationManager.init: Library is nil"));
        return;
    }
    if (!destinationView) {
        QZ_LOG_WARNING(QStringLiteral("#tm DocumentListDestinationManager.init: destinationView is nil"));
        return;
    }
    m_destinationView = destinationView;
    m_session = session;
}

DestinationViewManager::~DestinationViewManager()
{
    cleanupManager();
}

// The library is handed over before didFinishInit(), so that a screen finishing its setup there
// already has it; it is null once the session is gone.
void DestinationViewManager::prepare(uikit::QzViewControllerBase *screen)
{
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    screen->setLibrary(session ? session->owner() : nullptr);
    screen->didFinishInit();
}

// A plain list already made is replaced at the next showing of a node's documents; a settings
// screen already made stays.
void DestinationViewManager::setDocumentScreens(NodeDocumentsScreens screens)
{
    m_screens = std::move(screens);
}

void DestinationViewManager::setupManager()
{
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    if (!session) {
        QZ_LOG_WARNING(QStringLiteral("#tm DocumentListDestinationManager.setup: Library is nil"));
        return;
    }
    m_placeholder = new KVPlaceholderViewController(m_links);
    prepare(m_placeholder);
}

uikit::QzViewControllerBase *DestinationViewManager::settingsScreen()
{
    // Most starts never show the settings: their screen (every tab, the
    // log's lines) is not built on the way to the first list, nor kept up
    // to date with each line an import writes while nobody looks.
    if (m_settings)
        return m_settings;
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    if (!session)
        return nullptr;
    m_settings = new KVLibrarySettingsStandIn(session, m_screens.settings ? m_screens.settings(session) : nullptr);
    prepare(m_settings);
    return m_settings;
}

KVPlaceholderViewController *DestinationViewManager::placeholderViewController() const
{
    // The cast holds because setupManager() is the one place that fills m_placeholder, with this
    // type.
    return static_cast<KVPlaceholderViewController *>(m_placeholder.data());
}

uikit::QzViewControllerBase *DestinationViewManager::settingsViewController() const
{
    return m_settings;
}

// m_documentList holds either the plain list or a handed maker's widget; a set m_documentsScreen
// means the latter, for which the cast would be wrong.
KVNodeDocumentsList *DestinationViewManager::documentListViewController() const
{
    return m_documentsScreen ? nullptr : static_cast<KVNodeDocumentsList *>(m_documentList.data());
}

void DestinationViewManager::dropDocumentList()
{
    if (!m_documentList)
        return;
    QWidget *list = m_documentList;
    // Cleared before the teardown, since deleteLater() leaves a QPointer set until the widget is
    // really gone; code reached from performDeinit() then finds no list.
    m_documentList.clear();
    if (NodeDocumentsScreen *screen = std::exchange(m_documentsScreen, nullptr); screen && list)
        screen->performDeinit();
    // A list still on show is taken out of the view first, so the view does not keep a screen that
    // is about to be deleted.
    if (m_destinationViewController == list) {
        if (m_destinationView)
            m_destinationView->takeViewController();
        m_destinationViewController.clear();
    }
    endScreen(list);
}

// The cases are tried in order: no node, the settings, an empty library, then the node's
// documents. The settings come before the count, so they can be shown for a library without
// documents.
void DestinationViewManager::showViewController(const TreeNodePtr &node)
{
    QZ_LOG_DEBUG(QStringLiteral("#mainvc doShowViewController ") + (node ? node->description() : QStringLiteral("nil")));
    if (!node) {
        dropDocumentList();
        setDestinationViewController(m_placeholder);
        return;
    }
    const QString uid = node->uid();
    if (uid == QLatin1String("settings")) {
        dropDocumentList();
        setDestinationViewController(settingsScreen());
        return;
    }
    // With a count of 0, trash and filter/recent still go on to their lists, while any other node
    // gets the placeholder.
    const bool listsWhenEmpty = uid == QLatin1String("trash") || uid == QLatin1String("filter/recent");
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    if ((!session || session->count() < 1) && !listsWhenEmpty) {
        dropDocumentList();
        setDestinationViewController(m_placeholder);
        return;
    }
    // Reached without a session for the two nodes that list when empty; what is shown then stays
    // as it is.
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = session ? session->storeContext() : nullptr;
    if (!context) {
        QZ_LOG_WARNING(QStringLiteral("DestinationViewManager.showViewController: Library is nil"));
        return;
    }
    // False means that no handed screen could be made; the plain list below then takes its place.
    if (m_screens && showDocumentsScreen(node))
        return;
    if (!m_documentList) {
        m_documentList = new KVNodeDocumentsList(context);
        prepare(m_documentList);
    }
    setDestinationViewController(m_documentList);
    // Every showing fetches again, also of the node already shown.
    documentListViewController()->setRepresentedObject(QVariant::fromValue(node));
    // A node without a predicate or sorting gets a default predicate and an empty list of sort
    // descriptors.
    const model::Predicate predicate = node->predicate().value_or(model::Predicate());
    documentListViewController()->showDocuments(predicate, node->sorting().value_or(QList<model::SortDescriptor>()));
    // The dashboard and the list itself read where the user is from here.
    if (QObject *owner = session->owner()) {
        // The session cannot be null here, because the context came from it. Nodes shown by a
        // handed screen have returned earlier and do not pass this step.
        KVState &state = KVState::of(*owner);
        state.setCurrentTreeObject(node);
        state.setCurrentFilterPredicate(predicate);
    }
}

// Returns false, with nothing embedded, when there is no session or the maker gives no screen.
bool DestinationViewManager::showDocumentsScreen(const TreeNodePtr &node)
{
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    if (!session)
        return false;
    const int mode = m_screens.viewMode();
    // A list made for mode 0 is dropped once viewMode() answers 1, and so is a plain list of any
    // mode; a new one is then made for the current mode.
    if (m_documentList && (!m_documentsScreen || m_documentsScreen->viewMode() != mode))
        dropDocumentList();
    if (!m_documentList) {
        NodeDocumentsScreen *made = m_screens.make(session, mode);
        if (!made || !made->screen())
            return false;
        // This plain pointer does not notice a deletion, so it is to be used only while
        // m_documentList, the screen's widget, is set.
        m_documentsScreen = made;
        m_documentList = made->screen();
        prepare(made->screen());
    }
    setDestinationViewController(m_documentList);
    m_documentsScreen->showNode(node);
    return true;
}

// Acts when both values agree: with 1 document and the placeholder on show, or with 0 documents
// and another screen on show. With 5 documents and a list on show they differ, and nothing is
// fetched again.
void DestinationViewManager::updatePlaceholder(const TreeNodePtr &node)
{
    const std::shared_ptr<library::LibrarySession> session = m_session.lock();
    const bool hasDocuments = session && session->count() > 0;
    const bool placeholderShown = m_destinationViewController == m_placeholder;
    if (hasDocuments != placeholderShown)
        return;
    showViewController(node);
}

void DestinationViewManager::setDestinationViewController(QWidget *controller)
{
    if (!m_destinationView) {
        QZ_LOG_WARNING(QStringLiteral("#tm DocumentListDestinationManager.init: destinationView is nil"));
        return;
    }
    // A screen already on show is left in place; its content is refreshed by the caller.
    if (controller == m_destinationViewController)
        return;
    // The screens are kept for the next time: the view gives the shown one
    // back instead of ending it.
    if (m_destinationView->viewController() == m_destinationViewController)
        m_destinationView->takeViewController();
    m_destinationView->setViewController(controller);
    m_destinationViewController = controller;
}

// Also run by the destructor, so it must bear a second call: by then the pointers are null and
// each step does nothing. After it, setupManager() is needed again for a placeholder.
void DestinationViewManager::cleanupManager()
{
    dropDocumentList();
    // The shown screen is taken back only if the view still holds it; one that other code has put
    // there is left alone.
    if (m_destinationView && m_destinationViewController && m_destinationView->viewController() == m_destinationViewController)
        m_destinationView->takeViewController();
    m_destinationViewController.clear();
    endScreen(m_settings);
    endScreen(m_placeholder);
    // Cleared by hand because the deferred deletion has not happened yet, and a second cleanup
    // would otherwise end the same screens again.
    m_settings.clear();
    m_placeholder.clear();
}

} // namespace tavrel::sidebar::ui
