/*
 * Fills a test library with documents, records and settings, and looks at the resulting database
 * file from outside. The adding helpers write through the library's main context and save at once,
 * so what they add can be found by private contexts and by direct SQL. The reading helpers go past
 * the model: they find the store file in the device's data folder and open it with SQLite, so they
 * see only what has been saved.
 */
#include "sidebarlibrary.h"

#include "support/storestatements.h"

#include "foundation/qzdates.h"
#include "model/records/baseschema.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"

#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>


namespace sidebartest {

using tavrel::model::DocumentSchema;

QString addDocument(tavrel::library::KVTavrelLibrary &library, const DocumentSpec &spec)
{
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
    doc->setTitle(spec.title);
    // Written as a raw value because the flag has three states: true, false and not set. A missing
    // optional is stored as null and not as false.
    const auto flag = [&](int index, const std::optional<bool> &value) {
        doc->setRawValue(index, value ? QVariant(*value) : QVariant());
    };
    flag(DocumentSchema::a_confirmed, spec.confirmed);
    flag(DocumentSchema::a_busy, spec.busy);
    doc->setStar(spec.star);
    doc->setArchived(spec.archived);
    if (spec.deleted)
        doc->setQzIsDeleted(true);
    // Only the day counts here, so it is placed at noon; an invalid date becomes a null one. The
    // import group date below is stored as given, because tests depend on its seconds.
    doc->setDate(spec.date.isValid() ? tavrel::foundation::qzDayAtNoon(spec.date) : QDateTime());
    doc->setPaymentDate(spec.paymentDate.isValid() ? tavrel::foundation::qzDayAtNoon(spec.paymentDate) : QDateTime());
    if (spec.gross)
        doc->setGross(tavrel::foundation::Decimal::fromString(*spec.gross));
    doc->setContact(spec.contact.value_or(QString()));
    doc->setCategory(spec.category.value_or(QString()));
    doc->setTagsJson(spec.tagsJson.value_or(QString()));
    doc->setAsset(spec.asset.value_or(QString()));
    doc->setImportGroupDate(spec.importGroupDate);
    moc->qzSaveAndHandleError();
    return doc->uid();
}

QString addRecord(tavrel::library::KVTavrelLibrary &library, tavrel::model::EntityKind kind, const QString &uid,
                  const QString &title, bool archived)
{
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    tavrel::model::BaseSchema *record = moc->insertNewObject(kind, uid);
    record->setTitle(title);
    record->setArchived(archived);
    moc->qzSaveAndHandleError();
    return record->uid();
}

// Void because ASSERT_TRUE needs a function without a return value; with no settings record it
// fails the test and returns before the change is run.
void changeSettings(tavrel::library::KVTavrelLibrary &library,
                    const std::function<void(tavrel::model::SettingsSchema &)> &change)
{
    tavrel::model::SettingsSchema *settings = library.settingsShare();
    ASSERT_TRUE(settings);
    change(*settings);
    library.moc()->qzSaveAndHandleError();
}

// Returns an empty string when no store file is found, and the last one listed when there are
// several.
QString storeFile(const librarytest::Device &device)
{
    QString store;
    QDirIterator stores(device.dataFolder, {QStringLiteral("database-*.sqlite")}, QDir::Files,
                        QDirIterator::Subdirectories);
    while (stores.hasNext())
        store = stores.next();
    return store;
}

namespace {

sqlite3 *openStore(const librarytest::Device &device)
{
    return storetest::openStoreFile(storeFile(device));
}

} // namespace

QStringList queryPlan(const librarytest::Device &device, const QString &sql)
{
    return storetest::queryPlan(storeFile(device), sql);
}

qint64 sqlCount(const librarytest::Device &device, const QString &where)
{
    sqlite3 *db = openStore(device);
    // Stays -1 if the store cannot be opened or the query fails, so a failure cannot be mistaken
    // for a count of zero.
    qint64 count = -1;
    if (db) {
        // The brackets keep a condition such as "a OR b" together; without them the OR would let
        // in records of other kinds.
        const QByteArray sql = ("SELECT COUNT(*) FROM records WHERE kind = 'DocumentSchema' AND (" + where + ")").toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.constData();
        // The statement has to be finalized before the close, since sqlite3_close refuses while
        // one is open. Both calls accept null.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

} // namespace sidebartest
