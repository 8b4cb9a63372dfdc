#include "sidebarlibrary.h"

#include "foundation/qzdates.h"
#include "model/baseschema.h"
#include "model/categoryschema.h"
#include "model/contactschema.h"
#include "model/documentvalues.h"
#include "model/managedobjectcontext.h"
#include "model/settingsschema.h"
#include "model/tagschema.h"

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
    const auto flag = [&](int index, const std::optional<bool> &value) {
        doc->setRawValue(index, value ? QVariant(*value) : QVariant());
    };
    flag(DocumentSchema::a_confirmed, spec.confirmed);
    flag(DocumentSchema::a_busy, spec.busy);
    doc->setStar(spec.star);
    doc->setArchived(spec.archived);
    if (spec.deleted)
        doc->setQzIsDeleted(true);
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

void changeSettings(tavrel::library::KVTavrelLibrary &library,
                    const std::function<void(tavrel::model::SettingsSchema &)> &change)
{
    tavrel::model::SettingsSchema *settings = library.settingsShare();
    ASSERT_TRUE(settings);
    change(*settings);
    library.moc()->qzSaveAndHandleError();
}

QString storeFile(const librarytest::Device &device)
{
    QString store;
    QDirIterator stores(device.dataFolder, {QStringLiteral("database-*.sqlite")}, QDir::Files,
                        QDirIterator::Subdirectories);
    while (stores.hasNext())
        store = stores.next();
    return store;
}

qint64 sqlCount(const librarytest::Device &device, const QString &where)
{
    const QString store = storeFile(device);
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The store orders amounts with a collation of its own; a plain
        // numeric one serves the queries here.
        sqlite3_create_collation(db, "QZDECIMAL", SQLITE_UTF8, nullptr,
                                 [](void *, int an, const void *a, int bn, const void *b) {
                                     const double x = QByteArray(static_cast<const char *>(a), an).toDouble();
                                     const double y = QByteArray(static_cast<const char *>(b), bn).toDouble();
                                     return x < y ? -1 : (x > y ? 1 : 0);
                                 });
        const QByteArray sql = ("SELECT COUNT(*) FROM records WHERE kind = 'DocumentSchema' AND (" + where + ")").toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.constData();
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

} // namespace sidebartest
