/*
 * Coordinates access to an open library's files between threads and processes by locking one byte
 * of a lock file per library. The three writing calls differ only in the function they give
 * placeFile(), which checks the thread and the library, waits for the exclusive lock, notes the
 * write with the presenter and then runs that function. A background readRaw() asks for the shared
 * lock for a limited time and reads even if it does not get it.
 */
#include "storage/qzstoragefilecoordinator.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/qzjson.h"
#include "storage/qzcrypto.h"
#include "storage/qzfileio.h"
#include "storage/qzstoragesystem.h"
#include "storage/qzsyncpresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrel::storage {

namespace {

// Atomic, so the timeout can be changed while background reads load it.
std::atomic<qint64> g_readTimeoutMs{5000};

QString lockFolder()
{
    // A function-local static is initialised once even when several threads arrive together; later
    // calls reuse the path.
    static const QString folder = [] {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        // The user id in the name keeps two users' folders apart when the base is the shared
        // temporary folder.
        const QString path = QDir(base).filePath(QStringLiteral("tavrel-coordination-%1").arg(::getuid()));
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
        return path;
    }();
    return folder;
}

// Returns strong references for the caller to hold in locals, so neither the library nor its
// presenter is destroyed in the middle of an operation.
std::pair<std::shared_ptr<QzLibraryHandle>, std::shared_ptr<QzSyncPresenter>> takeLibrary(const QzStorageLibrary &s)
{
    auto lib = s.library().lock();
    auto presenter = lib ? lib->presenter() : nullptr;
    if (!lib || !presenter)
        throw QzStorageException(QzStorageError::missingLibrary);
    return {lib, presenter};
}

} // namespace

namespace {

// The lock file of a library folder: named after the folder's canonical path,
// so every process that reaches the folder by another name meets the same
// file. Each read and write of a library file takes a lock: the name is
// worked out once a folder (resolving its path walks every component of it).
// A folder not there yet is named by its absolute path and not kept, so the
// name follows once it exists.
QByteArray lockFileFor(const QString &libraryRoot)
{
    // The mutex guards only the table and is not held while a path is resolved; two threads may
    // both work out a name, the later insert replacing the earlier.
    static std::mutex lock;
    static QHash<QString, QByteArray> known;
    {
        std::lock_guard guard(lock);
        if (const auto it = known.constFind(libraryRoot); it != known.cend())
            return *it;
    }
    const QFileInfo root(libraryRoot);
    const QString canonicalRoot = root.canonicalFilePath();
    const QString named = canonicalRoot.isEmpty() ? root.absoluteFilePath() : canonicalRoot;
    // Hashing gives a file name of constant length without path separators, however long or deep
    // the library's path is.
    const QByteArray path = QFile::encodeName(QDir(lockFolder()).filePath(
        tavrel::foundation::qzBase64URLString(qzSha256(named.toUtf8())) + QStringLiteral(".lock")));
    if (!canonicalRoot.isEmpty()) {
        std::lock_guard guard(lock);
        known.insert(libraryRoot, path);
    }
    return path;
}

} // namespace

QzCoordinationLock::QzCoordinationLock(const QString &libraryRoot, const QString &filePath)
{
    // Each object opens the file itself, since these locks belong to the open file description: a
    // shared one would not exclude its own users. O_CLOEXEC keeps a started program from
    // inheriting the description and the lock with it.
    m_fd = ::open(lockFileFor(libraryRoot).constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const QByteArray digest = qzSha256(filePath.toUtf8());
    // The first four digest bytes, high byte first, choose the byte to lock: 01 02 03 04 gives
    // 16909060, already below 2^30 and so unchanged, while 40 00 00 01 wraps to 1. Paths that
    // share an offset merely wait for each other. The byte may lie past the end of the file, which
    // therefore stays empty.
    quint32 h = 0;
    for (int i = 0; i < 4; ++i)
        h = (h << 8) | quint8(digest[i]);
    m_offset = qint64(h % (1u << 30));
}

QzCoordinationLock::~QzCoordinationLock()
{
    release();
    if (m_fd >= 0)
        ::close(m_fd);
}

// True means go ahead, not that the lock is held: m_held records that, and stays false when the
// file could not be opened or fcntl fails.
bool QzCoordinationLock::acquire(bool exclusive, std::optional<std::chrono::milliseconds> timeout)
{
    // Without a lock file there is nobody to coordinate with that we could
    // reach; proceeding keeps the library usable.
    if (m_fd < 0)
        return true;
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = m_offset;
    fl.l_len = 1;
    if (!timeout) {
        // A signal can interrupt the wait with EINTR, which only means asking again.
        while (::fcntl(m_fd, F_OFD_SETLKW, &fl) != 0) {
            if (errno != EINTR)
                return true;
        }
        m_held = true;
        return true;
    }
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) {
            m_held = true;
            return true;
        }
        // These codes mean that another holder is in the way or a signal came; only they are worth
        // another try.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true;
        // Checked after an attempt, so a zero timeout still tries once. With 12 ms the tries fall
        // at about 0, 5, 10 and 15 ms, and the last one gives up.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void QzCoordinationLock::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (!m_held || m_fd < 0)
        return;
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = m_offset;
    fl.l_len = 1;
    ::fcntl(m_fd, F_OFD_SETLK, &fl);
    m_held = false;
}

