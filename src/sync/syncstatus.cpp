/*
 * Turns one library's sync status into JSON and back, and reads and writes the file that holds it.
 * Writing goes from SyncStatus through toJson and encodeSyncStatus to writeSyncStatusData; reading
 * parses the file and hands the object to SyncStatus::fromJson. Reading is all or nothing: a
 * missing required key or a value of the wrong type refuses the whole status, and no partly filled
 * one is returned. Optional keys are left out when unset, so absence survives a round trip.
 */
#include "sync/syncstatus.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "sync/synccontract.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

#include <cmath>

namespace tavrel::sync {

namespace {

// Accepts a JSON number without a fractional part: 3.0 gives 3, while 2.5, "3" and null give
// nothing. The result comes from toInteger rather than the double, because a double cannot hold
// every integer above 2^53.
std::optional<std::int64_t> asInteger(const QJsonValue &value)
{
    if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()))
        return std::nullopt;
    return value.toInteger();
}

// An empty result has two meanings, told apart by `ok`: an absent key leaves it alone, a malformed
// one sets it to false. It is never set to true here, so the caller can pass one flag through
// several calls and test it once.
std::optional<QMap<QString, QString>> textMap(const QJsonValue &value, bool &ok)
{
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        ok = false;
        return std::nullopt;
    }
    QMap<QString, QString> out;
    // Held in a local so that begin and end belong to the same object; calling toObject() twice
    // would compare iterators of two temporaries.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            ok = false;
            return std::nullopt;
        }
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// An object of objects of integer arrays: the form older versions wrote
// their entry history in.
bool isEntryHistory(const QJsonValue &value)
{
    // {"a": {"b": [1, 2]}} passes and so does an empty object; {"a": {"b": [1, 2.5]}} fails at the
    // inner integer check.
    if (!value.isObject())
        return false;
    const QJsonObject entries = value.toObject();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (!entry.value().isObject())
            return false;
        const QJsonObject clients = entry.value().toObject();
        for (auto client = clients.begin(); client != clients.end(); ++client) {
            if (!client.value().isArray())
                return false;
            for (const QJsonValue index : client.value().toArray())
                if (!asInteger(index))
                    return false;
        }
    }
    return true;
}

QJsonObject textMapJson(const QMap<QString, QString> &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

QJsonObject PendingChangeData::toJson() const
{
    // The qint64 casts choose QJsonValue's 64-bit constructor; where std::int64_t is a plain long,
    // the bare value would be ambiguous between the numeric overloads.
    QJsonObject out{{contract::status::uid, uid},
                    {contract::status::change, change},
                    {contract::status::vtRemote, qint64(vtRemote)},
                    {contract::status::transactionTimestamp, qint64(transactionTimestamp)},
                    {contract::status::remoteClientId, remoteClientId}};
    if (transactionIndex)
        out.insert(contract::status::transactionIndex, qint64(*transactionIndex));
    return out;
}

std::optional<PendingChangeData> PendingChangeData::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PendingChangeData data;
    const auto vt = asInteger(o.value(contract::status::vtRemote));
    const auto ts = asInteger(o.value(contract::status::transactionTimestamp));
    // Checked before the optionals are dereferenced and the texts taken, since toString() and
    // toObject() would quietly turn a wrong type into an empty value.
    if (!o.value(contract::status::uid).isString() || !o.value(contract::status::change).isObject() || !vt || !ts
        || !o.value(contract::status::remoteClientId).isString())
        return std::nullopt;
    data.uid = o.value(contract::status::uid).toString();
    data.change = o.value(contract::status::change).toObject();
    data.vtRemote = *vt;
    data.transactionTimestamp = *ts;
    data.remoteClientId = o.value(contract::status::remoteClientId).toString();
    const QJsonValue index = o.value(contract::status::transactionIndex);
    // The index may be absent, but if the key is there it must hold an integer; an explicit null
    // refuses the change.
    if (!index.isUndefined()) {
        const auto i = asInteger(index);
        if (!i)
            return std::nullopt;
        data.transactionIndex = *i;
    }
    return data;
}

SyncStatus SyncStatus::makeNew(const QUrl &libraryUrl, std::int64_t apiVersion)
{
    SyncStatus status;
    status.apiVersion = apiVersion;
    // Set to an empty map rather than left unset, so toJson writes the key with {} instead of
    // omitting it.
    status.clientToDeviceId = QMap<QString, QString>{};
    status.databaseVersion = kDatabaseVersion;
    status.lastSync = QDateTime::currentSecsSinceEpoch();
    status.libraryUrl = libraryUrl.toString(QUrl::FullyEncoded);
    // Each call draws a new id, so a status made again for the same library is a different client.
    status.localClientId = tavrel::foundation::qzNewId();
    return status;
}

