#pragma once

#include "support/librarystorage.h"
#include "support/memoryrecordstore.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <ostream>
#include <random>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace synctest {


// Seals with a fresh random nonce, like the library's boxes: the same plain
// bytes are stored differently every time.
class NonceSealingStore : public tavrel::sync::FolderFileStore
{
public:
    using FolderFileStore::FolderFileStore;
    QByteArray seal(const QByteArray &plain) override;
    QByteArray open(const QByteArray &stored) override;
};

// Where an installation keeps its things: the library folder it shares with
// the others, how it reaches that folder (a plain folder when not given), and
// its own data folder (store and status).
struct InstallationPlace
{
    QString libraryRoot;
    QString dataFolder;
    QString deviceId;
    std::unique_ptr<tavrel::sync::SyncFileStore> files;

    InstallationPlace(QString libraryRoot, QString dataFolder, QString deviceId,
                      std::unique_ptr<tavrel::sync::SyncFileStore> files = {});
    tavrel::sync::QzSyncManager::Options options(bool forceRebuild) const;
};

// One installation of a library: its own store file, status and manager.
struct Installation : InstallationPlace
{
    std::unique_ptr<tavrel::sync::MemoryRecordStore> store;
    std::unique_ptr<tavrel::sync::QzSyncManager> manager;

    using InstallationPlace::InstallationPlace;
    // Opens like the library document: manager set-up, store, attach.
    void open(bool forceRebuild = false);
    void close();
    int sync() { return manager->runSync(); }
    // Saves and waits until the file it made is stored.
    bool save()
    {
        const bool ok = store->save(tavrel::sync::ChangeOrigin::local);
        manager->waitForWrites();
        return ok;
    }
    QString clientId() const { return manager->config().localClientId; }
};

// One installation over the model's record store (SQLite), set up as the
// library document does.
struct ModelInstallation : InstallationPlace
{
    std::unique_ptr<tavrel::sync::ModelSyncSession> session;

    using InstallationPlace::InstallationPlace;
    void open(bool forceRebuild = false);
    void close() { session.reset(); }
    tavrel::model::ManagedObjectContext *moc() const { return session->moc.get(); }
    // One run, with the file of what it saved stored.
    int sync();
    // Saves on the main thread, as the user does, and waits until the file
    // it made is stored.
    bool save();
    QString clientId() const { return session->manager->config().localClientId; }
    tavrel::sync::SyncStatus status() const { return session->manager->state().status.copy(); }
    std::int64_t localIndex() const { return status().localIndex; }

    // Every record by the engine's view of it, instants in whole seconds
    // (that is how they travel), bookkeeping left out.
    QJsonObject snapshot() const;
};

// The change lines of a client's files from index `from` on, in order.
std::vector<QJsonObject> linesSince(tavrel::sync::SyncFileStore &files, const QString &clientId, std::int64_t from);

// Writes raw bytes as a file of the given client.
void writeRawTransaction(const QString &libraryRoot, const QString &clientId, qint64 index, const QByteArray &bytes);

} // namespace synctest
