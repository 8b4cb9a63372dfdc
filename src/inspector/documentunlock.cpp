/*
 * Keeps a document's unlock trail as a JSON array in the document itself. Reading the trail and
 * adding to it parse the stored text through the same helper. Unlocking checks the reason, the
 * lock and the context before it touches the document, then appends the entry, clears the
 * confirmation and saves.
 */
#include "inspector/documentunlock.h"

#include "model/context/deviceidentity.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavrel::inspector {

namespace {

QJsonArray storedEntries(const tavrel::model::DocumentSchema &doc)
{
    const QString text = doc.unlockLog();
    if (text.isEmpty())
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    return json.isArray() ? json.array() : QJsonArray();
}

} // namespace

QList<UnlockEntry> qzUnlockLog(const tavrel::model::DocumentSchema &doc)
{
    QList<UnlockEntry> entries;
    for (const QJsonValue &value : storedEntries(doc)) {
        // An element that is no object converts to an empty one, so it still yields an entry, with
        // an invalid date and empty texts.
        const QJsonObject object = value.toObject();
        UnlockEntry entry;
        entry.date = QDateTime::fromString(object.value(QLatin1String("date")).toString(), Qt::ISODateWithMs);
        entry.deviceId = object.value(QLatin1String("device")).toString();
        entry.deviceTitle = object.value(QLatin1String("deviceTitle")).toString();
        entry.reason = object.value(QLatin1String("reason")).toString();
        entries.append(entry);
    }
    return entries;
}

UnlockResult qzUnlockDocument(tavrel::model::DocumentSchema &doc, const QString &reason, const QString &deviceId)
{
    // The trimmed reason is what gets stored, so a reason of blanks alone counts as missing.
    const QString why = reason.trimmed();
    if (why.isEmpty())
        return UnlockResult::reasonMissing;
    if (!tavrel::model::qzIsLocked(doc))
        return UnlockResult::notLocked;
    tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext();
    // Without a context there is nothing to save through, so this too is answered as not locked.
    if (!moc)
        return UnlockResult::notLocked;
    QJsonArray entries = storedEntries(doc);
    // The computer by the name its library settings give it, as everywhere
    // the library names it.
    const auto *device = tavrel::model::LocalSchema::qzGetRecordIncludingDeleted(moc, deviceId);
    // A deleted device record still supplies its title; qzDeviceTitle steps in when there is no
    // record or its title is empty.
    const QString deviceTitle = device && !device->title().isEmpty() ? device->title() : tavrel::model::qzDeviceTitle();
    // Keys and date format must stay those qzUnlockLog reads, or older and newer entries would no
    // longer read alike.
    entries.append(QJsonObject{
        {QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("device"), deviceId},
        {QStringLiteral("deviceTitle"), deviceTitle},
        {QStringLiteral("reason"), why},
    });
    doc.setUnlockLog(QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    doc.setConfirmed(false);
    return moc->qzSaveAndHandleError() ? UnlockResult::unlocked : UnlockResult::saveFailed;
}

} // namespace tavrel::inspector
