#include "sync/storagefilestore.h"
#include "storage/storagecontract.h"

#include "storage/qzassetloadingstate.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorage.h"
#include "storage/qzstorageerror.h"

#include <QDirIterator>
#include <QFileInfo>

namespace tavrel::sync {

namespace {

template <typename F>
auto translated(F &&f)
{
    try {
        return f();
    } catch (const tavrel::storage::QzStorageException &error) {
        throw SyncStoreError(error.what());
    } catch (const tavrel::storage::QzCryptoError &error) {
        // A box cut short by the sync client or damaged on the way: the
        // reader takes it for a file not yet complete and reads it again.
        throw SyncStoreError(error.what());
    }
}

} // namespace

QString StorageFileStore::fileExtension() const
{
    return m_storage.fileExtension();
}

QString StorageFileStore::filePath(const QStringList &path) const
{
    return translated([&] { return m_storage.fileUrl(path); });
}

QStringList StorageFileStore::clientIds()
{
    return translated([&] { return m_storage.qzStorageClientIdList(); });
}

bool StorageFileStore::startDownloading(const QStringList &path)
{
    // The drive's answer is only a hint: the next pass reads the file again
    // whether or not the request was taken.
    const auto drive = tavrel::storage::QzAssetLoading::cloudDownloadState();
    if (!drive)
        return false;
    QString error;
    try {
        return drive->startDownload(m_storage.fileUrl(path), &error);
    } catch (const tavrel::storage::QzStorageException &) {
        return false;
    }
}

std::optional<QByteArray> StorageFileStore::readStored(const QStringList &path)
{
    return translated([&] { return m_storage.readRaw(path, true); });
}

void StorageFileStore::writeStored(const QStringList &path, const QByteArray &stored)
{
    translated([&] {
        m_storage.writeRaw(path, stored);
        return 0;
    });
}

std::int64_t StorageFileStore::countTransactionFiles(const QString &clientId)
{
    std::int64_t count = 0;
    QDirIterator it(filePath({QString(tavrel::storage::contract::transactionsFolder), clientId}), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (!name.startsWith(QLatin1Char('.')) && name != QLatin1String("Thumbs.db") && name != QLatin1String("desktop.ini")
            && !name.endsWith(QLatin1String(".tmp")))
            ++count;
    }
    return count;
}

QByteArray StorageFileStore::seal(const QByteArray &plain)
{
    return translated([&] { return m_storage.sealForStorage(plain); });
}

QByteArray StorageFileStore::open(const QByteArray &stored)
{
    return translated([&] { return m_storage.openStored(stored); });
}

} // namespace tavrel::sync
