#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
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

// Which transaction files (client → indices, in the order first met) changed
// each entry. Hashed: a rebuild adds to it once for every line it applies;
// only writing the status needs the entries in order, and sorts them then.
class EntryTransactionHistory
{
public:
    // Appends index under entry and client once.
    void add(const QString &id, const QString &clientId, std::int64_t index);
    // The entry's clients and their indices (empty for an unknown entry).
    QMap<QString, QList<std::int64_t>> value(const QString &id) const;
    qsizetype size() const { return m_entries.size(); }
    // Room for about this many entries (a rebuild knows its count early).
    void reserve(qsizetype entries)
    {
        if (entries > m_entries.capacity())
            m_entries.reserve(entries);
    }

    QJsonObject toJson() const;
    // The bytes Qt's indented writer gives for toJson() as a member value at
    // `depth`, written straight from the entries: a status holds one entry
    // for every record ever synced, and going through a JSON object cost
    // more than everything else a status write does.
    void appendIndentedJson(QByteArray &out, int depth) const;
    // nullopt for anything but an object of objects of integer arrays.
    static std::optional<EntryTransactionHistory> fromJson(const QJsonValue &value);

private:
    struct Client
    {
        QString id;
        QList<std::int64_t> indices;
    };
    // An entry is changed by one client or a few: a short list beats a map.
    QHash<QString, std::vector<Client>> m_entries;
};

// This device's sync state of one library. Keys in the file are the field
// names; decoding has no defaults: a missing required key rejects the file.
struct SyncStatus
{
    std::int64_t apiVersion = 5;
    std::optional<QMap<QString, QString>> clientToDeviceId;
    std::int64_t databaseVersion = kDatabaseVersion;
    std::optional<EntryTransactionHistory> entryTransactionHistory;
    std::optional<bool> initialSyncComplete;
    std::int64_t lastSync = 0;
    QString libraryUrl;
    std::int64_t localAssetIndex = 0;
    QString localClientId;
    std::int64_t localIndex = 0;
    std::optional<QString> localPreviousHash;
    QMap<QString, std::vector<PendingChangeData>> pendingChanges;
    std::optional<QMap<QString, QString>> remoteClientHash;
    QMap<QString, std::int64_t> remoteClientIndex;

    static SyncStatus makeNew(const QUrl &libraryUrl, std::int64_t apiVersion);

    // Appends index under entry and client once.
    void addEntryTransactionHistory(const QString &id, const QString &clientId, std::int64_t index);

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
std::optional<SyncStatus> readSyncStatus(const QString &path);

} // namespace tavrel::sync
