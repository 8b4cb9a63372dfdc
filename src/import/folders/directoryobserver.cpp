/*
 * Watches folder trees with inotify and hands the paths of readable files that appear or change in
 * them to one callback, in batches. A refresh drops the old watch, starts a new one and reports
 * what the folders already hold. After that, kernel events sort files into two waiting places:
 * pending, for files that may still be written to, and arrived, for files whose writer has closed
 * them or that have stayed unchanged long enough. A short timer empties the arrived list into the
 * same last check that the first listing goes through. The maps from watch id to folder and back
 * must change together.
 */
#include "import/folders/directoryobserver.h"

#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "storage/qzassetloadingstate.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace tavrel::import {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the kernel refuse a plain file or a link with ENOTDIR, which
// addWatchTree passes over without logging.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                                     | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

QString joined(const QStringList &paths) { return QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']'); }

bool isHiddenName(const QString &name) { return name.startsWith(QLatin1Char('.')); }

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

std::optional<QString> resolvedPath(const QString &reference)
{
    // Owners hand paths or file URL texts alike.
    const QUrl asUrl(reference);
    const QVariant value = asUrl.isLocalFile() ? QVariant(asUrl) : QVariant(reference);
    const std::optional<QUrl> url = tavrel::foundation::qzFileURLFromReference(value);
    if (!url)
        return std::nullopt;
    // Cleaning makes equal folders compare equal: "/a/b/" and "/a/./b" both become "/a/b". The
    // duplicate check and the prefix tests on paths rely on this.
    return QDir::cleanPath(url->toLocalFile());
}

} // namespace

// True for the folder itself and for whatever lies below it. The comparison is on text alone, so
// both paths must already be clean and of the same form.
bool qzPathIsInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    // The root "/" already ends in the separator; the test below would look for a second one and
    // reject "/a".
    if (folder.endsWith(QLatin1Char('/')))
        return path.startsWith(folder);
    // The character after the prefix must be a slash: "/a/b" is inside "/a", while "/ab" shares
    // the prefix but is a sibling.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool qzPathHasHiddenComponent(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part.startsWith(QLatin1Char('.')))
            return true;
    return false;
}

DirectoryObserver::DirectoryObserver(Callback callback, QObject *parent)
    : QObject(parent), m_callback(std::move(callback))
{
    m_latencyTimer.setSingleShot(true);
    connect(&m_latencyTimer, &QTimer::timeout, this, &DirectoryObserver::flushArrived);
    m_quietTimer.setSingleShot(true);
    connect(&m_quietTimer, &QTimer::timeout, this, &DirectoryObserver::checkQuietFiles);
}

DirectoryObserver::~DirectoryObserver()
{
    // The watch must end before the callback's owner goes.
    m_directories.clear();
    stopWatching();
}

// Replaces the whole list and starts over even when nothing changed, so files already present are
// reported again. That report is made directly from here, so the callback can run before this
// returns.
void DirectoryObserver::setObservedDirectories(const QStringList &paths)
{
    m_directories.clear();
    for (const QString &entry : paths) {
        const std::optional<QString> path = resolvedPath(entry);
        if (path && !m_directories.contains(*path))
            m_directories.append(*path);
    }
    refresh();
}

void DirectoryObserver::stop()
{
    m_directories.clear();
    refresh();
}

void DirectoryObserver::refresh()
{
    if (m_fd >= 0) {
        QZ_LOG_INFO(QStringLiteral("#observer Stop observing"));
        stopWatching();
    }
    if (m_directories.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("#observer No directories to observe"));
        return;
    }
    // Watching starts before the present files are listed, so that a file
    // arriving in between is not missed; it may then be reported twice.
    startWatching();
    for (const QString &folder : std::as_const(m_directories)) {
        const QUrl url = QUrl::fromLocalFile(folder);
        if (!tavrel::foundation::qzIsExistingFolder(url))
            continue;
        const std::vector<QUrl> files = tavrel::foundation::qzListAllVisibleFiles(url);
        QZ_LOG_INFO(QStringLiteral("#observer Forced check of %1, found %2 entries").arg(folder).arg(files.size()));
        if (files.empty())
            continue;
        QStringList paths;
        paths.reserve(static_cast<qsizetype>(files.size()));
        for (const QUrl &file : files)
            paths.append(file.toLocalFile());
        handleFileChanges(paths);
    }
}

void DirectoryObserver::startWatching()
{
    // Non-blocking, because readEvents reads until nothing is left; a blocking descriptor would
    // hang the thread on the last read.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        QZ_LOG_ERROR(QStringLiteral("#observer Failed to create the folder watch: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DirectoryObserver::readEvents);
    // Files found here are not marked, since refresh lists them itself right afterwards.
    for (const QString &folder : std::as_const(m_directories))
        addWatchTree(folder, false);
    QZ_LOG_INFO(QStringLiteral("#observer Successfully started observing ") + joined(m_directories));
}

