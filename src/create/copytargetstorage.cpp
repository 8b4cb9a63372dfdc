/*
 * Writes the files of a copy straight to their final names and puts durability off to one call at
 * the end. Both raw write methods go through createRaw, which makes the parent folder when needed
 * and removes a file it could not finish before it throws. syncAll has to run after the last
 * write, since until then a power loss may take files already written.
 */
#include "create/copytargetstorage.h"

#include "storage/qzstorageerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel::create {

using tavrel::storage::QzStorageError;
using tavrel::storage::QzStorageException;

namespace {

// Reads errno, so it must run before another system call can change it.
QString errnoText(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

CopyTargetStorage::CopyTargetStorage(QString url) : QzStorageSystem(std::move(url)) {}

void CopyTargetStorage::writeRaw(const QStringList &path, const QByteArray &data)
{
    createRaw(path, data);
}

void CopyTargetStorage::createRaw(const QStringList &path, const QByteArray &data)
{
    const QString file = fileUrl(path);
    const QString folder = QFileInfo(file).absolutePath();
    // Folders known to exist are remembered to spare an mkpath for each file, so none may be
    // removed while this object is writing.
    if (!m_folders.contains(folder)) {
        if (!QDir().mkpath(folder))
            throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot create folder ") + folder);
        m_folders.insert(folder);
    }
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw QzStorageException(QzStorageError::fileExists, file);
        throw QzStorageException(QzStorageError::ioFailed, errnoText("cannot create", file));
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    QString failure;
    // write may take only part of the data: of 10 bytes with 4 taken, p moves on by 4 and left
    // becomes 6. A call interrupted by a signal is repeated. Empty data skips the loop and leaves
    // an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errnoText("cannot write", file);
            break;
        }
        p += n;
        left -= n;
    }
    // Start the write-back now, so that the sync at the end finds little
    // left to do and the disk works while the next file is read.
    if (failure.isEmpty())
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText("cannot close", file);
    if (!failure.isEmpty()) {
        ::unlink(name.constData());
        throw QzStorageException(QzStorageError::ioFailed, failure);
    }
}

void CopyTargetStorage::syncAll()
{
    const QString root = url().value_or(QString());
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw QzStorageException(QzStorageError::ioFailed, errnoText("cannot open", root));
    const int rc = ::syncfs(fd);
    // The text is built before close, which may change errno.
    const QString failure = rc != 0 ? errnoText("cannot sync", root) : QString();
    ::close(fd);
    if (!failure.isEmpty())
        throw QzStorageException(QzStorageError::ioFailed, failure);
}

} // namespace tavrel::create