QzStorageFileCoordinator::QzStorageFileCoordinator() = default;

std::chrono::milliseconds QzStorageFileCoordinator::readTimeout()
{
    return std::chrono::milliseconds(g_readTimeoutMs.load());
}

void QzStorageFileCoordinator::setReadTimeout(std::chrono::milliseconds timeout)
{
    g_readTimeoutMs.store(timeout.count());
}

void QzStorageFileCoordinator::placeFile(const QStringList &path, const std::function<void(const QString &)> &put)
{
    // Comes before anything that can block, because the lock below is waited for without a limit.
    if (tavrel::foundation::qzIsMainThread())
        throw QzStorageException(QzStorageError::onMainThread);
    const auto [lib, presenter] = takeLibrary(*this);
    if (presenter->isFolderDeleted())
        throw QzStorageException(QzStorageError::libraryDeleted);
    // Must precede the use of url(): it throws storageNotAvailable when there is no root to
    // dereference.
    const QString file = fileUrl(path);
    QzCoordinationLock lock(*url(), file);
    lock.acquire(true, std::nullopt);
    // Noted before the file changes, so the presenter already knows of the write when its effect
    // appears. The lock is held until put returns or throws.
    presenter->noteOwnWrite(file);
    put(file);
}

void QzStorageFileCoordinator::writeRaw(const QStringList &path, const QByteArray &data)
{
    placeFile(path, [&](const QString &file) { qzAtomicWriteFile(file, data); });
}

void QzStorageFileCoordinator::createRaw(const QStringList &path, const QByteArray &data)
{
    placeFile(path, [&](const QString &file) { qzAtomicCreateFile(file, data); });
}

void QzStorageFileCoordinator::moveInRaw(const QStringList &path, const QString &stagedFile)
{
    placeFile(path, [&](const QString &file) { qzMoveStagedFile(stagedFile, file); });
}

std::optional<QByteArray> QzStorageFileCoordinator::readRaw(const QStringList &path, bool relaxed, bool /*mapped*/)
{
    // Needed for reads too: even a relaxed read throws missingLibrary once the document is gone.
    const auto [lib, presenter] = takeLibrary(*this);
    const QString file = fileUrl(path);
    if (relaxed && !qzIsExistingFile(file))
        return std::nullopt;
    if (tavrel::foundation::qzIsMainThread())
        return qzReadWholeFile(file);
    QzCoordinationLock lock(*url(), file);
    if (!lock.acquire(false, readTimeout()))
        QZ_LOG_WARNING(QStringLiteral("\U0001FAB5 #co File coordination timeout for ") + QFileInfo(file).fileName()
                       + QStringLiteral(", attempting direct read"));
    // Asked again because the file may have been removed during the wait for the lock.
    if (relaxed && !qzIsExistingFile(file))
        return std::nullopt;
    return qzReadWholeFile(file);
}

QStringList QzStorageFileCoordinator::qzStorageClientIdList()
{
    const auto root = url();
    if (!root) {
        QZ_LOG_WARNING(QStringLiteral("#sync #read \U0001F4A5 No transactions folder URL"));
        return {};
    }
    // Throws ioFailed when the transactions folder is missing, whereas a missing root above gives
    // an empty list.
    return qzListClientFolders(*root);
}

} // namespace tavrel::storage
