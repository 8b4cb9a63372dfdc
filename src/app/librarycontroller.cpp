/*
 * Keeps at most one library as the current one and works through requests to open others one after
 * the other. A request waits in a queue until the event loop takes it up; then the current library
 * is saved and closed, the new one is read, and the outcome goes to the completion and the
 * signals. The opening flag stays set from the first request until the queue is found empty, so
 * two openings never overlap. Successful openings also go to the front of the stored list of
 * recent documents.
 */
#include "app/librarycontroller.h"

#include "app/appdefaults.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace tavrel::app {

namespace {

constexpr int kRecentCount = 10;

// The window of a library that nobody looks at: loading ends with the first sync.
class HeadlessWindow : public tavrel::library::LibraryWindowController
{
public:
    void showUnlockPrompt(std::shared_ptr<tavrel::library::UnlockSession>) override
    {
        QZ_LOG_WARNING(QStringLiteral("#open a sealed library needs its window to be unlocked"));
    }
    void showCloudDownload(std::shared_ptr<tavrel::library::CloudDownload>) override {}
    void finishLoading() override {}
};

// Compares by spelling without asking the file system: /a/x/../b/ and /a/b are equal, but a link
// and its target are not.
QString normalised(const QUrl &url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString();
}

} // namespace

KVLibraryController::KVLibraryController(tavrel::library::LibraryEnvironment environment,
                                         tavrel::foundation::QzUserDefaults &defaults, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_defaults(defaults)
{
}

KVLibraryController::~KVLibraryController()
{
    // Past this point nothing can keep the library open any more.
    if (!closeAllDocumentsSynchronously() && m_current)
        m_current->close();
}

// Returns before anything is opened; the completion runs on a later turn of the event loop. Only
// the request that finds no opening under way schedules startNext, as finish goes on with the
// others.
void KVLibraryController::openDocument(const QUrl &url, bool display, OpenCompletion completion)
{
    QZ_LOG_INFO(QStringLiteral("#open Open document %1").arg(url.toString()));
    m_queue.push_back(Request{url, display, std::move(completion)});
    if (m_opening) {
        QZ_LOG_INFO(QStringLiteral("#open %1 waits for the opening under way").arg(url.toString()));
        return;
    }
    m_opening = true;
    QTimer::singleShot(0, this, &KVLibraryController::startNext);
}

void KVLibraryController::startNext()
{
    // finish schedules this once more even after the last request, and that extra turn is what
    // clears the flag.
    if (m_queue.empty()) {
        m_opening = false;
        return;
    }
    m_opening = true;
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    run(std::move(request));
}

// Every way out calls finish once. A path that left it out would keep the flag set and the queue
// waiting for good.
void KVLibraryController::run(Request request)
{
    // A library that is already open is handed back as it is, with the second field of the result
    // true; nothing is saved, closed or read again.
    if (hasDocument() && m_current->fileUrl() && normalised(*m_current->fileUrl()) == normalised(request.url)) {
        finish(request, OpenResult{m_current, true, std::nullopt});
        return;
    }
    // The old library goes before the new one is read, so if reading then fails, no library is
    // open.
    if (!closeAllDocumentsSynchronously()) {
        QZ_LOG_WARNING(QStringLiteral("#open %1 not opened: the open library was kept").arg(request.url.toString()));
        finish(request, OpenResult{nullptr, false, std::nullopt});
        return;
    }
    // Stored before the read, so it names the library last tried, even one that could not be read.
    // The recent list is only touched after a successful read.
    m_defaults.setValue(keys::lastOpenDocumentURL, request.url.toString());
    QZ_LOG_INFO(QStringLiteral("#open Did close previous document"));

    auto library = tavrel::library::KVTavrelLibrary::create(m_env);
    std::shared_ptr<tavrel::library::LibraryWindowController> window =
        m_windowFactory ? m_windowFactory(library, request.display) : nullptr;
    if (!window)
        window = std::make_shared<HeadlessWindow>();
    library->setWindowController(window);
    const QPointer<KVLibraryController> self(this);
    // The handler below is held by the library's own connection. A shared pointer captured there
    // would keep the library alive through itself.
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
    connect(library.get(), &tavrel::library::KVTavrelLibrary::becameReady, this, [self] {
        if (self)
            emit self->documentReady();
    });
    connect(library.get(), &tavrel::library::KVTavrelLibrary::closed, this, [self, weak] {
        if (!self)
            return;
        // Only the current library clears the members. A late signal from another one must not
        // drop the library opened since.
        if (const auto closed = weak.lock(); closed && closed == self->m_current) {
            self->m_current.reset();
            self->m_window.reset();
        }
        emit self->documentClosed();
    });
    try {
        library->read(request.url);
    } catch (const tavrel::library::LibraryError &error) {
        QZ_LOG_WARNING(QStringLiteral("#open Cannot read %1: %2").arg(request.url.toString(), error.description()));
        // A previous-generation library was met with the migration question:
        // the user's answer (Cancel, or the migration the panel goes on with)
        // stands, and telling them the library must be converted adds nothing.
        const bool answered =
            m_env.askToMigrate && error.isReadError(tavrel::library::DocumentReadError::shouldNotOpen);
        finish(request, OpenResult{nullptr, false, answered ? std::nullopt : std::optional(error)});
        return;
    }
    m_current = library;
    m_window = window;
    noteRecentDocument(request.url);
    emit documentOpened(library);
    finish(request, OpenResult{library, false, std::nullopt});
}

// The flag is still set while the completion runs, so an openDocument call from inside it only
// joins the queue.
void KVLibraryController::finish(const Request &request, const OpenResult &result)
{
    if (request.completion)
        request.completion(result);
    emit openingFinished(result.library != nullptr);
    // The next waiting request starts on a fresh turn, after what the
    // completion started.
    QTimer::singleShot(0, this, &KVLibraryController::startNext);
}

QList<QUrl> KVLibraryController::recentDocumentURLs() const
{
    QList<QUrl> urls;
    // A missing list counts as empty, and entries that are no valid address are passed over.
    for (const QString &text : m_defaults.stringArrayForKey(keys::recentDocuments).value_or(QStringList())) {
        const QUrl url(text);
        if (url.isValid() && !url.isEmpty())
            urls << url;
    }
    return urls;
}

// The new address comes first and its other spellings are left out. With ten different ones
// stored, the new one and the first nine stay and the tenth falls off.
void KVLibraryController::noteRecentDocument(const QUrl &url)
{
    QStringList texts{url.toString()};
    for (const QUrl &existing : recentDocumentURLs()) {
        if (normalised(existing) != normalised(url) && texts.size() < kRecentCount)
            texts << existing.toString();
    }
    m_defaults.setValue(keys::recentDocuments, texts);
}

// True means nothing is open any more, also when nothing was to begin with. False after a refused
// question leaves the current library and window in place, which the destructor relies on to close
// it anyway.
bool KVLibraryController::closeAllDocumentsSynchronously()
{
    // This copy keeps the library alive to the end of the method, because the handler of its
    // closed signal may reset m_current during close().
    const std::shared_ptr<tavrel::library::KVTavrelLibrary> library = m_current;
    QZ_LOG_INFO(QStringLiteral("closeAllDocumentsSynchronously: Closing %1 document(s)").arg(library ? 1 : 0));
    if (!library)
        return true;
    if (!library->isClosed()) {
        if (library->hasUnsavedChanges()) {
            QZ_LOG_INFO(QStringLiteral("closeAllDocumentsSynchronously: Saving document with unsaved changes"));
            // Closing after a save that failed (a full disk) would drop the
            // changes for good, and their stored assets would stay as
            // orphans. The user decides; kept open, the library holds them
            // until a save succeeds.
            if (!library->saveDocument() && library->hasUnsavedChanges()
                && !tavrel::foundation::qzConfirm(
                    *library->alerts(), tavrel::foundation::qzLocalized(QStringLiteral("library.close.unsaved")).arg(library->displayName()),
                    tavrel::foundation::qzLocalized(QStringLiteral("library.close.unsaved.info")))) {
                QZ_LOG_WARNING(QStringLiteral("closeAllDocumentsSynchronously: Kept open, its changes could not be saved"));
                // Without a screen nobody saw the question: the window
                // itself says why the program goes on.
                if (m_window)
                    m_window->showKeptOpenNotice(
                        tavrel::foundation::qzLocalized(QStringLiteral("library.close.keptOpen")).arg(library->displayName()));
                return false;
            }
        }
        library->close();
    }
    // Repeats what the closed handler does, for a library that was already closed and so skipped
    // close() above.
    m_current.reset();
    m_window.reset();
    QZ_LOG_INFO(QStringLiteral("closeAllDocumentsSynchronously: All documents closed"));
    return library->isClosed();
}

} // namespace tavrel::app
