#pragma once

#include "library/librarywindow.h"

#include "uikit/viewcontroller.h"
#include "uikit/views.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <memory>

class QMimeData;

namespace tavrel::documents {
class DocumentListState;
}
namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::library::ui {

class KVDualAppearanceColorView;
class KVTavrelWindowController;

// What the window does with what is dragged onto it: the import's
// pasteboard reader, which the shell hands to every library window (it lives
// above this layer).
class DropReader
{
public:
    virtual ~DropReader() = default;
    // Whether the data holds a kind the reader takes.
    virtual bool accepts(const QMimeData &data) const = 0;
    // Makes documents of the library from it; true when the data was taken.
    virtual bool read(const QMimeData &data, const std::shared_ptr<KVTavrelLibrary> &library) const = 0;
};

// The library window: the main view, covered by the loading overlay while
// the library loads, and a toolbar with the search field that stays hidden
// until the library is ready. Closing it closes its library (when nothing
// keeps it open: an import running, edits that could not be saved).
class KVTavrelWindow : public uikit::KVWindow
{
    Q_OBJECT

public:
    // Drops go to drops; without one the window takes none.
    explicit KVTavrelWindow(std::shared_ptr<const DropReader> drops, QWidget *parent = nullptr);

    uikit::KVView *mainView() const { return m_mainView; }
    uikit::KVView *loadingOverlay() const { return m_overlay; }
    QToolBar *toolbar() const { return m_toolbar; }
    QLineEdit *searchField() const { return m_search; }
    void setReferenceController(KVTavrelWindowController *controller) { m_reference = controller; }
    // Through the reference controller; null when it is gone.
    std::shared_ptr<KVTavrelLibrary> tavrelLibrary() const;

    // The overlay goes: the main view shows.
    void removeLoadingOverlay();
    // The library is closing and takes its window with it, without asking.
    void closeForLibrary();
    // A line below the main view that stays until it is cleared (empty text).
    void showNotice(const QString &text);

    // The toolbar is the window's own: no menu shows or hides it.
    QMenu *createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Announces every change of the held modifier keys while this window is
    // the active one, for the confirm button.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KVDualAppearanceColorView *m_backing = nullptr;
    uikit::KVView *m_mainView = nullptr;
    QPointer<uikit::KVView> m_overlay;
    QToolBar *m_toolbar = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_notice = nullptr;
    QPointer<KVTavrelWindowController> m_reference;
    bool m_libraryClosing = false;
    const std::shared_ptr<const DropReader> m_drops;
    bool acceptsDrag(const QMimeData *data) const;
};

// Makes the screen embedded in the main view once the library is ready: the
// navigation layer's, which lives above this one and is handed in by whoever
// makes the window. Its lists search what the window's search field holds.
using MainViewFactory = std::function<uikit::QzViewControllerBase *(
    const std::shared_ptr<KVTavrelLibrary> &library, const std::shared_ptr<tavrel::documents::DocumentListState> &listState)>;

// The controller of the library window, and the window as the library
// document sees it. It holds the library weakly, so a closed library is
// never kept alive by its window. Main thread.
class KVTavrelWindowController : public QObject, public LibraryWindowController, public uikit::LibraryAware
{
    Q_OBJECT

public:
    // Makes the window with its loading overlay and hands itself to the
    // library as its window controller. The window is not shown yet; what is
    // dropped on it goes to drops (none: it takes no drops). Without a main
    // view factory the ready library shows its name.
    // Makes controller the library's window controller; a subclass's maker
    // calls it once it made its controller.
    static void attach(const std::shared_ptr<KVTavrelLibrary> &library, std::shared_ptr<LibraryWindowController> controller);
    static std::shared_ptr<KVTavrelWindowController> create(const std::shared_ptr<KVTavrelLibrary> &library,
                                                            std::shared_ptr<const DropReader> drops,
                                                            MainViewFactory mainViewFactory = {});
    ~KVTavrelWindowController() override;

    KVTavrelWindow *window() const { return m_window; }
    uikit::KVView *loadingOverlay() const { return m_window ? m_window->loadingOverlay() : nullptr; }
    uikit::KVView *mainView() const { return m_window ? m_window->mainView() : nullptr; }
    QLineEdit *searchField() const { return m_window ? m_window->searchField() : nullptr; }
    bool didFinishLoading() const { return m_didFinishLoading; }
    std::shared_ptr<KVTavrelLibrary> tavrelLibrary() const { return m_library.lock(); }

    // What the window's lists show: the search field's text. The window's
    // own, so it outlives neither the window nor its library's close.
    const std::shared_ptr<tavrel::documents::DocumentListState> &listState() const { return m_listState; }
    QString searchString() const;
    void setSearchString(const QString &text);
    void doShowSearch();
    // Searches all documents for the clipboard's text; nothing without text.
    void showSearchUsingClipboard();

    // --- LibraryWindowController
    void showUnlockPrompt(std::shared_ptr<UnlockSession> session) override;
    void showCloudDownload(std::shared_ptr<CloudDownload> download) override;
    void finishLoading() override;
    bool commitEditing() override;
    void closeWindow() override;
    void showKeptOpenNotice(const QString &text) override;

    // --- uikit::LibraryAware
    QObject *library() const override;

signals:
    // The arrow keys typed into the search field, for the document list.
    void moveUpRequested();
    void moveDownRequested();

protected:
    // For windows that show the library in another main view: they make
    // themselves and hand themselves to the library as create() does.
    KVTavrelWindowController(const std::shared_ptr<KVTavrelLibrary> &library, std::shared_ptr<const DropReader> drops,
                             MainViewFactory mainViewFactory);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupMainView(const std::shared_ptr<KVTavrelLibrary> &library);
    void updateWindowTitle();

    std::weak_ptr<KVTavrelLibrary> m_library;
    const std::shared_ptr<tavrel::documents::DocumentListState> m_listState;
    MainViewFactory m_mainViewFactory;
    QPointer<KVTavrelWindow> m_window;
    bool m_didFinishLoading = false;
};

} // namespace tavrel::library::ui