QJsonObject SyncStatus::toJson() const
{
    QJsonObject out;
    out.insert(contract::status::apiVersion, qint64(apiVersion));
    if (clientToDeviceId)
        out.insert(contract::status::clientToDeviceId, textMapJson(*clientToDeviceId));
    out.insert(contract::status::databaseVersion, qint64(databaseVersion));
    if (initialSyncComplete)
        out.insert(contract::status::initialSyncComplete, *initialSyncComplete);
    out.insert(contract::status::lastSync, qint64(lastSync));
    out.insert(contract::status::libraryUrl, libraryUrl);
    out.insert(contract::status::localAssetIndex, qint64(localAssetIndex));
    out.insert(contract::status::localClientId, localClientId);
    out.insert(contract::status::localIndex, qint64(localIndex));
    if (localPreviousHash)
        out.insert(contract::status::localPreviousHash, *localPreviousHash);
    // Written even when empty, as are the remote indices below: fromJson refuses a status in which
    // either object is missing.
    QJsonObject pending;
    for (auto it = pendingChanges.begin(); it != pendingChanges.end(); ++it) {
        QJsonArray list;
        for (const auto &change : it.value())
            list.append(change.toJson());
        pending.insert(it.key(), list);
    }
    out.insert(contract::status::pendingChanges, pending);
    if (!purgedUids.isEmpty()) {
        // A set has no dependable order; sorting gives the same text for the same uids.
        QStringList uids(purgedUids.begin(), purgedUids.end());
        uids.sort();
        out.insert(contract::status::purgedUids, QJsonArray::fromStringList(uids));
    }
    if (!ownPurges.isEmpty()) {
        QJsonObject purges;
        for (auto it = ownPurges.begin(); it != ownPurges.end(); ++it)
            purges.insert(it.key(), QJsonObject{{contract::typeKey, it->kind}, {contract::versionKey, qint64(it->version)}});
        out.insert(contract::status::ownPurges, purges);
    }
    if (remoteClientHash)
        out.insert(contract::status::remoteClientHash, textMapJson(*remoteClientHash));
    QJsonObject indices;
    for (auto it = remoteClientIndex.begin(); it != remoteClientIndex.end(); ++it)
        indices.insert(it.key(), qint64(it.value()));
    out.insert(contract::status::remoteClientIndex, indices);
    return out;
}

