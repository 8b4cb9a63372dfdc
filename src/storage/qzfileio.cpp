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
    const char *p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    QString failure;
    if (!ok)
        failure = errnoText("cannot write", path);
    else if (::fsync(fd) != 0)
        failure = errnoText("cannot sync", path);
    // Files are readable by the owner only; a library may hold sealed or plain
    // documents and other users of the machine have no business reading them.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = errnoText("cannot close", path);
    bool exists = false;
    bool renamed = false;
    const QByteArray name = QFile::encodeName(path);
    if (failure.isEmpty() && exclusive) {
        int rc = ::renameat2(AT_FDCWD, tmpl.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
        renamed = rc == 0;
        // File systems without the flag still refuse to link over a name.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            rc = ::link(tmpl.constData(), name.constData());
        if (rc != 0) {
            exists = errno == EEXIST;
            failure = errnoText("cannot create", path);
        }
    } else if (failure.isEmpty()) {
        renamed = ::rename(tmpl.constData(), name.constData()) == 0;
        if (!renamed)
            failure = errnoText("cannot replace", path);
    }
    // A linked file keeps its bytes under the new name; the temporary name goes.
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

} // namespace tavrel::storage
