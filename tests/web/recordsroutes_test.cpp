// The records the page is sent, read from a real open library's store: all
// live records, and the changed ones the page asks for after a change.
#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/tagschema.h"
#include "web/recordsroutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QHash<QString, QJsonObject> byId(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_TRUE(document.isArray());
    QHash<QString, QJsonObject> records;
    for (const QJsonValue &value : document.array())
        records.insert(value.toObject().value(QStringLiteral("_id")).toString(), value.toObject());
    return records;
}

TEST(RecordsRoutes, AllLeavesOutTrashedRecordsAndUpdatesNameThem)
{
    librarytest::Device device(QStringLiteral("web-records"));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("web-records-lib")));
    ASSERT_TRUE(opened.library && opened.library->isReady());
    auto &library = *opened.library;
    tavrel::model::ManagedObjectContext &moc = *library.moc();
    const QString kept = librarytest::addDocument(library, QStringLiteral("Office chairs"));
    const QString trashed = librarytest::addDocument(library, QStringLiteral("Train tickets"));
    const QString tag = tavrel::model::TagSchema::qzInsert(&moc, QString(), QStringLiteral("Travel"))->uid();
    tavrel::model::DocumentSchema::qzGetRecord(&moc, trashed)->setQzIsDeleted(true);
    ASSERT_TRUE(moc.qzSaveAndHandleError());

    const QHash<QString, QJsonObject> all = byId(tavrel::web::allRecordsJson(moc));
    EXPECT_TRUE(all.contains(kept));
    EXPECT_TRUE(all.contains(tag));
    EXPECT_FALSE(all.contains(trashed));
    EXPECT_EQ(all.value(kept).value(QStringLiteral("title")).toString(), QStringLiteral("Office chairs"));

    tavrel::web::ChangedRecords changed;
    changed.add({trashed, kept, QStringLiteral("no-longer-stored")});
    // Asking for all records leaves the changes for the next update.
    byId(tavrel::web::allRecordsJson(moc));
    ASSERT_FALSE(changed.isEmpty());
    const QSet<QString> taken = changed.take();
    EXPECT_TRUE(changed.isEmpty());
    const QHash<QString, QJsonObject> updates = byId(tavrel::web::changedRecordsJson(moc, taken));
    EXPECT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates.value(trashed).value(QStringLiteral("_deleted")).toBool());
    EXPECT_FALSE(updates.value(kept).value(QStringLiteral("_deleted")).toBool());
    // A second request without changes between answers nothing.
    EXPECT_TRUE(byId(tavrel::web::changedRecordsJson(moc, changed.take())).isEmpty());
    // An answer that could not be given puts its uids back.
    changed.putBack(taken);
    EXPECT_EQ(changed.take(), taken);
}

} // namespace
