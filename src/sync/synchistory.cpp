/*
 * Gathers the change lines of one entry from the installations' transaction files and turns them,
 * with what the record model adds, into JSON. loadEntryLines() walks client by client and index by
 * index and narrows in steps: a text search of the opened bytes, then parsing, then a comparison
 * of each line's id. A file that fails on the way is skipped whole while the walk goes on, so the
 * result can have gaps. Its order is by client, not by time.
 */
#include "sync/synchistory.h"

#include "foundation/log.h"
#include "sync/syncfilestore.h"
#include "sync/syncschema.h"
#include "sync/synctransaction.h"

#include <QJsonArray>

#include <algorithm>
#include <exception>

namespace tavrel::sync {

namespace {

QString fileName(const QString &clientId, std::int64_t index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

// Contact and category count only as strings. Tags is an object whose keys are the names, whatever
// their values, so a tag set to false is still collected.
void nameReferences(const QJsonObject &line, SyncHistoryNames &names)
{
    if (const QJsonValue contact = line.value(QStringLiteral("contact")); contact.isString())
        names.contacts.insert(contact.toString());
    if (const QJsonValue category = line.value(QStringLiteral("category")); category.isString())
        names.categories.insert(category.toString());
    if (const QJsonValue tags = line.value(QStringLiteral("tags")); tags.isObject())
        for (const QString &tag : tags.toObject().keys())
            names.tags.insert(tag);
}

// The lines of one file, when every one is an object.
std::optional<std::vector<QJsonObject>> objectLines(const std::vector<QJsonValue> &lines)
{
    std::vector<QJsonObject> objects;
    objects.reserve(lines.size());
    for (const QJsonValue &line : lines) {
        // One line that is no object rejects the whole file, even when the entry's own lines are
        // fine.
        if (!line.isObject())
            return std::nullopt;
        objects.push_back(line.toObject());
    }
    return objects;
}

} // namespace

QJsonObject SyncHistoryInfo::toJson() const
{
    QJsonObject json{{QStringLiteral("_id"), id}};
    if (current)
        json.insert(QStringLiteral("current"), *current);
    if (defaultCurrency)
        json.insert(QStringLiteral("defaultCurrency"), *defaultCurrency);
    if (isRevisionSafety)
        json.insert(QStringLiteral("isRevisionSafety"), *isRevisionSafety);
    if (references)
        json.insert(QStringLiteral("references"), *references);
    // Written even when empty, unlike the optional members above.
    QJsonArray list;
    for (const SyncHistoryTransaction &t : transactions) {
        // The casts pick one QJsonValue constructor; where std::int64_t is a long, the call would
        // be ambiguous.
        QJsonObject item{{QStringLiteral("change"), t.change},
                         {QStringLiteral("cid"), t.cid},
                         {QStringLiteral("idx"), qint64(t.idx)},
                         {QStringLiteral("ts"), qint64(t.ts)},
                         {QStringLiteral("v"), qint64(t.v)}};
        if (t.did)
            item.insert(QStringLiteral("did"), *t.did);
        if (t.didTitle)
            item.insert(QStringLiteral("didTitle"), *t.didTitle);
        list.append(item);
    }
    json.insert(QStringLiteral("transactions"), list);
    return json;
}

std::vector<SyncHistoryTransaction> loadEntryLines(SyncFileStore &files, const QString &uid,
                                                   const QMap<QString, QString> &clientToDeviceId,
                                                   const QMap<QString, std::int64_t> &knownIndexes,
                                                   SyncHistoryNames *names)
{
    std::vector<SyncHistoryTransaction> found;
    // An empty needle is contained in every byte array, so each file would be parsed for nothing.
    if (uid.isEmpty())
        return found;
    const QByteArray needle = uid.toUtf8();
    QStringList clients = files.clientIds();
    // The interface promises no order for clientIds(), and the order of the result rests on it.
    std::sort(clients.begin(), clients.end());
    for (const QString &client : clients) {
        // The larger number wins. With files 0, 1, 3 and 4 present the count is 4; a known number
        // of 5 still gets file 4 read, and file 2 is logged.
        const std::int64_t count = std::max(files.countTransactionFiles(client), knownIndexes.value(client, 0));
        for (std::int64_t index = 0; index < count; ++index) {
            std::optional<std::pair<QByteArray, QString>> file;
            try {
                file = files.readTransactionFile(client, index);
            } catch (const std::exception &error) {
                QZ_LOG_WARNING(QStringLiteral("#history Error reading transaction ") + fileName(client, index) +
                               QStringLiteral(": ") + QString::fromUtf8(error.what()));
                continue;
            }
            if (!file) {
                QZ_LOG_WARNING(QStringLiteral("#history Could not read transaction ") + fileName(client, index));
                continue;
            }
            // Most files are about other entries; only those holding the
            // uid's text are parsed (and their checksums checked).
            if (!file->first.contains(needle))
                continue;
            tavrel::storage::QzTransactionFile parsed;
            try {
                parsed = tavrel::storage::parseTransactionFile(file->first, true, fields::isAmount);
            } catch (const tavrel::storage::QzTransactionException &error) {
                QZ_LOG_WARNING(QStringLiteral("#history Error reading transaction ") + fileName(client, index) +
                               QStringLiteral(": ") + error.description());
                continue;
            }
            const auto lines = objectLines(parsed.lines);
            if (!lines || !parsed.unreadableLines.isEmpty())
                continue;
            // The mapping wins whenever it lists the client, even with an empty value; the
            // header's did serves only for clients it lacks.
            std::optional<QString> did = clientToDeviceId.contains(client)
                                             ? std::optional<QString>(clientToDeviceId.value(client))
                                             : parsed.header.did;
            for (const QJsonObject &line : *lines) {
                // The text search also lets through files where the uid is only a reference, such
                // as a document naming a contact, so the id itself is compared here. Comparing
                // JSON values keeps an id of another type from matching.
                if (line.value(QStringLiteral("_id")) == QJsonValue(uid) && line.contains(QStringLiteral("_v")))
                    found.push_back({line, client, did, std::nullopt, index, parsed.header.t, parsed.header.v});
                if (names)
                    nameReferences(line, *names);
            }
        }
    }
    return found;
}

} // namespace tavrel::sync
