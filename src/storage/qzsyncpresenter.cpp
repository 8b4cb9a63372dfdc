/*
 * Turns inotify events on a library folder into named notices for a delegate. Starting opens the
 * descriptor, watches the root and the folders already below it, and hooks up a socket notifier
 * that calls readEvents, where m_folders maps each watch descriptor back to its path. Temporaries
 * of atomic writes and recently noted own writes are dropped before a notice goes out. m_lock
 * guards only the delegate and the own-write table; the descriptor, the notifier and m_folders
 * have no lock, so starting, stopping and reading events belong on one thread.
 */
#include "storage/qzsyncpresenter.h"

#include "foundation/log.h"
#include "storage/qzfileio.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace tavrel::storage {

namespace {

// New files are reported at their close and new folders at their creation, so both kinds of event
// are asked for. IN_MODIFY is left out, which spares a notice for each piece of a long write.
constexpr uint32_t folderMask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Counted from the moment a write is noted. A foreign change to the same path within these three
// seconds is dropped as well.
constexpr auto ownWriteWindow = std::chrono::seconds(3);

} // namespace

QzSyncPresenter::QzSyncPresenter(std::optional<QString> url, QObject *parent) : QObject(parent), m_url(std::move(url)) {}

QzSyncPresenter::~QzSyncPresenter()
{
    if (m_fd >= 0) {
        // The notifier goes before the descriptor is closed; otherwise Qt would go on polling a
        // number that is closed or already reused.
        delete m_notifier;
        m_notifier = nullptr;
        ::close(m_fd);
        m_fd = -1;
    }
}

void QzSyncPresenter::setDelegate(std::weak_ptr<QzSyncPresenterDelegate> delegate)
{
    std::lock_guard guard(m_lock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<QzSyncPresenterDelegate> QzSyncPresenter::delegate() const
{
    std::lock_guard guard(m_lock);
    return m_delegate.lock();
}

void QzSyncPresenter::startPresenting()
{
    if (m_fd < 0) {
        // readEvents reads until nothing is left, so without IN_NONBLOCK its last read would block
        // the thread.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0) {
            QZ_LOG_WARNING(QStringLiteral("#sync #presenter Could not start watching"));
        } else {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &QzSyncPresenter::readEvents);
            if (m_url) {
                m_rootWd = ::inotify_add_watch(m_fd, QFile::encodeName(*m_url).constData(), folderMask);
                if (m_rootWd >= 0) {
                    m_folders.insert(m_rootWd, *m_url);
                    QDirIterator it(*m_url, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
                    // The iterator already visits every level, so each call adds just one watch.
                    // Passing false keeps entries present at the start from being announced as
                    // new.
                    while (it.hasNext())
                        addWatchRecursively(it.next(), false);
                }
            }
        }
    }
    QZ_LOG_DEBUG(QStringLiteral("#sync #presenter Started presenting ") + m_url.value_or(QStringLiteral("nil")));
}

void QzSyncPresenter::stopPresenting()
{
    if (m_fd >= 0) {
        delete m_notifier;
        m_notifier = nullptr;
        ::close(m_fd);
        m_fd = -1;
        // Closing the descriptor ends its watches, and a new one numbers its watches afresh, so
        // leftover entries would tie new descriptors to old paths.
        m_rootWd = -1;
        m_folders.clear();
    }
    QZ_LOG_DEBUG(QStringLiteral("#sync #presenter Stopped presenting"));
}

void QzSyncPresenter::addWatchRecursively(const QString &folder, bool reportContents)
{
    // inotify returns the existing descriptor for a folder it already watches. A folder renamed
    // inside the library therefore gets its new path here in place of the old one.
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderMask);
    if (wd >= 0)
        m_folders.insert(wd, folder);
    if (!reportContents)
        return;
    // Whatever landed in the folder before its watch existed would otherwise
    // never be reported.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (qzIsAtomicWriteTemporary(it.fileName()) || isOwnWrite(path))
            continue;
        if (it.fileInfo().isDir()) {
            addWatchRecursively(path, true);
            continue;
        }
        QZ_LOG_DEBUG(QStringLiteral("#sync #presenter \u2728 New subitem: ") + it.fileName());
        notify("presentedSubitemDidAppear", path);
    }
}

