#include "storage/qzfileio.h"

#include "storage/qzstorageerror.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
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

void qzAtomicWriteFile(const QString &path, const QByteArray &data)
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
    if (failure.isEmpty() && ::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errnoText("cannot replace", path);
    if (!failure.isEmpty()) {
        ::unlink(tmpl.constData());
        throw QzStorageException(QzStorageError::ioFailed, failure);
    }
    fsyncFolder(QFile::encodeName(folder));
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
