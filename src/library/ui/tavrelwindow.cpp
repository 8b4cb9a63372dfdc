/*
 * Runs a library's top-level window from the loading screens to the close, with a controller
 * between window and library. The window stacks an overlay above the main view; the controller
 * fills the overlay with the status, the password prompt or the download sheet, and finishLoading
 * installs the main view and removes the overlay for good. The search field and the shared list
 * state keep each other up to date through the controller. A close can start with the user, in
 * which case the library is asked first, or with the library, which goes through closeForLibrary
 * and is not asked.
 */
#include "library/ui/tavrelwindow.h"

#include "library/ui/clouddownloadview.h"
#include "library/ui/dualappearancecolorview.h"
#include "library/ui/mainplaceholder.h"
#include "library/ui/overlayview.h"
#include "library/ui/styling.h"
#include "library/ui/unlockview.h"

#include "documents/documentliststate.h"
#include "library/clouddownload.h"
#include "library/kvtavrellibrary.h"
#include "library/unlocksession.h"

#include "model/context/managedobjectcontext.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedLayout>
#include <QStatusBar>

namespace tavrel::library::ui {

namespace {
// The action is set to copy before accepting, so the source does not treat the drag as a move and
// remove its data.
void answerDrag(QDragMoveEvent *event, bool accepted)
{
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}
} // namespace

// A drag the reader takes is copied into the library; any other is refused.
bool KVTavrelWindow::acceptsDrag(const QMimeData *data) const
{
    // Without a reader every drag is refused.
    return data && m_drops && m_drops->accepts(*data);
}

// A refused drag is logged once, as it enters (its types, not its content):
// the moves that follow are asked again but not logged at every step.
void KVTavrelWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const bool accepted = acceptsDrag(event->mimeData());
    if (!accepted) {
        const QStringList formats = event->mimeData() ? event->mimeData()->formats() : QStringList();
        QZ_LOG_INFO(QStringLiteral("Unsupported pasteboard types: (") + formats.join(QStringLiteral(", "))
                    + QLatin1Char(')'));
    }
    answerDrag(event, accepted);
}

void KVTavrelWindow::dragMoveEvent(QDragMoveEvent *event) { answerDrag(event, acceptsDrag(event->mimeData())); }

// Asks the reader to take the data, and accepts the drop only if it did. Once the library has
// begun to close the window, drops are refused before the reader sees them.
void KVTavrelWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !m_drops || m_libraryClosing) {
        event->ignore();
        return;
    }
    // Without a library the reader decides what becomes of the data.
    if (m_drops->read(*data, tavrelLibrary())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// ---------------------------------------------------------------- window

namespace {

// The library is looked up at each call, not when the window is built, so the answer follows the
// current library. The pointer handed out does not keep it alive.
uikit::KitServices windowServices()
{
    uikit::KitServices services;
    services.currentLibrary = [] { return static_cast<QObject *>(KVTavrelLibrary::currentLibrary().get()); };
    return services;
}

} // namespace

KVTavrelWindow::KVTavrelWindow(std::shared_ptr<const DropReader> drops, QWidget *parent)
    : uikit::KVWindow(windowServices(), parent), m_drops(std::move(drops))
{
    m_backing = new KVDualAppearanceColorView(this);
    auto *stack = new QStackedLayout(m_backing);
    stack->setContentsMargins(0, 0, 0, 0);
    m_mainView = new uikit::KVView(m_backing);
    m_mainView->setAccessibleName(tr("Library"));
    m_overlay = new uikit::KVView(m_backing);
    m_overlay->setAccessibleName(tr("Loading"));
    stack->addWidget(m_mainView);
    stack->addWidget(m_overlay);
    // The overlay is in front from the start; the main view stays empty behind it until loading
    // has finished.
    stack->setCurrentWidget(m_overlay);
    setCentralWidget(m_backing);
    setAcceptDrops(true);

    m_toolbar = new QToolBar(tr("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("libraryToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // Hiding this action keeps the toolbar out of the main window's context menu, where the user
    // could switch it off.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContentsMargins(6, 2, 6, 2);
    m_search = new QLineEdit(m_toolbar);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(uiText(QStringLiteral("Search")));
    m_search->setAccessibleName(uiText(QStringLiteral("Search")));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(260);
    // Takes up the free width, which pushes the search field to the far end of the toolbar.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_toolbar->addWidget(m_search);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // Hidden while the library loads.
    m_toolbar->hide();
    resize(960, 640);
    // Key events go to the focused field, never to the window itself.
    qApp->installEventFilter(this);
}

// Watches the whole application for modifier keys going down or up and posts a notification for
// each, so that listeners can react while a key is held. The event is not consumed: it goes on to
// the base class and its receiver.
bool KVTavrelWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isActiveWindow()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        const bool modifier = code == Qt::Key_Shift || code == Qt::Key_Control || code == Qt::Key_Alt
                              || code == Qt::Key_Meta || code == Qt::Key_CapsLock || code == Qt::Key_AltGr;
        // A key event reaches the filter once per widget it passes; the
        // window takes it at its first stop only.
        QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (modifier && !key->isAutoRepeat() && watched == first && first->window() == this)
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldUpdateConfirmButton);
    }
    return uikit::KVWindow::eventFilter(watched, event);
}

