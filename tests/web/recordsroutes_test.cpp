// The records the page is sent, read from a real open library's store: all
// live records, and the changed ones the page asks for after a change.
#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "foundation/qzjson.h"
#include "model/predicates/predicate.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/recordform.h"
#include "model/records/tagschema.h"
#include "web/recordsroutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <future>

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

// The answer as the records' forms give it: every form made, then the
// array of them written at once.
QByteArray formsWrittenAtOnce(const QList<tavrel::model::BaseSchema *> &records)
{
    tavrel::foundation::QzJSONValue::Array forms;
    for (const tavrel::model::BaseSchema *record : records)
        if (auto form = tavrel::model::toJsonRecord(*record))
            forms.emplace_back(std::move(*form));
    return tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(std::move(forms)), true);
}

QByteArray allAsForms(tavrel::model::ManagedObjectContext &moc)
{
    return formsWrittenAtOnce(
        moc.qzFetch(QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"))));
}

// Records of every kind with the values whose text is easy to get wrong:
// escapes, non-ASCII, absent and zero amounts, tags, tax details, dates.
QStringList fillLibrary(tavrel::model::ManagedObjectContext &moc)
{
    using tavrel::foundation::Decimal;
    QStringList uids;
    for (int i = 0; i < 40; ++i) {
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(&moc);
        doc->setTitle(i % 3 ? QStringLiteral("Invoice %1").arg(i) : QStringLiteral("Rechnung \"Müller\" \\ Ω\n\t😀 %1").arg(i));
        if (i % 2) {
            doc->setGross(*Decimal::fromString(QStringLiteral("119.%1").arg(i % 10)));
            doc->setTax(i % 4 == 1 ? Decimal() : *Decimal::fromString(QStringLiteral("19.01")));
            doc->setAmount(*Decimal::fromString(QStringLiteral("0.1")));
            doc->setCurrencyCode(i % 5 ? QStringLiteral("EUR") : QStringLiteral("CHF"));
            doc->setDate(QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(13, 45, 7, 123), Qt::UTC));
            doc->setTaxDetailsJson(QStringLiteral(R"({"19":{"tax":"19.01","net":"100"}})"));
        }
        if (i % 3 == 1)
            doc->setTagsJson(QStringLiteral(R"({"tag-b":true,"tag-a":false})"));
        if (i % 7 == 0)
            doc->setTagsJson(QStringLiteral("not json"));
        doc->setReference(i % 4 ? QString() : QStringLiteral("R-%1/ü").arg(i));
        doc->setStar(i % 6 == 0);
        doc->setNotes(i % 8 == 0 ? QStringLiteral("\x01 control \u2028 line") : QString());
        doc->setLinksJson(i % 9 == 0 ? QByteArray("[\"a\"]") : QByteArray());
        if (i == 13)
            doc->setQzIsDeleted(true);
        uids.append(doc->uid());
    }
    auto *contact = tavrel::model::ContactSchema::qzInsert(&moc, QString(), QStringLiteral("Müller & Söhne GmbH"));
    contact->setIban(QStringLiteral("DE89 3704 0044 0532 0130 00"));
    contact->setTagsJson(QStringLiteral(R"({"tag-a":true})"));
    uids.append(contact->uid());
    uids.append(tavrel::model::ContactSchema::qzInsert(&moc, QString(), QStringLiteral("Plain Ltd"))->uid());
    uids.append(tavrel::model::TagSchema::qzInsert(&moc, QString(), QStringLiteral("Reise"))->uid());
    uids.append(tavrel::model::CategorySchema::qzInsert(&moc, QString(), QStringLiteral("Büro"))->uid());
    // An observed folder's source answers as an empty object.
    uids.append(moc.insertNewObject(tavrel::model::EntityKind::source)->uid());
    return uids;
}

class RecordsAnswerText : public ::testing::TestWithParam<bool>
{
};

// The answer is written straight from the store's rows; the page must get
// the very bytes the forms give, whether the records are held by the main
// context, were never read since the library opened, or wait unsaved.
TEST_P(RecordsAnswerText, IsTheFormsWrittenAtOnce)
{
    const bool sealed = GetParam();
    librarytest::Device device(QStringLiteral("web-records-text"));
    librarytest::LibrarySpec spec;
    QStringList passwords;
    if (sealed) {
        spec.password = QStringLiteral("correct horse battery");
        passwords.append(*spec.password);
    }
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("web-records-text-lib"), spec);
    QStringList uids;
    {
        librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root, passwords);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        tavrel::model::ManagedObjectContext &moc = *opened.library->moc();
        uids = fillLibrary(moc);
        ASSERT_TRUE(moc.qzSaveAndHandleError());
        // Held, loaded, by the context that saved them.
        const QByteArray held = tavrel::web::allRecordsJson(moc);
        EXPECT_EQ(held, allAsForms(moc));
        EXPECT_GE(held.count("\"_id\""), 43);
    }
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root, passwords);
    ASSERT_TRUE(opened.library && opened.library->isReady());
    tavrel::model::ManagedObjectContext &moc = *opened.library->moc();
    // Read from the store alone, then with every record a fault the
    // context holds, then with all of them loaded.
    const QByteArray fromStore = tavrel::web::allRecordsJson(moc);
    EXPECT_GE(fromStore.count("\"_id\""), 43);
    const QList<tavrel::model::BaseSchema *> faults =
        moc.qzFetch(QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)")));
    ASSERT_FALSE(faults.isEmpty());
    EXPECT_TRUE(std::any_of(faults.cbegin(), faults.cend(), [](const auto *record) { return record->isFault(); }));
    EXPECT_EQ(tavrel::web::allRecordsJson(moc), fromStore);
    EXPECT_EQ(allAsForms(moc), fromStore);
    EXPECT_EQ(tavrel::web::allRecordsJson(moc), fromStore);
    // Taken in two steps, the stored records read on another thread: the
    // same bytes.
    const auto twoSteps = [&moc](int rowsPerPart = 8192) {
        std::optional<tavrel::web::AllRecordsSnapshot> snapshot = tavrel::web::snapshotForAllRecords(moc);
        EXPECT_TRUE(snapshot);
        if (snapshot)
            snapshot->rowsPerPart = rowsPerPart;
        return snapshot ? std::async(std::launch::async, [&] { return tavrel::web::allRecordsJson(*snapshot); }).get()
                        : QByteArray();
    };
    EXPECT_EQ(twoSteps(), fromStore);
    // Read in four parts side by side, overlapping: still each form once.
    EXPECT_EQ(twoSteps(5), fromStore);

    // Unsaved changes answer as they stand.
    tavrel::model::DocumentSchema::qzGetRecord(&moc, uids[1])->setTitle(QStringLiteral("Edited, not saved"));
    tavrel::model::DocumentSchema::qzGetRecord(&moc, uids[2])->setQzIsDeleted(true);
    tavrel::model::qzNewDocument(&moc)->setTitle(QStringLiteral("New, not saved"));
    const QByteArray unsaved = tavrel::web::allRecordsJson(moc);
    EXPECT_EQ(unsaved, allAsForms(moc));
    EXPECT_TRUE(unsaved.contains("Edited, not saved"));
    EXPECT_FALSE(unsaved.contains(uids[2].toUtf8()));
    EXPECT_EQ(byId(twoSteps()), byId(unsaved));
    EXPECT_EQ(twoSteps(5).count("\"_id\""), unsaved.count("\"_id\""));
    // A record removed, not saved: gone from both.
    moc.deleteObject(tavrel::model::DocumentSchema::qzGetRecord(&moc, uids[3]));
    const QByteArray removed = tavrel::web::allRecordsJson(moc);
    EXPECT_FALSE(removed.contains(uids[3].toUtf8()));
    EXPECT_EQ(byId(twoSteps()), byId(removed));

    // The changed records' answer, trashed ones too.
    const QSet<QString> changed{uids[0], uids[2], uids[13], uids.last(), QStringLiteral("no-longer-stored")};
    const QStringList list(changed.cbegin(), changed.cend());
    EXPECT_EQ(tavrel::web::changedRecordsJson(moc, changed),
              formsWrittenAtOnce(moc.qzFetch(QStringLiteral("BaseSchema"),
                                             tavrel::model::Predicate::format(QStringLiteral("uid IN %@"), {QVariant(list)}))));
}

