/*
 * Gives tests whole installations of a library that meet in a shared folder, and ways to read and
 * write the files in that folder directly. InstallationPlace turns its paths and its file store
 * into manager options; Installation and ModelInstallation open a manager and a record store with
 * them. Nothing else may be called on an installation before open, except close, since the manager
 * and store do not exist until then. File writes can outlast a save, so both save helpers wait for
 * them before they return.
 */
#include "synctestutil.h"

#include "sync/synctransaction.h"

#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>


namespace synctest {

using namespace tavrel::sync;

// Puts 12 random bytes in front and combines each plain byte with one of them by XOR, starting
// over after the twelfth. The result is 12 bytes longer than the input: 3 bytes become 15, and an
// empty input becomes the nonce alone.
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
    // Anything shorter cannot hold the nonce. Exactly 12 bytes are allowed and open to an empty
    // content.
    if (stored.size() < 12)
        throw SyncStoreError("box too short");
    const QByteArray nonce = stored.left(12);
    QByteArray out;
    // The same XOR a second time restores the byte. The shift by 12 makes the first content byte
    // meet nonce byte 0 again, as in seal: position 25 uses (25 - 12) % 12 = 1.
    for (qsizetype i = 12; i < stored.size(); ++i)
        out += char(stored[i] ^ nonce[(i - 12) % 12]);
    return out;
}

InstallationPlace::InstallationPlace(QString root, QString data, QString device, std::unique_ptr<SyncFileStore> fileStore)
    : libraryRoot(std::move(root)), dataFolder(std::move(data)), deviceId(std::move(device)), files(std::move(fileStore))
{
    // Uses the member and not the parameter root, which has been moved from by now.
    if (!files)
        files = std::make_unique<FolderFileStore>(libraryRoot);
}

QzSyncManager::Options InstallationPlace::options(bool forceRebuild) const
{
    QzSyncManager::Options options;
    options.libraryUrl = QUrl::fromLocalFile(libraryRoot);
    // Only lends the store: it stays owned by this place, which therefore has to outlive the
    // managers made from these options.
    options.files = files.get();
    options.dataFolder = dataFolder;
    options.deviceId = deviceId;
    options.forceRebuild = forceRebuild;
    return options;
}

void Installation::open(bool forceRebuild)
{
    // The manager comes first because it names the path at which the store is opened. If the store
    // cannot open there, both are made again with a forced rebuild, and the path is asked for anew
    // from the second manager.
    QzSyncManager::Options options = this->options(forceRebuild);
    manager = std::make_unique<QzSyncManager>(options);
    store = std::make_unique<MemoryRecordStore>();
    if (!store->open(manager->localDatabasePath())) {
        options.forceRebuild = true;
        manager = std::make_unique<QzSyncManager>(options);
        store = std::make_unique<MemoryRecordStore>();
        store->open(manager->localDatabasePath());
    }
    // Both callbacks hold a pointer to this installation and reach the manager through it, so the
    // installation must stay where it is in memory while the store lives.
    store->addObserver([this](const ChangeSet &changes) { manager->handleChangeSet(changes); });
    store->setAfterSave([this] { manager->saveStatusToDisk(); });
    manager->attach(*store);
}

// Takes things down in the reverse order of open: the manager is shut down and destroyed while the
// store it is attached to still exists. A second call does nothing.
void Installation::close()
{
    if (manager)
        manager->shutdown();
    manager.reset();
    store.reset();
}

void ModelInstallation::open(bool forceRebuild)
{
    session = ModelSyncSession::open(options(forceRebuild));
}

int ModelInstallation::sync()
{
    const int applied = session->manager->runSync();
    // Lets a test look into the library folder right after the run and find the file of what was
    // saved.
    session->manager->waitForWrites();
    return applied;
}

bool ModelInstallation::save()
{
    const bool ok = session->moc->save();
    session->manager->waitForWrites();
    return ok;
}

QJsonObject ModelInstallation::snapshot() const
{
    QJsonObject out;
    const SyncSchema &schema = SyncSchema::standard();
    for (tavrel::model::BaseSchema *record : moc()->qzFetch(tavrel::model::BaseSchema::staticEntityName())) {
        SyncRecord *synced = session->store->find(record->uid());
        QJsonObject values{{"_type", record->entityName()}};
        for (const char *attribute : {"title", "notes", "deleted_", "archived", "star", "gross", "amount", "date", "dueDate",
                                      "credit", "contact", "tagsJson", "iban", "dateCreated", "folderPath", "did", "mode"}) {
            const auto type = schema.attributeType(record->entityName(), attribute);
            // An attribute the record's kind does not have gets no key, so the snapshot tells it
            // apart from one that is merely empty.
            if (!type)
                continue;
            const QVariant value = synced->value(attribute);
            // Drops differences that do not count: instants within the same second become equal,
            // and JSON texts are compared as objects, whatever their spacing or key order.
            if (*type == AttributeType::timestamp && value.isValid())
                values.insert(attribute, qint64(value.toDateTime().toSecsSinceEpoch()));
            else if (*type == AttributeType::jsonText && value.isValid())
                values.insert(attribute, QJsonDocument::fromJson(value.toString().toUtf8()).object());
            else
                values.insert(attribute, variantToJson(value));
        }
        out.insert(record->uid(), values);
    }
    return out;
}

std::vector<QJsonObject> linesSince(SyncFileStore &files, const QString &clientId, std::int64_t from)
{
    std::vector<QJsonObject> out;
    for (std::int64_t index = from;; ++index) {
        // Ends at the first index without a file. With files 3, 4 and 6, reading from 3 gives the
        // lines of 3 and 4 only.
        const auto file = files.readTransactionFile(clientId, index);
        if (!file)
            break;
        for (const QJsonValue &line : tavrel::storage::parseTransactionFile(file->first, true).lines)
            out.push_back(line.toObject());
    }
    return out;
}

// Bypasses the file store, so the bytes land in the folder unsealed and unchecked, which lets a
// test plant a damaged file. An existing file is replaced. Index 1234 of client c goes to
// transactions/c/2/1/234.dat.
void writeRawTransaction(const QString &libraryRoot, const QString &clientId, qint64 index, const QByteArray &bytes)
{
    const QString path = libraryRoot + QLatin1Char('/') + transactionPath(clientId, index, QStringLiteral(".dat")).join(QLatin1Char('/'));
    // QFile does not create missing folders, and the first file of a client has none yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace synctest
