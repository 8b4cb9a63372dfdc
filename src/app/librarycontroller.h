#pragma once

#include "library/kvtavrellibrary.h"
#include "library/librarywindow.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The outcome of one opening: the library (already open or newly read), or
// the error that stopped it.
struct OpenResult
{
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    bool alreadyOpen = false;
    std::optional<tavrel::library::LibraryError> error;
};
using OpenCompletion = std::function<void(const OpenResult &result)>;

// Makes the window of a library being opened; the widget side installs one
// that shows the library window. Without one the library loads headless.
using LibraryWindowFactory =
    std::function<std::shared_ptr<tavrel::library::LibraryWindowController>(
        const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool display)>;

// The application's document controller: at most one library open, one
// opening at a time. An opening closes the open library (it saves first)
// before the next is read. A request that arrives while another opening is
// under way waits its turn and is answered then; nothing is dropped.
// Main thread.
class KVLibraryController : public QObject
{
    Q_OBJECT

public:
    KVLibraryController(tavrel::library::LibraryEnvironment environment, tavrel::foundation::QzUserDefaults &defaults,
                        QObject *parent = nullptr);
    ~KVLibraryController() override;

    void setWindowFactory(LibraryWindowFactory factory) { m_windowFactory = std::move(factory); }
    // What asks to migrate a library of the older format, which the library
    // document refuses to open (the create panel lives above this layer).
    void setMigrationPrompt(std::function<void(const QUrl &)> prompt) { m_env.askToMigrate = std::move(prompt); }

    // Starts on the next turn of the main loop; the completion runs once.
    void openDocument(const QUrl &url, bool display, OpenCompletion completion);
    int currentlyOpening() const { return m_opening ? 1 : 0; }
    int queuedOpenings() const { return static_cast<int>(m_queue.size()); }

    std::shared_ptr<tavrel::library::KVTavrelLibrary> currentDocument() const { return m_current; }
    bool hasDocument() const { return m_current && !m_current->isClosed(); }
    // Most recent first, at most ten.
    QList<QUrl> recentDocumentURLs() const;
    void noteRecentDocument(const QUrl &url);

    // Saves and closes the open library and returns once it has closed:
    // its transactions, status files and store are written by then. When the
    // save fails the user is asked first; false when the library was kept
    // open with its unsaved changes (or did not close).
    bool closeAllDocumentsSynchronously();

signals:
    void documentOpened(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library);
    // One request has been answered, with a library or without.
    void openingFinished(bool opened);
    void documentReady();
    void documentClosed();

private:
    struct Request
    {
        QUrl url;
        bool display = true;
        OpenCompletion completion;
    };
    void startNext();
    void run(Request request);
    void finish(const Request &request, const OpenResult &result);

    tavrel::library::LibraryEnvironment m_env;
    tavrel::foundation::QzUserDefaults &m_defaults;
    LibraryWindowFactory m_windowFactory;
    std::shared_ptr<tavrel::library::KVTavrelLibrary> m_current;
    std::shared_ptr<tavrel::library::LibraryWindowController> m_window;
    std::deque<Request> m_queue;
    bool m_opening = false;
};

} // namespace tavrel::app