void DirectoryObserver::stopWatching()
{
    m_latencyTimer.stop();
    m_quietTimer.stop();
    if (m_notifier) {
        // May run inside the notifier's own signal (a rescan).
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    // The notifier is switched off before this, as the next inotify_init1 may be given the same
    // descriptor number.
    if (m_fd >= 0)
        ::close(m_fd); // drops every watch with it
    m_fd = -1;
    m_watchPaths.clear();
    m_watchIds.clear();
    m_pending.clear();
    m_arrived.clear();
    m_arrivedSet.clear();
}

// Watches the folder and, recursively, its visible subfolders. With reportContent, files already
// inside become pending: for a folder created a moment ago they may have been written before its
// watch existed, and no event would tell of them. The watch is added before the listing, so a file
// that comes in between is seen by at least one of the two.
void DirectoryObserver::addWatchTree(const QString &folder, bool reportContent)
{
    if (m_fd < 0 || m_watchIds.contains(folder))
        return;
    const QByteArray native = QFile::encodeName(folder);
    const int wd = inotify_add_watch(m_fd, native.constData(), kWatchMask);
    if (wd < 0) {
        // Every further folder would fail the same way once the limit is reached, so it is logged
        // a single time.
        if (errno == ENOSPC && !m_watchLimitLogged) {
            m_watchLimitLogged = true;
            QZ_LOG_ERROR(QStringLiteral("#observer Folder watch limit reached at %1").arg(folder));
        } else if (errno != ENOENT && errno != ENOTDIR) {
            QZ_LOG_WARNING(QStringLiteral("#observer Cannot watch %1: %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        }
        return;
    }
    // The kernel gives the same id for a folder reached twice (a bind mount).
    if (const auto old = m_watchPaths.constFind(wd); old != m_watchPaths.constEnd())
        m_watchIds.remove(*old);
    m_watchPaths.insert(wd, folder);
    m_watchIds.insert(folder, wd);
    // Links are not followed: a link to a parent folder would never end.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &info : entries) {
        if (isHiddenName(info.fileName()))
            continue;
        if (info.isDir()) {
            if (!tavrel::foundation::qzIsPackage(QUrl::fromLocalFile(info.filePath())))
                addWatchTree(info.filePath(), reportContent);
        } else if (reportContent && info.isFile()) {
            // Content that came with a folder: it may still be written to.
            markPending(info.filePath(), false);
        }
    }
}

// A watch follows the folder itself, not its path, so a folder moved away would go on reporting
// under its old name. The ids leave both maps here, and the IN_IGNORED that the kernel sends later
// finds no entry in handleEvent.
void DirectoryObserver::removeWatchTree(const QString &folder)
{
    for (auto it = m_watchIds.begin(); it != m_watchIds.end();) {
        if (qzPathIsInside(it.key(), folder)) {
            inotify_rm_watch(m_fd, it.value());
            m_watchPaths.remove(it.value());
            it = m_watchIds.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = qzPathIsInside(it.key(), folder) ? m_pending.erase(it) : std::next(it);
}

void DirectoryObserver::readEvents()
{
    // Events are read in place, hence the alignment. The kernel delivers whole events only, and
    // the buffer has room for many with the longest names.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            // The length counts the padding after the name: "a.pdf" is padded to 16 bytes, so with
            // the 16-byte header the next event starts 32 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // The kernel dropped events, so only a new listing can tell what is there. The
                // rest of the buffer carries ids of the descriptor just closed and must not be
                // handled.
                rescanAll();
                return;
            }
            handleEvent(event->wd, event->mask, name);
            if (m_fd < 0) // the callback of a flush may have stopped us
                return;
        }
    }
}

void DirectoryObserver::handleEvent(int wd, std::uint32_t mask, const QString &name)
{
    const auto folder = m_watchPaths.constFind(wd);
    if (folder == m_watchPaths.constEnd())
        return;
    if (mask & IN_IGNORED) {
        m_watchIds.remove(*folder);
        m_watchPaths.remove(wd);
        return;
    }
    if (name.isEmpty()) // about the watched folder itself
        return;
    const QString path = *folder + QLatin1Char('/') + name;
    if (mask & IN_ISDIR) {
        if (mask & (IN_MOVED_FROM | IN_DELETE))
            removeWatchTree(path);
        else if ((mask & (IN_CREATE | IN_MOVED_TO)) && !isHiddenName(name)
                 && !tavrel::foundation::qzIsPackage(QUrl::fromLocalFile(path)))
            addWatchTree(path, true);
        return;
    }
    // A rename from "x.part" to "x.pdf" comes as two events: the first forgets the old path here,
    // the second marks the new one as arrived below.
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        forget(path);
        return;
    }
    if (isHiddenName(name))
        return;
    // A closed file is complete, and a moved one was written elsewhere, so neither has to wait for
    // quiet.
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
        markArrived(path);
    else if (mask & IN_MODIFY)
        markPending(path, true);
    else if (mask & IN_CREATE)
        markPending(path, false);
}

// Notes the file's present size and time and restarts its quiet period. Once written is set it
// stays set, and such a file waits for its close event instead of the quiet timer.
void DirectoryObserver::markPending(const QString &path, bool written)
{
    Pending &entry = m_pending[path];
    entry.written = entry.written || written;
    const QFileInfo info(path);
    entry.size = info.size();
    entry.modified = info.lastModified().toMSecsSinceEpoch();
    entry.since.start();
    // An empty file is one whose writer has not begun yet: wait for its close.
    if (entry.size <= 0)
        entry.written = true;
    if (!entry.written && !m_quietTimer.isActive())
        m_quietTimer.start(m_quietPeriod);
}

// The set mirrors the list to keep out duplicates, while the list keeps the order of arrival. A
// running timer is not restarted, so a steady stream of files cannot put off the report.
void DirectoryObserver::markArrived(const QString &path)
{
    m_pending.remove(path);
    if (!m_arrivedSet.contains(path)) {
        m_arrivedSet.insert(path);
        m_arrived.append(path);
    }
    if (!m_latencyTimer.isActive())
        m_latencyTimer.start(m_latency);
}

void DirectoryObserver::forget(const QString &path)
{
    m_pending.remove(path);
    if (m_arrivedSet.remove(path))
        m_arrived.removeOne(path);
}

void DirectoryObserver::flushArrived()
{
    if (m_arrived.isEmpty())
        return;
    // Emptied before the callback runs, because the callback may change or stop the observation,
    // and files arriving later must start a new batch.
    const QStringList paths = m_arrived;
    m_arrived.clear();
    m_arrivedSet.clear();
    QZ_LOG_INFO(QStringLiteral("#observer File changed: ") + joined(paths));
    handleFileChanges(paths);
}

void DirectoryObserver::checkQuietFiles()
{
    bool waiting = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        Pending &entry = it.value();
        if (entry.written) {
            ++it;
            continue;
        }
        const QFileInfo info(it.key());
        if (!info.exists()) {
            it = m_pending.erase(it);
            continue;
        }
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        if (info.size() != entry.size || modified != entry.modified) {
            entry.size = info.size();
            entry.modified = modified;
            entry.since.start();
        } else if (entry.since.elapsed() >= m_quietPeriod.count()) {
            // Copied first, as the key goes with the erased entry.
            const QString path = it.key();
            it = m_pending.erase(it);
            markArrived(path);
            continue;
        }
        waiting = true;
        ++it;
    }
    if (waiting)
        m_quietTimer.start(m_quietPeriod);
}

