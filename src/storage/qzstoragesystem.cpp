/*
 * Works on a plain folder directly, without locks or a thread check, handing each resolved path to
 * a file helper. The folder listing also serves the coordinated storage, which lets its exception
 * through.
 */
#include "storage/qzstoragesystem.h"
#include "storage/storagecontract.h"

#include "storage/qzfileio.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel::storage {

QzStorageSystem::QzStorageSystem(QString url) : m_url(std::move(url)) {}

void QzStorageSystem::writeRaw(const QStringList &path, const QByteArray &data)
{
    qzAtomicWriteFile(fileUrl(path), data);
}

void QzStorageSystem::createRaw(const QStringList &path, const QByteArray &data)
{
    qzAtomicCreateFile(fileUrl(path), data);
}

void QzStorageSystem::moveInRaw(const QStringList &path, const QString &stagedFile)
{
    qzMoveStagedFile(stagedFile, fileUrl(path));
}

std::optional<QByteArray> QzStorageSystem::readRaw(const QStringList &path, bool relaxed, bool /*mapped*/)
{
    const QString file = fileUrl(path);
    // Only a relaxed read treats a missing file as an ordinary absent result here.
    if (relaxed && !qzIsExistingFile(file))
        return std::nullopt;
    return qzReadWholeFile(file);
}

QStringList qzListClientFolders(const QString &root)
{
    const QString folder = QDir(root).filePath(QString(contract::transactionsFolder));
    QDir dir(folder);
    // entryList() returns an empty list for a missing folder as well, which would look like a
    // library without clients.
    if (!dir.exists())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("no folder ") + folder);
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

QStringList QzStorageSystem::qzStorageClientIdList()
{
    try {
        return qzListClientFolders(m_url);
    } catch (const QzStorageException &) {
        // A missing folder counts as no clients here.
        return {};
    }
}

} // namespace tavrel::storage