void QzSyncPresenter::noteOwnWrite(const QString &absolutePath)
{
    std::lock_guard guard(m_lock);
    const auto now = std::chrono::steady_clock::now();
    // Expired entries are swept on each call, which keeps the table to the writes of the last few
    // seconds.
    for (auto it = m_ownWrites.begin(); it != m_ownWrites.end();)
        it = it.value() < now ? m_ownWrites.erase(it) : std::next(it);
    m_ownWrites.insert(absolutePath, now + ownWriteWindow);
}

bool QzSyncPresenter::isOwnWrite(const QString &path)
{
    std::lock_guard guard(m_lock);
    // The match is by exact text, so a writer must note the path just as readEvents builds it:
    // watched folder, slash, entry name. A hit stays in the table because one write can raise
    // several events.
    const auto it = m_ownWrites.constFind(path);
    return it != m_ownWrites.constEnd() && it.value() >= std::chrono::steady_clock::now();
}

void QzSyncPresenter::notify(const char *name, const std::optional<QString> &url)
{
    // delegate() has released m_lock by the time of the call, so the delegate may call
    // noteOwnWrite() without a deadlock.
    if (auto d = delegate())
        d->presenterDidChange(QString::fromLatin1(name), url);
}

void QzSyncPresenter::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + offset);
            // The offset moves on before any continue can skip the rest. The header takes 16 bytes
            // and len includes the name's padding, so an event with len 16 advances by 32.
            offset += ssize_t(sizeof(inotify_event) + ev->len);
            const QString folder = m_folders.value(ev->wd);
            if (folder.isEmpty())
                continue;
            if (ev->mask & IN_IGNORED) {
                m_folders.remove(ev->wd);
                continue;
            }
            if (ev->wd == m_rootWd && (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
                // Set before the notice and the signal, so a listener that asks isFolderDeleted()
                // already gets true.
                m_folderDeleted.store(true);
                QZ_LOG_USER_WARNING(QStringLiteral("Sync folder has been deleted."));
                notify("accommodatePresentedItemDeletion", m_url);
                emit libraryFolderDeleted();
                continue;
            }
            // Without a name the event concerns the watched folder itself. For a subfolder the
            // parent's watch reports the same attribute change with a name, so only the root is
            // handled here.
            if (ev->len == 0) {
                if (ev->wd == m_rootWd && (ev->mask & IN_ATTRIB)) {
                    QZ_LOG_DEBUG(QStringLiteral("#sync #presenter \U0001F4C1 Folder changed"));
                    notify("presentedItemDidChange", m_url);
                }
                continue;
            }
            const QString name = QFile::decodeName(ev->name);
            const QString path = folder + QLatin1Char('/') + name;
            if (qzIsAtomicWriteTemporary(name) || isOwnWrite(path))
                continue;
            const bool isDir = ev->mask & IN_ISDIR;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                // Contents found in a new folder are announced before the folder itself.
                if (isDir)
                    addWatchRecursively(path, true);
                // A plain create is followed by a close-after-write once the
                // content is there; report files only then, except for
                // renames, which deliver finished files.
                if (isDir || (ev->mask & IN_MOVED_TO)) {
                    QZ_LOG_DEBUG(QStringLiteral("#sync #presenter \u2728 New subitem: ") + name);
                    notify("presentedSubitemDidAppear", path);
                }
            } else if (ev->mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
                QZ_LOG_DEBUG(QStringLiteral("#sync #presenter \U0001F4C4 Subitem changed: ") + name);
                notify("presentedSubitemDidChange", path);
            }
        }
    }
}

} // namespace tavrel::storage
