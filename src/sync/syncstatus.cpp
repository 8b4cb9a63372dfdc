#include "sync/syncstatus.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "sync/changeline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrel::sync {

namespace {

std::optional<std::int64_t> asInteger(const QJsonValue &value)
{
    if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()))
        return std::nullopt;
    return value.toInteger();
}

std::optional<QMap<QString, QString>> textMap(const QJsonValue &value, bool &ok)
{
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        ok = false;
        return std::nullopt;
    }
    QMap<QString, QString> out;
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

// A string as Qt's JSON writer escapes it. Ids are plain ASCII and are
// copied; anything else goes through Qt's writer, whose bytes the file has
// always held.
void appendQtJsonString(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() + 2);
    char *to = out.data() + start;
    *to++ = '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
            out.truncate(start);
            const QByteArray written = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            // ["…"]: the string without the brackets.
            out.append(written.constData() + 1, written.size() - 2);
            return;
        }
        *to++ = char(u);
    }
    *to = '"';
}

void appendIndent(QByteArray &out, int depth)
{
    out.append(qsizetype(4) * depth, ' ');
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
    QJsonObject out{{QStringLiteral("uid"), uid},
                    {QStringLiteral("change"), change},
                    {QStringLiteral("vtRemote"), qint64(vtRemote)},
                    {QStringLiteral("transactionTimestamp"), qint64(transactionTimestamp)},
                    {QStringLiteral("remoteClientId"), remoteClientId}};
    if (transactionIndex)
        out.insert(QStringLiteral("transactionIndex"), qint64(*transactionIndex));
    return out;
}

std::optional<PendingChangeData> PendingChangeData::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PendingChangeData data;
    const auto vt = asInteger(o.value(QLatin1String("vtRemote")));
    const auto ts = asInteger(o.value(QLatin1String("transactionTimestamp")));
    if (!o.value(QLatin1String("uid")).isString() || !o.value(QLatin1String("change")).isObject() || !vt || !ts
        || !o.value(QLatin1String("remoteClientId")).isString())
        return std::nullopt;
    data.uid = o.value(QLatin1String("uid")).toString();
    data.change = o.value(QLatin1String("change")).toObject();
    data.vtRemote = *vt;
    data.transactionTimestamp = *ts;
    data.remoteClientId = o.value(QLatin1String("remoteClientId")).toString();
    const QJsonValue index = o.value(QLatin1String("transactionIndex"));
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
    status.clientToDeviceId = QMap<QString, QString>{};
    status.databaseVersion = kDatabaseVersion;
    status.lastSync = QDateTime::currentSecsSinceEpoch();
    status.libraryUrl = libraryUrl.toString(QUrl::FullyEncoded);
    status.localClientId = tavrel::foundation::qzNewId();
    return status;
}

void SyncStatus::addEntryTransactionHistory(const QString &id, const QString &clientId, std::int64_t index)
{
    if (!entryTransactionHistory)
        entryTransactionHistory.emplace();
    entryTransactionHistory->add(id, clientId, index);
}

void EntryTransactionHistory::add(const QString &id, const QString &clientId, std::int64_t index)
{
    Entry &entry = m_entries[id];
    std::vector<Client> &clients = entry.clients;
    auto client = std::find_if(clients.begin(), clients.end(), [&](const Client &c) { return c.id == clientId; });
    if (client == clients.end()) {
        clients.push_back(Client{clientId, {index}});
    } else {
        // Lines of one file come one after another: the last index is the usual match.
        if ((!client->indices.isEmpty() && client->indices.constLast() == index) || client->indices.contains(index))
            return;
        client->indices.append(index);
    }
    encode(id, entry);
}

QMap<QString, QList<std::int64_t>> EntryTransactionHistory::value(const QString &id) const
{
    QMap<QString, QList<std::int64_t>> out;
    const auto entry = m_entries.constFind(id);
    if (entry == m_entries.constEnd())
        return out;
    for (const Client &client : entry->clients)
        out.insert(client.id, client.indices);
    return out;
}

QJsonObject EntryTransactionHistory::toJson() const
{
    // Keys in order, so every insertion appends to the object.
    QJsonObject out;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        QJsonObject byClient;
        for (const Client &client : entry->clients) {
            QJsonArray indices;
            for (const auto i : client.indices)
                indices.append(qint64(i));
            byClient.insert(client.id, indices);
        }
        out.insert(entry.key(), byClient);
    }
    return out;
}

