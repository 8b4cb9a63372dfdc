#include "synctestutil.h"

#include "sync/synctransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace synctest {

using namespace tavrel::sync;

QString makeLibrary(const QString &root, const QString &workspaceId, int apiVersion)
{
    QDir().mkpath(root);
    QFile info(root + QStringLiteral("/info.json"));
    info.open(QIODevice::WriteOnly);
    info.write(QStringLiteral("{\n  \"apiVersion\" : %1,\n  \"createDate\" : 1767225600,\n  \"workspaceId\" : \"%2\",\n  \"workspaceType\" : \"tavrel2\"\n}")
                   .arg(apiVersion)
                   .arg(workspaceId)
                   .toUtf8());
    return root;
}

QByteArray NonceSealingStore::seal(const QByteArray &plain)
{
    QByteArray nonce(12, '\0');
    for (auto &c : nonce)
        c = char(QRandomGenerator::global()->bounded(256));
    QByteArray out = nonce;
    for (qsizetype i = 0; i < plain.size(); ++i)
        out += char(plain[i] ^ nonce[i % 12]);
    return out;
}

QByteArray NonceSealingStore::open(const QByteArray &stored)
{
    if (stored.size() < 12)
        throw SyncStoreError("box too short");
    const QByteArray nonce = stored.left(12);
    QByteArray out;
    for (qsizetype i = 12; i < stored.size(); ++i)
        out += char(stored[i] ^ nonce[(i - 12) % 12]);
    return out;
}

Installation::Installation(QString root, QString data, QString device, std::unique_ptr<SyncFileStore> fileStore)
    : libraryRoot(std::move(root)), dataFolder(std::move(data)), deviceId(std::move(device)), files(std::move(fileStore))
{
    if (!files)
        files = std::make_unique<FolderFileStore>(libraryRoot);
}

void Installation::open(bool forceRebuild)
{
    QzSyncManager::Options options;
    options.libraryUrl = QUrl::fromLocalFile(libraryRoot);
    options.files = files.get();
    options.dataFolder = dataFolder;
    options.deviceId = deviceId;
    options.forceRebuild = forceRebuild;
    manager = std::make_unique<QzSyncManager>(options);
    store = std::make_unique<MemoryRecordStore>();
    if (!store->open(manager->localDatabasePath())) {
        options.forceRebuild = true;
        manager = std::make_unique<QzSyncManager>(options);
        store = std::make_unique<MemoryRecordStore>();
        store->open(manager->localDatabasePath());
    }
    store->addObserver([this](const ChangeSet &changes) { manager->handleChangeSet(changes); });
    store->setAfterSave([this] { manager->saveStatusToDisk(); });
    manager->attach(*store);
}

void Installation::close()
{
    if (manager)
        manager->shutdown();
    manager.reset();
    store.reset();
}

void writeRawTransaction(const QString &libraryRoot, const QString &clientId, qint64 index, const QByteArray &bytes)
{
    const QString path = libraryRoot + QLatin1Char('/') + transactionPath(clientId, index, QStringLiteral(".dat")).join(QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace synctest