// Null once the controller is gone: its destructor clears m_reference, while the window itself
// lives on until the event loop deletes it.
std::shared_ptr<KVTavrelLibrary> KVTavrelWindow::tavrelLibrary() const
{
    if (!m_reference) {
        QZ_LOG_WARNING(QStringLiteral("No window controller found for ") + objectName());
        return nullptr;
    }
    return m_reference->tavrelLibrary();
}

// Works once; later calls find no overlay and return. The controller's prompts check for this
// missing overlay before they show anything.
void KVTavrelWindow::removeLoadingOverlay()
{
    if (!m_overlay)
        return;
    auto *stack = static_cast<QStackedLayout *>(m_backing->layout());
    stack->setCurrentWidget(m_mainView);
    stack->removeWidget(m_overlay);
    m_overlay->hide();
    // The screen in it (the status, the prompt or the sheet) ends with it.
    m_overlay->deleteLater();
    m_overlay = nullptr;
}

// The flag must be set before close, because closeEvent reads it to skip the questions to the
// library and the call back into the library's own close.
void KVTavrelWindow::closeForLibrary()
{
    m_libraryClosing = true;
    close();
}

// The label and the status bar are made on the first text that is not empty. An empty text hides
// the bar again but keeps the label for the next notice.
void KVTavrelWindow::showNotice(const QString &text)
{
    if (!m_notice) {
        if (text.isEmpty())
            return;
        // A label of its own, not a status message: it stays until the
        // reason is gone, and it reads as the window's text.
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("keptOpenNotice"));
        m_notice->setWordWrap(true);
        m_notice->setContentsMargins(8, 4, 8, 4);
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(m_notice, 1);
    }
    m_notice->setText(text);
    statusBar()->setVisible(!text.isEmpty());
}

// Order matters here: ask the library, let the base class decide, let pending work finish, remove
// the views, and close the library last. Nothing is torn down before the event is accepted.
void KVTavrelWindow::closeEvent(QCloseEvent *event)
{
    // The local shared pointer keeps the library alive to the end of this function, even if
    // closing it releases other owners. It is null when the library itself closes the window.
    const std::shared_ptr<KVTavrelLibrary> library =
        m_reference && !m_libraryClosing ? m_reference->tavrelLibrary() : nullptr;
    // A library that is already closing or closed is not asked again.
    if (library && !library->isClosed() && !library->isClosing()) {
        // The edit in hand is committed and saved first; a running import or
        // a failed save keeps the window (and its library) open.
        if (!library->windowShouldClose() || !library->canClose()) {
            event->ignore();
            return;
        }
    }
    uikit::KVWindow::closeEvent(event);
    // The base class can still refuse the close; the library and its views then stay as they are.
    if (!event->isAccepted())
        return;
    // The views still hold work for the library (page edits being stored):
    // it is finished before they go.
    if (library)
        library->announceClose();
    // The views go while the library is still open, so their teardown does not meet a closed one.
    if (m_mainView)
        m_mainView->setViewController(nullptr);
    if (library)
        library->close();
}

// ---------------------------------------------------------------- controller

