#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::sync {

inline constexpr int kDatabaseVersion = 18;

// A remote change waiting until the record it updates is known here.
struct PendingChangeData
{
    QString uid;
    QJsonObject change;
    std::int64_t vtRemote = 0;
    std::int64_t transactionTimestamp = 0;
    QString remoteClientId;
    std::optional<std::int64_t> transactionIndex;

    QJsonObject toJson() const;
    static std::optional<PendingChangeData> fromJson(const QJsonValue &value);
};

// This device's sync state of one library. Keys in the file are the field
// names; decoding has no defaults: a missing required key rejects the file.
//
// It holds what the engine reads back and nothing that grows with the
// records of the library: the file is written after every run. Older
// versions kept "entryTransactionHistory" (entry → client → indices of the
// transaction files that changed it), which nothing read and which grew with
// every record ever synced; such a file still reads (a malformed one is
// refused as before), and the key is gone from the next write. An entry's
// changes are in its record's own sync history and in the transaction files.
struct SyncStatus
{
    std::int64_t apiVersion = 5;
    std::optional<QMap<QString, QString>> clientToDeviceId;
    std::int64_t databaseVersion = kDatabaseVersion;
    std::optional<bool> initialSyncComplete;
    std::int64_t lastSync = 0;
    QString libraryUrl;
    std::int64_t localAssetIndex = 0;
    QString localClientId;
    std::int64_t localIndex = 0;
    std::optional<QString> localPreviousHash;
    QMap<QString, std::vector<PendingChangeData>> pendingChanges;
    // Records removed for good, here or by another installation: a later
    // line for one of them is dropped instead of making it again.
    QSet<QString> purgedUids;
    // The records this installation removed for good, by uid: the kind and
    // version its removal line carried. The record is gone from the store,
    // so only this says what to state again when the file that carried the
    // line is damaged.
    struct OwnPurge
    {
        QString kind;
        std::int64_t version = 0;
    };
    QMap<QString, OwnPurge> ownPurges;
    std::optional<QMap<QString, QString>> remoteClientHash;
    QMap<QString, std::int64_t> remoteClientIndex;

    static SyncStatus makeNew(const QUrl &libraryUrl, std::int64_t apiVersion);

    QJsonObject toJson() const;
    static std::optional<SyncStatus> fromJson(const QJsonObject &object);
};

// Pretty-printed, keys sorted at every level, "/" unescaped; lastSync of the
// written copy is the time of encoding.
QByteArray encodeSyncStatus(const SyncStatus &status);
// Creates the parent folder and replaces the file as a whole; false (logged)
// when that fails, leaving the old file.
bool writeSyncStatus(const QString &path, const SyncStatus &status);
bool writeSyncStatusData(const QString &path, const QByteArray &data);
// nullopt for a missing, unreadable or undecodable file (logged at info).
// `stored`, when given, receives the file's object as it stands.
std::optional<SyncStatus> readSyncStatus(const QString &path, QJsonObject *stored = nullptr);

} // namespace tavrel::sync
