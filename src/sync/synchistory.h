#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::sync {

class SyncFileStore;

// One change line of an entry as an installation wrote it.
struct SyncHistoryTransaction
{
    QJsonObject change; // the whole line
    QString cid;        // the installation's client id
    std::optional<QString> did;
    std::optional<QString> didTitle;
    std::int64_t idx = 0; // the file's number in that installation's chain
    std::int64_t ts = 0;  // the file header's time
    std::int64_t v = 0;   // the file header's format version
};

// The change history of one entry: its lines from every installation, and
// around them what the record model adds (the entry as it is now, the
// records the lines name, two shared settings). Keys of the JSON are the
// member names; optional members that hold nothing are left out.
struct SyncHistoryInfo
{
    QString id; // "_id"
    std::optional<QJsonObject> current;
    std::optional<QString> defaultCurrency;
    std::optional<bool> isRevisionSafety;
    std::optional<QJsonObject> references;
    std::vector<SyncHistoryTransaction> transactions;

    QJsonObject toJson() const;
};

// What the entry's lines name, for the record model to look up.
struct SyncHistoryNames
{
    QSet<QString> contacts;
    QSet<QString> categories;
    QSet<QString> tags;
};

// The lines of entry `uid` in the transaction files of every installation
// of the library, read through its storage (opened where sealed), clients by
// name and each chain in order, lines in file order; a line without "_v" is
// no change and is left out. `knownIndexes` gives for a client how many
// files the status knows of, so a file missing in the middle of a chain is
// reported and passed over, not taken for its end. A file that cannot be
// read or is damaged is logged and left out; so is one with a line that is
// no JSON object. `did` comes from `clientToDeviceId`, else the file header.
//
// Any thread. Every file is read once per call; one that does not hold the
// uid's text is not parsed.
std::vector<SyncHistoryTransaction> loadEntryLines(SyncFileStore &files, const QString &uid,
                                                   const QMap<QString, QString> &clientToDeviceId,
                                                   const QMap<QString, std::int64_t> &knownIndexes,
                                                   SyncHistoryNames *names = nullptr);

} // namespace tavrel::sync