std::shared_ptr<KVTavrelWindowController> KVTavrelWindowController::create(
    const std::shared_ptr<KVTavrelLibrary> &library, std::shared_ptr<const DropReader> drops,
    MainViewFactory mainViewFactory)
{
    // The controller is complete before the library receives it, so the library never sees a
    // half-built one. The caller gets a share of the same object.
    std::shared_ptr<KVTavrelWindowController> controller(
        new KVTavrelWindowController(library, std::move(drops), std::move(mainViewFactory)));
    attach(library, controller);
    return controller;
}

void KVTavrelWindowController::attach(const std::shared_ptr<KVTavrelLibrary> &library,
                                      std::shared_ptr<LibraryWindowController> controller)
{
    if (library)
        library->setWindowController(std::move(controller));
}

// The window is created without a parent, so the destructor has to dispose of it. The library is
// held weakly and locked for each use; the methods below have to cope with its being gone.
KVTavrelWindowController::KVTavrelWindowController(const std::shared_ptr<KVTavrelLibrary> &library,
                                                   std::shared_ptr<const DropReader> drops,
                                                   MainViewFactory mainViewFactory)
    : m_library(library), m_listState(std::make_shared<tavrel::documents::DocumentListState>()),
      m_mainViewFactory(std::move(mainViewFactory)), m_window(new KVTavrelWindow(std::move(drops)))
{
    m_window->setReferenceController(this);
    updateWindowTitle();
    // The name is known once the library has read its location, before the
    // first load phase.
    if (library)
        connect(&library->loadingStatus(), &LoadingStatus::phaseChanged, this,
                &KVTavrelWindowController::updateWindowTitle);
    // The first screen is the loading status; a prompt or a download sheet later takes its place
    // in the same overlay.
    m_window->loadingOverlay()->setViewController(
        new QzOverlayViewController(library ? &library->loadingStatus() : nullptr));

    QLineEdit *search = m_window->searchField();
    search->installEventFilter(this);
    // textEdited fires for the user's typing only, so the setText below does not come back here as
    // a new search. The comparison there leaves the field alone when it already holds the text,
    // since setText would move the caret to the end.
    connect(search, &QLineEdit::textEdited, this, &KVTavrelWindowController::setSearchString);
    connect(m_listState.get(), &tavrel::documents::DocumentListState::searchStringChanged, search, [search](const QString &text) {
        if (search->text() != text)
            search->setText(text);
    });
    if (library) {
        // A new entry is the one the user wants to fill in next.
        connect(library.get(), &KVTavrelLibrary::entryCreated, this, [](const QString &uid) {
            // An empty uid is sent as an invalid variant, so receivers can tell "no entry" from a
            // real id.
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectDocumentByUID,
                                                                   uid.isEmpty() ? QVariant() : QVariant(uid));
        });
    }
}

// The back reference is cleared first, so events that reach the window before its deferred
// deletion find no controller instead of a dead one.
KVTavrelWindowController::~KVTavrelWindowController()
{
    QZ_LOG_INFO(QStringLiteral("#win #deinit"));
    if (m_window) {
        m_window->setReferenceController(nullptr);
        m_window->hide();
        m_window->deleteLater();
    }
}

void KVTavrelWindowController::updateWindowTitle()
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    if (m_window && library)
        m_window->setWindowTitle(library->displayName());
}

// The caller gets a plain pointer that does not prolong the library's life, or null once the
// library is gone.
QObject *KVTavrelWindowController::library() const
{
    return m_library.lock().get();
}

QString KVTavrelWindowController::searchString() const
{
    return m_listState->searchString();
}

void KVTavrelWindowController::setSearchString(const QString &text)
{
    m_listState->setSearchString(text);
}

void KVTavrelWindowController::doShowSearch()
{
    if (QLineEdit *field = searchField())
        field->setFocus(Qt::ShortcutFocusReason);
}

// The tree is switched to "all" first, so the search is not limited to the node selected before.
// This happens even when the clipboard holds no text; the search itself is then left unchanged.
void KVTavrelWindowController::showSearchUsingClipboard()
{
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                           QStringLiteral("all"));
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty())
        return;
    setSearchString(text);
    if (QLineEdit *field = searchField()) {
        // The text is read back from the list state, so the field shows what the state holds.
        field->setText(searchString());
        field->setFocus(Qt::ShortcutFocusReason);
    }
}