std::optional<SyncStatus> SyncStatus::fromJson(const QJsonObject &o)
{
    SyncStatus s;
    bool ok = true;
    const auto api = asInteger(o.value(contract::status::apiVersion));
    const auto db = asInteger(o.value(contract::status::databaseVersion));
    const auto last = asInteger(o.value(contract::status::lastSync));
    const auto assetIndex = asInteger(o.value(contract::status::localAssetIndex));
    const auto localIndex = asInteger(o.value(contract::status::localIndex));
    // value() yields an undefined value for an absent key, which fails these type tests too, so
    // one condition covers both missing and mistyped keys.
    if (!api || !db || !last || !assetIndex || !localIndex || !o.value(contract::status::libraryUrl).isString()
        || !o.value(contract::status::localClientId).isString() || !o.value(contract::status::pendingChanges).isObject()
        || !o.value(contract::status::remoteClientIndex).isObject())
        return std::nullopt;
    s.apiVersion = *api;
    s.databaseVersion = *db;
    s.lastSync = *last;
    s.localAssetIndex = *assetIndex;
    s.localIndex = *localIndex;
    s.libraryUrl = o.value(contract::status::libraryUrl).toString();
    s.localClientId = o.value(contract::status::localClientId).toString();
    s.clientToDeviceId = textMap(o.value(contract::status::clientToDeviceId), ok);
    s.remoteClientHash = textMap(o.value(contract::status::remoteClientHash), ok);
    if (!ok)
        return std::nullopt;
    const QJsonValue initial = o.value(contract::status::initialSyncComplete);
    // Three states are kept apart: absent stays unset, and true and false are stored as read.
    if (!initial.isUndefined()) {
        if (!initial.isBool())
            return std::nullopt;
        s.initialSyncComplete = initial.toBool();
    }
    const QJsonValue previous = o.value(contract::status::localPreviousHash);
    if (!previous.isUndefined()) {
        if (!previous.isString())
            return std::nullopt;
        s.localPreviousHash = previous.toString();
    }
    // Read by nothing, so not kept; a file whose history is malformed was
    // refused before and still is.
    const QJsonValue history = o.value(contract::status::entryTransactionHistory);
    if (!history.isUndefined() && !isEntryHistory(history))
        return std::nullopt;
    const QJsonObject pending = o.value(contract::status::pendingChanges).toObject();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        std::vector<PendingChangeData> list;
        // One bad change refuses the whole status, not just its client's list. An empty array is
        // kept as a client with no changes.
        for (const QJsonValue v : it.value().toArray()) {
            auto change = PendingChangeData::fromJson(v);
            if (!change)
                return std::nullopt;
            list.push_back(std::move(*change));
        }
        s.pendingChanges.insert(it.key(), std::move(list));
    }
    const QJsonValue purged = o.value(contract::status::purgedUids);
    if (!purged.isUndefined()) {
        if (!purged.isArray())
            return std::nullopt;
        for (const QJsonValue v : purged.toArray()) {
            if (!v.isString())
                return std::nullopt;
            s.purgedUids.insert(v.toString());
        }
    }
    const QJsonValue ownPurges = o.value(contract::status::ownPurges);
    if (!ownPurges.isUndefined()) {
        if (!ownPurges.isObject())
            return std::nullopt;
        const QJsonObject purges = ownPurges.toObject();
        for (auto it = purges.begin(); it != purges.end(); ++it) {
            // An entry that is no object becomes an empty one here and is then refused below for
            // lacking its kind and version.
            const QJsonObject purge = it.value().toObject();
            const auto version = asInteger(purge.value(contract::versionKey));
            if (!purge.value(contract::typeKey).isString() || !version)
                return std::nullopt;
            s.ownPurges.insert(it.key(), OwnPurge{purge.value(contract::typeKey).toString(), *version});
        }
    }
    const QJsonObject indices = o.value(contract::status::remoteClientIndex).toObject();
    for (auto it = indices.begin(); it != indices.end(); ++it) {
        const auto i = asInteger(it.value());
        if (!i)
            return std::nullopt;
        s.remoteClientIndex.insert(it.key(), *i);
    }
    return s;
}

QByteArray encodeSyncStatus(const SyncStatus &status)
{
    // The time is stamped on a copy, so the caller's status keeps its old lastSync. Encoding the
    // same status a second later therefore gives different bytes.
    SyncStatus copy = status;
    copy.lastSync = QDateTime::currentSecsSinceEpoch();
    // QJsonObject keeps its keys sorted and Qt never escapes "/".
    return QJsonDocument(copy.toJson()).toJson(QJsonDocument::Indented);
}

bool writeSyncStatusData(const QString &path, const QByteArray &data)
{
    const QString folder = QFileInfo(path).absolutePath();
    // QSaveFile writes to a temporary file and replaces the target only in commit(). Any earlier
    // failure, a short write included, returns without committing and leaves the previous status
    // file as it was. The folder has to exist before open(), hence mkpath first.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size()
        || !file.commit()) {
        QZ_LOG_WARNING(QStringLiteral("Error writing file ") + path + QStringLiteral("\nError: ") + file.errorString());
        return false;
    }
    return true;
}

bool writeSyncStatus(const QString &path, const SyncStatus &status)
{
    const QByteArray data = encodeSyncStatus(status);
    if (data.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Failed to encode SyncStatus, writing fallback data"));
        return false;
    }
    return writeSyncStatusData(path, data);
}

// A file that is absent, unreadable, not valid JSON or refused by fromJson gives the same empty
// result; only the logged error tells them apart.
std::optional<SyncStatus> readSyncStatus(const QString &path, QJsonObject *stored)
{
    QFile file(path);
    QString error;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
            if (auto status = SyncStatus::fromJson(doc.object())) {
                // Filled only on success and otherwise left untouched. It gets the object as
                // parsed, including keys SyncStatus does not keep, such as the entry history.
                if (stored)
                    *stored = doc.object();
                return status;
            }
            error = QStringLiteral("keyNotFound or typeMismatch");
        } else {
            error = parseError.errorString();
        }
    } else {
        error = file.errorString();
    }
    QZ_LOG_INFO(QStringLiteral("status.json not created yet at ") + path + QStringLiteral(" Error: ") + error);
    return std::nullopt;
}

} // namespace tavrel::sync
