/*
 * Reads and writes a library's files by path lists below a root, in two layers. The base class
 * does the sealing and hashing and reaches the bytes through the virtual readStored() and
 * writeStored(); the folder class implements those on a plain file system. Checksums cover the
 * bytes as stored, sealed where the store seals, so they can be compared without opening the
 * content.
 */
#include "sync/syncfilestore.h"
#include "storage/storagecontract.h"

#include "storage/qzcrypto.h"
#include "sync/changeline.h"
#include "sync/synctransaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavrel::sync {

// A missing file and an unreadable one both give nullopt, so a caller cannot tell them apart here.
std::optional<QString> SyncFileStore::infoFileChecksum()
{
    try {
        const auto bytes = readStored({QString(tavrel::storage::contract::infoFile)});
        if (!bytes)
            return std::nullopt;
        return tavrel::storage::qzChecksumText(*bytes);
    } catch (const SyncStoreError &) {
        return std::nullopt;
    }
}

// A missing file gives nullopt, but one that cannot be read or opened throws.
std::optional<std::pair<QByteArray, QString>> SyncFileStore::readTransactionFile(const QString &clientId,
                                                                                 std::int64_t index)
{
    const auto stored = readStored(transactionPath(clientId, index, fileExtension()));
    if (!stored)
        return std::nullopt;
    return std::pair{open(*stored), tavrel::storage::qzChecksumText(*stored)};
}

QByteArray SyncFileStore::writeSealed(const QStringList &path, const QByteArray &plain)
{
    const QByteArray stored = seal(plain);
    writeStored(path, stored);
    return stored;
}

QString FolderFileStore::filePath(const QStringList &path) const
{
    return m_root + QLatin1Char('/') + path.join(QLatin1Char('/'));
}

QStringList FolderFileStore::clientIds()
{
    return QDir(m_root + QStringLiteral("/transactions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<QByteArray> FolderFileStore::readStored(const QStringList &path)
{
    QFile file(filePath(path));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SyncStoreError(file.errorString().toStdString());
    return file.readAll();
}

void FolderFileStore::writeStored(const QStringList &path, const QByteArray &stored)
{
    const QString target = filePath(path);
    // QSaveFile does not create missing folders itself.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw SyncStoreError("cannot create folder for " + target.toStdString());
    QSaveFile file(target);
    // The new bytes replace the target only in commit(); a short write or a failed commit throws
    // and leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(stored) != stored.size() || !file.commit())
        throw SyncStoreError(file.errorString().toStdString());
}

std::int64_t FolderFileStore::countTransactionFiles(const QString &clientId)
{
    std::int64_t count = 0;
    QDirIterator it(m_root + QStringLiteral("/transactions/") + clientId, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        // loadEntryLines() takes the count as the end of the index range: files 0 to 2 plus a
        // stray .tmp would otherwise give 4 and have index 3 looked for.
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String("Thumbs.db") || name == QLatin1String("desktop.ini")
            || name.endsWith(QLatin1String(".tmp")))
            continue;
        ++count;
    }
    return count;
}

} // namespace tavrel::sync