// Returning true consumes the key, so the field does not handle the arrow as well; other keys pass
// through unchanged.
bool KVTavrelWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchField() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The arrows move the list's selection, never the caret.
        if (key == Qt::Key_Up) {
            emit moveUpRequested();
            return true;
        }
        if (key == Qt::Key_Down) {
            emit moveDownRequested();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Replaces the overlay's screen with the password prompt. If that is impossible the session is
// cancelled, so whoever waits on it gets an answer instead of waiting for a prompt that never
// appears.
void KVTavrelWindowController::showUnlockPrompt(std::shared_ptr<UnlockSession> session)
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    uikit::KVView *overlay = loadingOverlay();
    if (!overlay || !library) {
        // Nowhere to ask: the library cannot open.
        QZ_LOG_ERROR(QStringLiteral("#win no loading overlay for the password prompt"));
        if (session)
            session->cancel();
        return;
    }
    updateWindowTitle();
    overlay->setViewController(new QzUnlockViewController(std::move(session), &library->loadingStatus()));
}

// Unlike the password prompt this needs only the overlay, not a living library. Without an overlay
// the download is cancelled, as nobody could follow or stop it.
void KVTavrelWindowController::showCloudDownload(std::shared_ptr<CloudDownload> download)
{
    uikit::KVView *overlay = loadingOverlay();
    if (!overlay) {
        QZ_LOG_ERROR(QStringLiteral("#win no loading overlay for the download sheet"));
        if (download)
            download->cancelDownload();
        return;
    }
    updateWindowTitle();
    overlay->setViewController(new QzICloudDownloadViewController(std::move(download)));
}

// Acts once. If the library or the window is missing the flag stays false, so such a call does not
// count as finished.
void KVTavrelWindowController::finishLoading()
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    if (m_didFinishLoading || !library || !m_window) {
        QZ_LOG_INFO(QStringLiteral("#win finish loading (already loaded: ")
                    + (m_didFinishLoading ? QStringLiteral("true") : QStringLiteral("false")) + u')');
        return;
    }
    QZ_LOG_INFO(QStringLiteral("#win finish loading"));
    m_didFinishLoading = true;
    // The main view is filled before the overlay goes, so the user does not see an empty window in
    // between. The toolbar comes last, when there is a list to search.
    setupMainView(library);
    m_window->removeLoadingOverlay();
    m_window->toolbar()->show();
}

void KVTavrelWindowController::setupMainView(const std::shared_ptr<KVTavrelLibrary> &library)
{
    uikit::QzViewControllerBase *screen = nullptr;
    if (m_mainViewFactory)
        screen = m_mainViewFactory(library, m_listState);
    // No factory and a factory that returns null are treated alike: the placeholder is shown.
    if (!screen)
        screen = new QzMainPlaceholderViewController(library->displayName());
    // The screen gets its library and the end of its set-up before it is installed, so it is ready
    // when the view takes it over.
    screen->setLibrary(library.get());
    screen->didFinishInit();
    mainView()->setViewController(screen);
}

// Ends the edit in progress and tells whether that worked. Without a window there is nothing to
// commit, which counts as success.
bool KVTavrelWindowController::commitEditing()
{
    return !m_window || uikit::qzForceEndEditing(m_window);
}

void KVTavrelWindowController::closeWindow()
{
    if (m_window)
        m_window->closeForLibrary();
}

// Shows why the window stayed open and arranges for the text to go after the next save. An empty
// text only clears the notice.
void KVTavrelWindowController::showKeptOpenNotice(const QString &text)
{
    if (!m_window)
        return;
    m_window->showNotice(text);
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    if (text.isEmpty() || !library || !library->moc())
        return;
    // A save that reaches the store ends the reason: the next quit goes.
    connect(library->moc().get(), &tavrel::model::ManagedObjectContext::didSave, m_window,
            [window = m_window] {
                if (window)
                    window->showNotice(QString());
            },
            Qt::SingleShotConnection);
}

} // namespace tavrel::library::ui
