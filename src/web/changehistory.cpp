/*
 * Assembles the history of one document. loadRawHistory() copies the sync status, loads the
 * transactions on the calling thread and collects the uids they name; addRecordParts() then adds,
 * on the main thread, the document's present form, the forms of the named records, device titles
 * and library settings. The order matters, as the second step reads the transactions and names
 * that the first has filled. Without a session, engine, file store or context, the result carries
 * just the id.
 */
#include "web/changehistory.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/qzjson.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/recordform.h"
#include "model/records/tagschema.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncstate.h"

#include <QHash>
#include <QJsonDocument>

namespace tavrel::web {

namespace {

// Goes through text: the record's form is written as JSON and parsed again to get a QJsonObject.
// Without a record, or without a form for it, the result is nothing, not an empty object.
std::optional<QJsonObject> formOf(const tavrel::model::BaseSchema *record)
{
    if (!record)
        return std::nullopt;
    const auto form = tavrel::model::toJsonRecord(*record);
    if (!form)
        return std::nullopt;
    const QByteArray text = tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(*form), true);
    return QJsonDocument::fromJson(text).object();
}

template <typename Record>
void addReferences(tavrel::model::ManagedObjectContext *moc, const QSet<QString> &uids, QJsonObject &references)
{
    for (const QString &uid : uids)
        if (const auto form = formOf(Record::qzGetRecordIncludingDeleted(moc, uid)))
            references.insert(uid, *form);
}

// The record model's part, on the main thread where the main context lives.
void addRecordParts(tavrel::sync::SyncHistoryInfo &info, const tavrel::sync::SyncHistoryNames &names,
                    const tavrel::library::LibrarySession &library)
{
    // Held for the whole function, as moc is only a raw pointer to the same context.
    const std::shared_ptr<tavrel::model::ManagedObjectContext> held = library.storeContext();
    tavrel::model::ManagedObjectContext *moc = held.get();
    if (!moc)
        return;
    info.current = formOf(tavrel::model::DocumentSchema::qzGetRecord(moc, info.id));
    QJsonObject references;
    addReferences<tavrel::model::ContactSchema>(moc, names.contacts, references);
    addReferences<tavrel::model::CategorySchema>(moc, names.categories, references);
    addReferences<tavrel::model::TagSchema>(moc, names.tags, references);
    info.references = references;
    QHash<QString, std::optional<QString>> titles;
    for (tavrel::sync::SyncHistoryTransaction &transaction : info.transactions) {
        if (!transaction.did)
            continue;
        const QString &did = *transaction.did;
        // Each device is looked up once, however many transactions it has. The test is contains(),
        // because a null title is stored as nothing and that result has to count as known too.
        if (!titles.contains(did)) {
            // The computer's name is the one its library settings hold; a
            // device whose settings never reached this computer is told
            // apart by the start of its id.
            const auto *device = tavrel::model::LocalSchema::qzGetRecordIncludingDeleted(moc, did);
            // Without a settings record, "a1b2c3d4e5f6" gives "a1b2c3d4"; a record whose title is
            // null gives no title, not the short id.
            const QString title = device ? device->title() : did.left(8);
            titles.insert(did, title.isNull() ? std::nullopt : std::optional<QString>(title));
        }
        transaction.didTitle = titles.value(did);
    }
    info.defaultCurrency = library.settingsCurrency();
    // The reading of the document lock: any mode but 0 keeps confirmed
    // documents locked, so the page calls the library revision-safe then.
    info.isRevisionSafety = tavrel::model::qzRevisionSafetyMode(moc).value_or(0) != 0;
}

} // namespace

tavrel::sync::SyncHistoryInfo loadRawHistory(const QString &uid, const tavrel::library::SessionLink &link)
{
    tavrel::sync::SyncHistoryInfo info;
    info.id = uid;
    const std::shared_ptr<tavrel::library::LibrarySession> session = link.session();
    if (!session) {
        QZ_LOG_WARNING(QStringLiteral("#history No sync manager or storage available"));
        return info;
    }
    const tavrel::library::LibrarySession &library = *session;
    tavrel::sync::QzSyncManager *manager = library.engine();
    tavrel::sync::SyncFileStore *files = manager ? manager->state().files : nullptr;
    if (!manager || !files || !library.storeContext()) {
        QZ_LOG_WARNING(QStringLiteral("#history No sync manager or storage available"));
        return info;
    }
    const tavrel::sync::SyncStatus status = manager->state().status.copy();
    QMap<QString, std::int64_t> known = status.remoteClientIndex;
    // Adds this computer's own index to the remote ones: A at 12 and B at 7, with the local client
    // C at 5, become three entries. An entry already under the local id is replaced.
    known.insert(status.localClientId, status.localIndex);
    tavrel::sync::SyncHistoryNames names;
    info.transactions = tavrel::sync::loadEntryLines(*files, uid, status.clientToDeviceId.value_or(QMap<QString, QString>()),
                                                     known, &names);
    // The lambda refers to locals of this function, so the call has to wait for it; session keeps
    // the library alive meanwhile.
    tavrel::foundation::qzRunOnMainSync([&] { addRecordParts(info, names, library); });
    return info;
}

} // namespace tavrel::web