void EntryTransactionHistory::encode(const QString &id, Entry &entry)
{
    // Qt's indented form: members and elements one a line, four blanks a
    // level, "key": value, and the closing bracket on a line of its own even
    // when nothing is inside. The entry sits two levels deep.
    std::vector<const Client *> clients;
    clients.reserve(entry.clients.size());
    for (const Client &client : entry.clients)
        clients.push_back(&client);
    std::sort(clients.begin(), clients.end(), [](const Client *a, const Client *b) { return a->id < b->id; });
    QByteArray &out = entry.text;
    out.clear();
    appendIndent(out, 2);
    appendQtJsonString(out, id);
    out += ": {\n";
    for (size_t c = 0; c < clients.size(); ++c) {
        appendIndent(out, 3);
        appendQtJsonString(out, clients[c]->id);
        out += ": [\n";
        const QList<std::int64_t> &indices = clients[c]->indices;
        for (qsizetype i = 0; i < indices.size(); ++i) {
            appendIndent(out, 4);
            appendInteger(out, indices[i]);
            out += i + 1 < indices.size() ? ",\n" : "\n";
        }
        appendIndent(out, 3);
        out += c + 1 < clients.size() ? "],\n" : "]\n";
    }
    appendIndent(out, 2);
    out += '}';
    out.squeeze();
}

void EntryTransactionHistory::appendIndentedJson(QByteArray &out) const
{
    qsizetype size = 8;
    for (const Entry &entry : m_entries)
        size += entry.text.size() + 2;
    out.reserve(out.size() + size);
    out += "{\n";
    bool first = true;
    for (const Entry &entry : m_entries) {
        if (!first)
            out += ",\n";
        first = false;
        out += entry.text;
    }
    out += first ? "    }" : "\n    }";
}

std::optional<EntryTransactionHistory> EntryTransactionHistory::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    EntryTransactionHistory history;
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject clients = it.value().toObject();
        Entry &target = history.m_entries[it.key()];
        for (auto c = clients.begin(); c != clients.end(); ++c) {
            if (!c.value().isArray())
                return std::nullopt;
            QList<std::int64_t> indices;
            for (const QJsonValue v : c.value().toArray()) {
                const auto i = asInteger(v);
                if (!i)
                    return std::nullopt;
                indices.append(*i);
            }
            target.clients.push_back(Client{c.key(), std::move(indices)});
        }
        encode(it.key(), target);
    }
    return history;
}

QJsonObject SyncStatus::toJson() const
{
    QJsonObject out;
    out.insert(QStringLiteral("apiVersion"), qint64(apiVersion));
    if (clientToDeviceId)
        out.insert(QStringLiteral("clientToDeviceId"), textMapJson(*clientToDeviceId));
    out.insert(QStringLiteral("databaseVersion"), qint64(databaseVersion));
    if (entryTransactionHistory)
        out.insert(QStringLiteral("entryTransactionHistory"), entryTransactionHistory->toJson());
    if (initialSyncComplete)
        out.insert(QStringLiteral("initialSyncComplete"), *initialSyncComplete);
    out.insert(QStringLiteral("lastSync"), qint64(lastSync));
    out.insert(QStringLiteral("libraryUrl"), libraryUrl);
    out.insert(QStringLiteral("localAssetIndex"), qint64(localAssetIndex));
    out.insert(QStringLiteral("localClientId"), localClientId);
    out.insert(QStringLiteral("localIndex"), qint64(localIndex));
    if (localPreviousHash)
        out.insert(QStringLiteral("localPreviousHash"), *localPreviousHash);
    QJsonObject pending;
    for (auto it = pendingChanges.begin(); it != pendingChanges.end(); ++it) {
        QJsonArray list;
        for (const auto &change : it.value())
            list.append(change.toJson());
        pending.insert(it.key(), list);
    }
    out.insert(QStringLiteral("pendingChanges"), pending);
    if (!purgedUids.isEmpty()) {
        QStringList uids(purgedUids.begin(), purgedUids.end());
        uids.sort();
        out.insert(QStringLiteral("purgedUids"), QJsonArray::fromStringList(uids));
    }
    if (remoteClientHash)
        out.insert(QStringLiteral("remoteClientHash"), textMapJson(*remoteClientHash));
    QJsonObject indices;
    for (auto it = remoteClientIndex.begin(); it != remoteClientIndex.end(); ++it)
        indices.insert(it.key(), qint64(it.value()));
    out.insert(QStringLiteral("remoteClientIndex"), indices);
    return out;
}