// The stored records of a large library are read by a few readers side by
// side: as many as whole parts of rowsPerPart live records of any kind
// (documents, contacts, tags: not the base kind alone), one to four.
TEST(RecordsAnswerParts, ReadersGoByTheLiveRecordsOfEveryKind)
{
    librarytest::Device device(QStringLiteral("web-records-parts"));
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("web-records-parts-lib")));
    ASSERT_TRUE(opened.library && opened.library->isReady());
    tavrel::model::ManagedObjectContext &moc = *opened.library->moc();
    fillLibrary(moc);
    ASSERT_TRUE(moc.qzSaveAndHandleError());
    const qint64 live =
        moc.qzFetch(QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"))).size();
    ASSERT_GE(live, 43);

    struct Case
    {
        int rowsPerPart;
        int parts;
    };
    const Case cases[] = {
        {int(live) + 1, 1}, {int(live), 1}, {int(live / 2), 2}, {int(live / 3), 3}, {int(live / 4), 4}, {1, 4},
    };
    for (const Case &c : cases) {
        std::optional<tavrel::web::AllRecordsSnapshot> snapshot = tavrel::web::snapshotForAllRecords(moc);
        ASSERT_TRUE(snapshot);
        snapshot->rowsPerPart = c.rowsPerPart;
        qint64 counted = -1;
        EXPECT_EQ(tavrel::web::storedRecordParts(*snapshot, &counted), c.parts) << c.rowsPerPart << " rows a part";
        EXPECT_EQ(counted, live);
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndSealed, RecordsAnswerText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Sealed" : "Plain"; });

} // namespace
