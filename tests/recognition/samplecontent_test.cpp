// The sample content of a demonstration library goes into the library the way
// every other record does: as change lines of the sync engine, applied by its
// applier to the SQLite record store of a real library.
#include "recognition/javascriptfakeapi.h"

#include "sync/changeapplier.h"
#include "sync/modelrecordstore.h"
#include "sync/syncfilestore.h"

#include "model/records/baseschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace tavrel::recognition;

TEST(SampleContent, AppliesThroughTheSyncEngineIntoARealStore)
{
    JavascriptFakeAPI api;
    // Six documents at two rates, which the checks on the tax details below rely on.
    const auto content = api.createFakeContent(6, QStringLiteral("CHF"), {8.1, 2.6});
    ASSERT_TRUE(content);
    const QVariantList items = content->value(QStringLiteral("items")).toList();
    const QVariantList pdfs = content->value(QStringLiteral("pdf")).toList();
    ASSERT_EQ(pdfs.size(), 6);

    const QString root = testsupport::freshDir(QStringLiteral("samples"));
    QDir(root).mkpath(QStringLiteral("library"));
    QDir(root).mkpath(QStringLiteral("data"));
    QFile info(root + QStringLiteral("/library/info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"apiVersion": 5, "createDate": 1767225600, "workspaceId": "samples", "workspaceType": "tavrel2"})");
    // Closing flushes the file, so the session opened below finds the complete description on
    // disk.
    info.close();
    // The options hold only a pointer to this object, so it is declared before the session and
    // outlives it.
    tavrel::sync::FolderFileStore files(root + QStringLiteral("/library"));
    tavrel::sync::QzSyncManager::Options options;
    options.libraryUrl = QUrl::fromLocalFile(root + QStringLiteral("/library"));
    options.files = &files;
    options.dataFolder = root + QStringLiteral("/data");
    options.deviceId = QStringLiteral("sampledevice");
    auto session = tavrel::sync::ModelSyncSession::open(options);
    ASSERT_TRUE(session);

    // Ids in the engine's alphabet, so that every installation reads them.
    const QRegularExpression uidForm(QStringLiteral("^[0-9abcdefghjkmnpqrtuvwxyz]{26}$"));
    // The applier works on the session's own state and store, so the session has to stay alive
    // while lines are applied.
    tavrel::sync::ChangeApplier applier(session->manager->state(), *session->store);
    QSet<QString> keys;
    for (const QVariant &item : items) {
        const QJsonObject line = QJsonObject::fromVariantMap(item.toMap());
        const QString uid = line.value(QStringLiteral("_id")).toString();
        EXPECT_TRUE(uidForm.match(uid).hasMatch()) << uid.toStdString();
        // A refused line is reported with its kind and the loop goes on, so one run shows every
        // line the applier turns down.
        EXPECT_TRUE(applier.applySingleChange(line, uid, 1, 1700000000, QStringLiteral("samples"), keys))
            << line.value(QStringLiteral("_type")).toString().toStdString();
    }
    // Saving comes before the fetches. A failure ends the test here, as the counts below would say
    // nothing about stored records.
    ASSERT_TRUE(session->store->save(tavrel::sync::ChangeOrigin::remote));

    tavrel::model::ManagedObjectContext &moc = *session->moc;
    const auto contacts = moc.qzFetch(tavrel::model::ContactSchema::staticEntityName());
    const auto documents = moc.qzFetch(tavrel::model::DocumentSchema::staticEntityName());
    EXPECT_EQ(contacts.size(), 6);
    ASSERT_EQ(documents.size(), 6);
    // The contact ids are gathered first, because each document names its contact by id and must
    // point at one of these.
    QSet<QString> contactUids;
    for (tavrel::model::BaseSchema *c : contacts) {
        contactUids.insert(c->uid());
        EXPECT_FALSE(c->value(QStringLiteral("title")).toString().isEmpty());
    }
    QSet<QString> documentUids;
    for (tavrel::model::BaseSchema *record : documents) {
        // The cast is unchecked. It holds because the fetch asked for the document entity alone.
        auto *doc = static_cast<tavrel::model::DocumentSchema *>(record);
        documentUids.insert(doc->uid());
        EXPECT_EQ(doc->value(QStringLiteral("currencyCode")).toString(), QStringLiteral("CHF"));
        EXPECT_TRUE(contactUids.contains(doc->value(QStringLiteral("contact")).toString()));
        EXPECT_TRUE(doc->value(QStringLiteral("date")).toDate().isValid());
        // Both amounts are dereferenced below, so a missing one ends the test instead of crashing
        // it.
        ASSERT_TRUE(doc->gross() && doc->tax());
        EXPECT_GT(doc->gross()->toDouble(), 0);
        // One tax detail, at one of the library's rates, summing to the tax.
        const QJsonObject details = QJsonDocument::fromJson(doc->value(QStringLiteral("taxDetailsJson")).toString().toUtf8()).object();
        // Exactly one entry is required before `begin()` is read. The rate is the key and the tax
        // amount the value, so a document taxed at 8.1 has the single key "8.1" holding its whole
        // tax.
        ASSERT_EQ(details.size(), 1);
        EXPECT_TRUE(details.contains(QStringLiteral("8.1")) || details.contains(QStringLiteral("2.6")));
        EXPECT_NEAR(details.begin()->toDouble(), doc->tax()->toDouble(), 0.001);
    }
    // Each PDF names the document it belongs to, and that id must have arrived in the store.
    for (const QVariant &p : pdfs)
        EXPECT_TRUE(documentUids.contains(p.toMap().value(QStringLiteral("id")).toString()));
}