void DirectoryObserver::rescanAll()
{
    QZ_LOG_WARNING(QStringLiteral("#observer Too many changes at once, checking all folders again"));
    refresh();
}

// The last check before the callback. Unresolvable, hidden and unreadable paths drop out, and the
// callback is not called with an empty list.
void DirectoryObserver::handleFileChanges(const QStringList &paths)
{
    QZ_LOG_INFO(QStringLiteral("#observer Valid file changes in %1; observed %2").arg(joined(paths), joined(m_directories)));
    if (!m_callback)
        return;
    const std::shared_ptr<tavrel::storage::QzCloudDownloadState> cloud =
        tavrel::storage::QzAssetLoading::cloudDownloadState();
    QStringList result;
    for (const QString &path : paths) {
        const std::optional<QString> resolved = resolvedPath(path);
        if (!resolved)
            continue;
        const QString name = lastComponent(*resolved);
        if (isHiddenName(name))
            continue;
        if (cloud) {
            QString error;
            if (cloud->startDownload(*resolved, &error))
                QZ_LOG_DEBUG(QStringLiteral("#observer Start download for ") + name);
            const auto answer = cloud->query(*resolved, &error);
            using Status = tavrel::storage::QzCloudDownloadState::Status;
            if (answer && answer->status != Status::notInCloud && answer->status != Status::current) {
                QZ_LOG_DEBUG(QStringLiteral("#observer iCloud file not yet current: %1").arg(static_cast<int>(answer->status)));
                // Only this path is tried again, and each try that finds it not current plans the
                // next; the other files of the batch are not held up. With the observer as
                // context, the retry lapses when the observer is destroyed.
                QTimer::singleShot(m_cloudRetry, this, [this, path] { handleFileChanges({path}); });
                continue;
            }
        }
        if (QFileInfo(path).isReadable() || QFileInfo(*resolved).isReadable()) {
            QZ_LOG_DEBUG(QStringLiteral("#observer Readable: ") + name);
            // The path goes on in the form it came in, not the resolved one.
            result.append(path);
        } else {
            QZ_LOG_DEBUG(QStringLiteral("#observer Not readable: ") + name);
        }
    }
    if (result.isEmpty())
        return;
    QZ_LOG_DEBUG(QStringLiteral("#observer Calling back with %1 files").arg(result.size()));
    m_callback(result);
}

// Includes the subfolders that got a watch, not just the folders that were set.
QStringList DirectoryObserver::watchedFolders() const
{
    QStringList folders = m_watchIds.keys();
    folders.sort();
    return folders;
}

} // namespace tavrel::import
