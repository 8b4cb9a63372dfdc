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

// Which transaction files (client → indices, in the order first met) changed
// each entry. A status holds an entry for every record ever synced and is
// written after every run, which changes a few: so the entries are kept in
// the file's order, each with its text as the file holds it, made again only
// when the entry changes, and a write just joins them.
class EntryTransactionHistory
{
public:
    // Appends index under entry and client once.
    void add(const QString &id, const QString &clientId, std::int64_t index);
    // The entry's clients and their indices (empty for an unknown entry).
    QMap<QString, QList<std::int64_t>> value(const QString &id) const;
    qsizetype size() const { return m_entries.size(); }

    QJsonObject toJson() const;
    // The bytes Qt's indented writer gives for toJson() as a member of the
    // status object (one level deep).
    void appendIndentedJson(QByteArray &out) const;
    // nullopt for anything but an object of objects of integer arrays.
    static std::optional<EntryTransactionHistory> fromJson(const QJsonValue &value);

private:
    struct Client
    {
        QString id;
        QList<std::int64_t> indices;
    };
    struct Entry
    {
        // An entry is changed by one client or a few: a short list beats a map.
        std::vector<Client> clients;
        // "id": {…} as the status file holds it, indented.
        QByteArray text;
    };
    static void encode(const QString &id, Entry &entry);
    // Ordered as a JSON object orders its keys; copies share it until written.
    QMap<QString, Entry> m_entries;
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
    // Records removed for good, here or by another installation: a later
    // line for one of them is dropped instead of making it again.
    QSet<QString> purgedUids;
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
