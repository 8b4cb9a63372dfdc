#include "storage/qzfileio.h"

#include "storage/qzstorageerror.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::storage {

namespace {

constexpr char tmpMarker[] = ".tvtmp-";

QString errnoText(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

void fsyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool qzIsAtomicWriteTemporary(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('.')) && fileName.contains(QLatin1String(tmpMarker));
}

void qzEnsureFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("not a folder: ") + path);
    if (!QDir().mkpath(path))
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot create folder ") + path);
}

namespace {

// Writes all of data to fd and syncs it; the failure's text, empty on success.
QString writeAndSync(int fd, const QByteArray &data, const QString &path)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoText("cannot write", path);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return errnoText("cannot sync", path);
    return QString();
}

// Puts the synced file from at path while nothing is there: renamed, or on
// file systems without the flag linked (a link never replaces a name) and
// the old name removed. False with errno set when it did not move; from
// stays then.
bool moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Writes the bytes to a synced temporary file beside path and puts it in
// place: renamed over the target, or, with exclusive, linked to the name only
// while nothing is there (never replacing, so two writers or a stale counter
// cannot turn one file into another).
void writeInPlace(const QString &path, const QByteArray &data, bool exclusive)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    qzEnsureFolder(folder);
    if (target.isDir())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("a folder is in the way: ") + path);

    QByteArray tmpl = QFile::encodeName(folder + QLatin1Char('/') + QLatin1Char('.') + target.fileName()
                                        + QLatin1String(tmpMarker) + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        throw QzStorageException(QzStorageError::ioFailed, errnoText("cannot create temporary file for", path));
    QString failure = writeAndSync(fd, data, path);
    // Files are readable by the owner only; a library may hold sealed or plain
    // documents and other users of the machine have no business reading them.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText("cannot close", path);
    bool exists = false;
    bool renamed = false;
    const QByteArray name = QFile::encodeName(path);
    if (failure.isEmpty() && exclusive) {
        renamed = moveWithoutReplacing(tmpl, name);
        if (!renamed) {
            exists = errno == EEXIST;
            failure = errnoText("cannot create", path);
        }
    } else if (failure.isEmpty()) {
        renamed = ::rename(tmpl.constData(), name.constData()) == 0;
        if (!renamed)
            failure = errnoText("cannot replace", path);
    }
    if (!renamed)
        ::unlink(tmpl.constData());
    if (exists)
        throw QzStorageException(QzStorageError::fileExists, path);
    if (!failure.isEmpty())
        throw QzStorageException(QzStorageError::ioFailed, failure);
    fsyncFolder(QFile::encodeName(folder));
}

} // namespace

void qzAtomicWriteFile(const QString &path, const QByteArray &data)
{
    writeInPlace(path, data, false);
}

void qzAtomicCreateFile(const QString &path, const QByteArray &data)
{
    writeInPlace(path, data, true);
}

QByteArray qzReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (QFileInfo(path).isDir())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("is a folder: ") + path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

bool qzIsExistingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString qzWriteStagedFile(const QString &folder, const QByteArray &data)
{
    qzEnsureFolder(folder);
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/staged-XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        throw QzStorageException(QzStorageError::ioFailed, errnoText("cannot create a staged file in", folder));
    const QString path = QFile::decodeName(tmpl);
    QString failure = writeAndSync(fd, data, path);
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText("cannot close", path);
    if (!failure.isEmpty()) {
        ::unlink(tmpl.constData());
        throw QzStorageException(QzStorageError::ioFailed, failure);
    }
    return path;
}

void qzMoveStagedFile(const QString &staged, const QString &path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    qzEnsureFolder(folder);
    // As for a write in place: a folder at the name is no file to pass over.
    if (target.isDir())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("a folder is in the way: ") + path);
    if (!moveWithoutReplacing(QFile::encodeName(staged), QFile::encodeName(path))) {
        if (errno == EEXIST)
            throw QzStorageException(QzStorageError::fileExists, path);
        throw QzStorageException(QzStorageError::ioFailed, errnoText("cannot move a staged file to", path));
    }
    // The name is what a crash could lose; the bytes were synced when staged.
    fsyncFolder(QFile::encodeName(folder));
}

bool qzOnSameFileSystem(const QString &first, const QString &second)
{
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0
           && a.st_dev == b.st_dev;
}

} // namespace tavrel::storage
