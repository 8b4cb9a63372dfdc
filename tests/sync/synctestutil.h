#pragma once

#include "support/memoryrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <ostream>
#include <random>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace synctest {

// A library folder with an info file; returns its root.
QString makeLibrary(const QString &root, const QString &workspaceId = QStringLiteral("ws1"), int apiVersion = 5);

// Seals with a fresh random nonce, like the library's boxes: the same plain
// bytes are stored differently every time.
class NonceSealingStore : public tavrel::sync::FolderFileStore
{
public:
    using FolderFileStore::FolderFileStore;
    QByteArray seal(const QByteArray &plain) override;
    QByteArray open(const QByteArray &stored) override;
};

// One installation of a library: its own store file, status and manager.
struct Installation
{
    QString libraryRoot;
    QString dataFolder;
    QString deviceId;
    std::unique_ptr<tavrel::sync::SyncFileStore> files;
    std::unique_ptr<tavrel::sync::MemoryRecordStore> store;
    std::unique_ptr<tavrel::sync::QzSyncManager> manager;

    Installation(QString libraryRoot, QString dataFolder, QString deviceId,
                 std::unique_ptr<tavrel::sync::SyncFileStore> files = {});
    // Opens like the library document: manager set-up, store, attach.
    void open(bool forceRebuild = false);
    void close();
    int sync() { return manager->runSync(); }
    bool save() { return store->save(tavrel::sync::ChangeOrigin::local); }
    QString clientId() const { return manager->config().localClientId; }
};

// Writes raw bytes as a file of the given client.
void writeRawTransaction(const QString &libraryRoot, const QString &clientId, qint64 index, const QByteArray &bytes);

} // namespace synctest