std::optional<SyncStatus> SyncStatus::fromJson(const QJsonObject &o)
{
    SyncStatus s;
    bool ok = true;
    const auto api = asInteger(o.value(QLatin1String("apiVersion")));
    const auto db = asInteger(o.value(QLatin1String("databaseVersion")));
    const auto last = asInteger(o.value(QLatin1String("lastSync")));
    const auto assetIndex = asInteger(o.value(QLatin1String("localAssetIndex")));
    const auto localIndex = asInteger(o.value(QLatin1String("localIndex")));
    if (!api || !db || !last || !assetIndex || !localIndex || !o.value(QLatin1String("libraryUrl")).isString()
        || !o.value(QLatin1String("localClientId")).isString() || !o.value(QLatin1String("pendingChanges")).isObject()
        || !o.value(QLatin1String("remoteClientIndex")).isObject())
        return std::nullopt;
    s.apiVersion = *api;
    s.databaseVersion = *db;
    s.lastSync = *last;
    s.localAssetIndex = *assetIndex;
    s.localIndex = *localIndex;
    s.libraryUrl = o.value(QLatin1String("libraryUrl")).toString();
    s.localClientId = o.value(QLatin1String("localClientId")).toString();
    s.clientToDeviceId = textMap(o.value(QLatin1String("clientToDeviceId")), ok);
    s.remoteClientHash = textMap(o.value(QLatin1String("remoteClientHash")), ok);
    if (!ok)
        return std::nullopt;
    const QJsonValue initial = o.value(QLatin1String("initialSyncComplete"));
    if (!initial.isUndefined()) {
        if (!initial.isBool())
            return std::nullopt;
        s.initialSyncComplete = initial.toBool();
    }
    const QJsonValue previous = o.value(QLatin1String("localPreviousHash"));
    if (!previous.isUndefined()) {
        if (!previous.isString())
            return std::nullopt;
        s.localPreviousHash = previous.toString();
    }
    const QJsonValue history = o.value(QLatin1String("entryTransactionHistory"));
    if (!history.isUndefined()) {
        s.entryTransactionHistory = EntryTransactionHistory::fromJson(history);
        if (!s.entryTransactionHistory)
            return std::nullopt;
    }
    const QJsonObject pending = o.value(QLatin1String("pendingChanges")).toObject();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        std::vector<PendingChangeData> list;
        for (const QJsonValue v : it.value().toArray()) {
            auto change = PendingChangeData::fromJson(v);
            if (!change)
                return std::nullopt;
            list.push_back(std::move(*change));
        }
        s.pendingChanges.insert(it.key(), std::move(list));
    }
    const QJsonValue purged = o.value(QLatin1String("purgedUids"));
    if (!purged.isUndefined()) {
        if (!purged.isArray())
            return std::nullopt;
        for (const QJsonValue v : purged.toArray()) {
            if (!v.isString())
                return std::nullopt;
            s.purgedUids.insert(v.toString());
        }
    }
    const QJsonObject indices = o.value(QLatin1String("remoteClientIndex")).toObject();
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
    SyncStatus copy = status;
    copy.lastSync = QDateTime::currentSecsSinceEpoch();
    // QJsonObject keeps its keys sorted and Qt never escapes "/".
    if (!copy.entryTransactionHistory)
        return QJsonDocument(copy.toJson()).toJson(QJsonDocument::Indented);
    // The entry history is written on its own, in the place a stand-in takes:
    // the first member of that key indented one level, since nested keys sit
    // deeper and strings hold no line breaks.
    const EntryTransactionHistory history = *copy.entryTransactionHistory;
    copy.entryTransactionHistory.reset();
    QJsonObject object = copy.toJson();
    object.insert(QStringLiteral("entryTransactionHistory"), 0);
    const QByteArray rest = QJsonDocument(object).toJson(QJsonDocument::Indented);
    static const QByteArray standIn = QByteArrayLiteral("\n    \"entryTransactionHistory\": 0");
    const qsizetype at = rest.indexOf(standIn);
    if (at < 0) {
        copy.entryTransactionHistory = history;
        return QJsonDocument(copy.toJson()).toJson(QJsonDocument::Indented);
    }
    const qsizetype valueAt = at + standIn.size() - 1;
    QByteArray out;
    out.reserve(rest.size());
    out.append(rest.constData(), valueAt);
    history.appendIndentedJson(out);
    out.append(rest.constData() + valueAt + 1, rest.size() - valueAt - 1);
    return out;
}

bool writeSyncStatusData(const QString &path, const QByteArray &data)
{
    const QString folder = QFileInfo(path).absolutePath();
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

std::optional<SyncStatus> readSyncStatus(const QString &path)
{
    QFile file(path);
    QString error;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
            if (auto status = SyncStatus::fromJson(doc.object()))
                return status;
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
