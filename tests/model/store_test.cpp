/*
 * Exercises the record store and its contexts on real SQLite files, from the opening and upgrading
 * of a file to saving, fetching, journaling, bulk loading and the memory that reads leave behind.
 * A test opens a main context on a path, works through it or through the RecordStore behind it,
 * and often uses a second plain SQLite connection to alter the file or to see what was really
 * written. Where the file is to be read afresh, the test opens a new context, since an existing
 * one would answer from its objects.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>

#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/records/documenttypeschema.h"
#include "model/context/kvundomanager.h"
#include "model/store/recordstore.h"
#include "model/records/settingsschema.h"
#include "model/records/sourceschema.h"
#include "model/records/tagschema.h"
#include "storetestsupport.h"
#include "common/logcapture.h"

using testsupport::LogCapture;

using namespace tavrel::model;
using tavrel::foundation::Decimal;

namespace {

// Runs statements separated by semicolons and stops at the first that fails, so true means that
// all of them ran. The rows of a query are ignored; a SELECT therefore tests only whether it can
// run, and one with INDEXED BY fails when that index cannot serve it. A missing file is created,
// but not its folder.
bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// The names of the records table's indexes in the store file.
QStringList indexNames(const QString &path)
{
    QStringList names;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    // Opened read-only, so that looking neither creates nor changes the file. If opening or
    // preparing fails the list stays empty; finalizing and closing both accept null and can run in
    // either case.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'records'", -1,
                              &stmt, nullptr)
               == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return names;
}

} // namespace

TEST(RecordStoreSetUp, MakesTheFolderAndGivesAConfiguredMainContext)
{
    const QString path = storetest::storePath(QStringLiteral("setup"));
    // The folder must be missing at first, or the test would not show that the set-up makes it.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
    CoreDataSetupResult r = QzCoreDataManager::qzSetupCoreDataStack(path);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(r.context->concurrencyType(), ConcurrencyType::mainQueue);
    EXPECT_NE(r.context->undoManager(), nullptr);
    EXPECT_TRUE(r.context->automaticallyMergesChangesFromParent());
    EXPECT_EQ(r.context->mergePolicy(), MergePolicy::error);
}

// A store that cannot be used must be reported as problemsWithStore, so the
// library rebuilds it from its transaction files instead of giving up.
TEST(RecordStoreSetUp, UnusableFilesReportProblemsWithStore)
{
    // Each row writes a file that the set-up has to refuse, from bytes that are no database to a
    // proper database with one wrong column type.
    const struct
    {
        const char *name;
        // Called with a path whose folder exists. An ASSERT inside leaves only the lambda, not the
        // test.
        std::function<void(const QString &)> make;
    } rows[] = {
        {"garbage bytes", [](const QString &p) {
             // Has no SQLite header at all.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
         }},
        {"truncated database header", [](const QString &p) {
             // The first 16 bytes are right, the closing zero included, so looking at the
             // signature alone would accept this file; what follows it is not a valid header.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\xff'));
         }},
        {"a database of another program", [](const QString &p) {
             // A healthy database without any of the store's tables. It must be refused, not
             // filled with them.
             ASSERT_TRUE(runSql(p, "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)"));
         }},
        {"another model", [](const QString &p) {
             // The tables have the expected names, but the model entry names another model.
             ASSERT_TRUE(runSql(p, "CREATE TABLE store_meta(key TEXT PRIMARY KEY, value TEXT);"
                                   "INSERT INTO store_meta VALUES('model','something.else');"
                                   "CREATE TABLE records(pk INTEGER PRIMARY KEY, kind TEXT)"));
         }},
        {"a column of another type", [](const QString &p) {
             // The model is the right one, yet gross is declared as BLOB. A missing column can be
             // added at the opening, as the next test shows; one of another type is reported
             // instead.
             ASSERT_TRUE(runSql(p, "CREATE TABLE store_meta(key TEXT PRIMARY KEY, value TEXT);"
                                   "INSERT INTO store_meta VALUES('model','tavrel.records');"
                                   "CREATE TABLE records(pk INTEGER PRIMARY KEY, kind TEXT, gross BLOB)"));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = storetest::storePath(QStringLiteral("bad"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        row.make(path);
        CoreDataSetupResult r = QzCoreDataManager::qzSetupCoreDataStack(path);
        EXPECT_FALSE(r);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, CoreDataError::problemsWithStore);
        EXPECT_FALSE(r.errorString.isEmpty());
    }
}

// A store of an earlier model version lacks columns of later attributes: it
// gets them when opened and keeps its records.
TEST(RecordStoreSetUp, OlderStoreGetsNewColumnsAndKeepsRecords)
{
    const QString path = storetest::storePath(QStringLiteral("migrate"));
    {
        // The context lives only in this block, so the record is saved and the context gone before
        // the file is altered.
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("old-doc"), QStringLiteral("Old"));
        doc->setGross(*Decimal::fromString(u"12.30"));
        ASSERT_TRUE(moc->save());
    }
    // Make it look as written before three attributes and two indexes
    // existed, with two indexes this version no longer keeps.
    ASSERT_TRUE(runSql(path, "DROP INDEX records_kind_paymentDate;"
                             "DROP INDEX records_busy;"
                             "DROP INDEX records_kind_contact;"
                             "CREATE INDEX records_contact ON records(contact);"
                             "CREATE INDEX records_kind ON records(kind, deleted_, archived);"
                             "ALTER TABLE records DROP COLUMN paymentDate;"
                             "ALTER TABLE records DROP COLUMN errorMessage;"
                             "ALTER TABLE records DROP COLUMN sFeaturePages;"));
    // This opening has to undo the changes. The index on paymentDate had to be dropped before its
    // column, because SQLite does not drop a column that an index uses.
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const QStringList indexes = indexNames(path);
    // The first three were dropped above and must be made again; records_kind_flags was left alone
    // and must still be there.
    for (const char *made : {"records_kind_paymentDate", "records_busy", "records_kind_contact", "records_kind_flags"})
        EXPECT_TRUE(indexes.contains(QLatin1String(made))) << made;
    for (const char *retired : {"records_contact", "records_kind"})
        EXPECT_FALSE(indexes.contains(QLatin1String(retired))) << retired;
    auto *doc = DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("old-doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title(), QStringLiteral("Old"));
    // The decimal's text has no trailing zeros: 12.30 reads back as 12.3, the same value.
    EXPECT_EQ(doc->gross()->toString(), QStringLiteral("12.3"));
    // Rows from before the column existed have null in it, which reads as an invalid date.
    EXPECT_FALSE(doc->paymentDate().isValid());
    // The opening looks for busy documents among all; the index answers that
    // look-up as the fetch asks it, without reading the records.
    EXPECT_TRUE(runSql(path, "SELECT pk FROM records INDEXED BY records_busy "
                             "WHERE kind = 'DocumentSchema' AND \"busy\" IS 1 ORDER BY pk"));
    doc->setPaymentDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    doc->setErrorMessage(QStringLiteral("late"));
    ASSERT_TRUE(moc->save());
    // A second context on the same file has none of the first one's objects, so it shows that the
    // values reached the added columns.
    auto again = storetest::openMain(path);
    auto *reread = DocumentSchema::qzGetRecord(again.get(), QStringLiteral("old-doc"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->paymentDate(), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    EXPECT_EQ(reread->errorMessage(), QStringLiteral("late"));
}

TEST(RecordStoreValues, EveryKindRoundTripsThroughTheStore)
{
    const QString path = storetest::storePath(QStringLiteral("roundtrip"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC);
    // Has 38 significant digits, 26 before the point and 12 after it. A double holds about 17, so
    // a detour through floating point would show.
    const Decimal big = *Decimal::fromString(u"12345678901234567890123456.789012345678");
    {
        auto moc = storetest::openMain(path);
        auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"), QStringLiteral("Ünïcødé ✓"));
        doc->setGross(big);
        doc->setTax(Decimal::notANumber());  // never stored
        doc->setDate(when);
        doc->setCredit(true);
        doc->setStatusCode(333);
        // The length is given because the array would otherwise end at the zero byte. As 0xff
        // never occurs in UTF-8, storing these bytes as text would not keep them.
        doc->setLinksJson(QByteArray("\x00\x01\xff", 3));
        // The largest 64-bit value, 2^63 - 1, has no exact double, so it comes back only if it is
        // kept as an integer.
        doc->setSyncTime_(std::numeric_limits<qint64>::max());
        auto *settings = SettingsSchema::qzInsert(moc.get(), QStringLiteral("00000000000000000000000001"));
        // The plain accessor returns what was stored; only qzFeaturePages applies a floor, so -7
        // has to survive here.
        settings->setSFeaturePages(-7);
        settings->setSImportDateRecent(1.5f);
        auto *source = SourceSchema::qzInsert(moc.get(), QStringLiteral("src"));
        source->setMode(4);
        auto *type = DocumentTypeSchema::qzInsert(moc.get(), QStringLiteral("dt"));
        type->setMode(QStringLiteral("text mode"));
        ASSERT_TRUE(moc->save());
    }
    // The first context is gone, so all values below come from the file and not from objects still
    // in memory.
    auto moc = storetest::openMain(path);
    auto *doc = DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title(), QStringLiteral("Ünïcødé ✓"));
    EXPECT_EQ(*doc->gross(), big);
    // The value set was not a number. It reads back as no value, so callers meet an empty optional
    // and not a number that spoils sums.
    EXPECT_FALSE(doc->tax().has_value());
    EXPECT_EQ(doc->date(), when);
    EXPECT_TRUE(doc->credit());
    EXPECT_EQ(doc->statusCode(), 333);
    EXPECT_EQ(doc->linksJson(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(doc->syncTime_(), std::numeric_limits<qint64>::max());
    EXPECT_FALSE(doc->ocr());
    auto *settings = SettingsSchema::qzGetRecord(moc.get(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(settings->sFeaturePages(), -7);
    EXPECT_FLOAT_EQ(settings->sImportDateRecent(), 1.5f);
    // One column name, two kinds of value: each keeps its own.
    EXPECT_EQ(SourceSchema::qzGetRecord(moc.get(), QStringLiteral("src"))->mode(), 4);
    EXPECT_EQ(DocumentTypeSchema::qzGetRecord(moc.get(), QStringLiteral("dt"))->mode(), QStringLiteral("text mode"));
}

TEST(RecordIdentity, InsertDefaults)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("defaults")));
    // One second early, so that a creation time cut to whole seconds would still pass.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    auto *plain = TagSchema::qzInsert(moc.get());
    EXPECT_EQ(plain->uid().size(), 26);
    EXPECT_EQ(plain->title(), QString(""));
    // Needed beside the comparison above, because QString counts null and empty as equal.
    EXPECT_FALSE(plain->title().isNull());
    EXPECT_EQ(plain->dateUpdated(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_GE(plain->dateCreated(), before);
    EXPECT_EQ(plain->deleted_(), false);
    EXPECT_EQ(plain->archived(), false);
    EXPECT_EQ(plain->entityName(), QStringLiteral("TagSchema"));
    EXPECT_EQ(plain->qzEntityKeys().size(), 12);
    auto *given = ContactSchema::qzInsert(moc.get(), QStringLiteral("fixed-uid"), QStringLiteral("ACME"));
    EXPECT_EQ(given->uid(), QStringLiteral("fixed-uid"));
    EXPECT_EQ(given->title(), QStringLiteral("ACME"));
    EXPECT_EQ(DocumentTypeSchema::staticEntityName(), QStringLiteral("DocumentTypeSchema"));
    EXPECT_EQ(moc->insertNewObject(u"BaseSchema"), nullptr);  // the abstract parent
}

TEST(RecordIdentity, LookUpsByUidAndTitle)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("lookups")));
    auto *contact = ContactSchema::qzInsert(moc.get(), QStringLiteral("c1"), QStringLiteral("Müller GmbH"));
    auto *tag = TagSchema::qzInsert(moc.get(), QStringLiteral("t1"), QStringLiteral("Reise"));
    ASSERT_TRUE(moc->save());
    contact->setQzIsDeleted(true);
    ASSERT_TRUE(moc->save());

    EXPECT_EQ(ContactSchema::qzGetRecord(moc.get(), QStringLiteral("c1")), nullptr);  // deleted
    EXPECT_EQ(ContactSchema::qzGetRecordIncludingDeleted(moc.get(), QStringLiteral("c1")), contact);
    // Asked through BaseSchema, a look-up covers all kinds; asked through a kind, it finds only
    // records of that kind, as the look-up of "t1" among the contacts shows.
    EXPECT_EQ(BaseSchema::qzGetRecordIncludingDeleted(moc.get(), QStringLiteral("c1")), contact);  // any kind
    EXPECT_EQ(BaseSchema::qzGetRecord(moc.get(), QStringLiteral("t1")), tag);
    EXPECT_EQ(ContactSchema::qzGetRecord(moc.get(), QStringLiteral("t1")), nullptr);  // another kind
    // Titles match regardless of case and accents, so "muller gmbh" finds "Müller GmbH", but only
    // as a whole: "Reis" does not find "Reise".
    EXPECT_EQ(TagSchema::qzGetRecordWithTitle(moc.get(), QStringLiteral("REISE")), tag);
    EXPECT_EQ(TagSchema::qzGetRecordWithTitle(moc.get(), QStringLiteral("Reis")), nullptr);
    EXPECT_EQ(ContactSchema::qzGetRecordWithTitle(moc.get(), QStringLiteral("muller gmbh")), nullptr);  // deleted
    // Not saved, so the row in the file still says deleted. The look-up has to weigh the context's
    // pending changes against the rows to find the contact.
    contact->setQzIsDeleted(false);
    EXPECT_EQ(ContactSchema::qzGetRecordWithTitle(moc.get(), QStringLiteral("muller gmbh")), contact);  // unsaved, live
    EXPECT_EQ(TagSchema::qzGetRecord(nullptr, QStringLiteral("t1")), nullptr);
    EXPECT_EQ(TagSchema::qzGetRecord(moc.get(), QString()), nullptr);
    // A uid is compared as a value. Were it pasted into the query's text, this one would match the
    // tag.
    EXPECT_EQ(TagSchema::qzGetRecord(moc.get(), QStringLiteral("' OR 1=1 --")), nullptr);
}

TEST(RecordIdentity, SoftDeletionAndRestore)
{
    const QString path = storetest::storePath(QStringLiteral("softdelete"));
    auto moc = storetest::openMain(path);
    auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"));
    ASSERT_TRUE(moc->save());
    // Marking a record deleted also archives it, and taking the mark back clears both. The row
    // stays in the store, so a count without a predicate includes it.
    doc->setQzIsDeleted(true);
    EXPECT_TRUE(doc->qzIsDeleted());
    EXPECT_TRUE(doc->qzIsArchived());
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(moc->qzCount(u"DocumentSchema"), 1);  // marked, not removed
    EXPECT_EQ(moc->qzCount(u"DocumentSchema", qzPredicateNotDeleted()), 0);
    doc->setQzIsDeleted(false);
    EXPECT_FALSE(doc->qzIsDeleted());
    EXPECT_FALSE(doc->qzIsArchived());
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(moc->qzCount(u"DocumentSchema", qzPredicateActive()), 1);
}

TEST(RecordIdentity, KeyedSetters)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("keyed")));
    auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"), QStringLiteral("A"));
    ASSERT_TRUE(moc->save());
    QStringList told;
    // Collects the keys the context reports as changed, to tell the setters that notify from the
    // one that does not.
    moc->addValueObserver([&](BaseSchema *, const QString &key) { told.append(key); });

    // Setting the value a record already has is no change: nothing is reported and nothing needs
    // saving.
    doc->qzSetValue(QStringLiteral("A"), QStringLiteral("title"));  // already so
    EXPECT_FALSE(moc->hasChanges());
    {
        LogCapture log;
        // An unknown key is logged and ignored. The record stays unchanged, so a misspelt key
        // leaves no trace but the warning.
        doc->qzSetValue(QStringLiteral("x"), QStringLiteral("noSuchKey"));
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Warning: Key 'noSuchKey' is not supported by entity 'DocumentSchema'")), 1);
    }
    EXPECT_FALSE(moc->hasChanges());
    doc->qzSetValue(QStringLiteral("12.5"), QStringLiteral("gross"));  // loose text into a decimal
    EXPECT_EQ(doc->gross()->toString(), QStringLiteral("12.5"));
    doc->qzSetValue(QVariant(), QStringLiteral("title"));
    EXPECT_TRUE(doc->title().isNull());
    // Two entries for four calls: the title that stayed the same and the unknown key were not
    // reported.
    EXPECT_EQ(told, (QStringList{QStringLiteral("gross"), QStringLiteral("title")}));
    told.clear();
    // The primitive setter bypasses the observers, yet the key counts as changed and is written
    // with the next save. Use it only where nobody has to hear of the change.
    doc->qzSetPrimitiveValue(QVariant(qlonglong(5)), QStringLiteral("syncTime_"));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(doc->syncTime_(), 5);
    EXPECT_TRUE(doc->changedKeys().contains(QStringLiteral("syncTime_")));  // still saved
    // setValue tells by its result whether the value was taken: a key of another kind and text
    // that is no date are both refused.
    EXPECT_FALSE(doc->setValue(u"dueDays", 3));                             // a contact's key
    EXPECT_FALSE(doc->setValue(u"date", QStringLiteral("not a date")));
}

TEST(RecordSyncHistory, ReadsAndWrites)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("history")));
    auto *doc = DocumentSchema::qzInsert(moc.get());
    EXPECT_TRUE(doc->syncHistory().isEmpty());
    doc->setSyncHistory({});
    // An empty history is stored as an empty object, not as null.
    EXPECT_EQ(doc->syncHistory_(), QByteArray("{}"));
    doc->setSyncHistory({{QStringLiteral("title"), 3}, {QStringLiteral("gross"), 4}});
    EXPECT_EQ(doc->syncHistory().value(QStringLiteral("gross")).toInt(), 4);
    {
        LogCapture log;
        // A date inside the map has no JSON form here, so the whole assignment is refused and
        // logged. The earlier history remains, and title still reads 3.
        doc->setSyncHistory({{QStringLiteral("bad"), QVariant::fromValue(QDateTime::currentDateTime())}});
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Error syncHistory.set: ")), 1);
        EXPECT_EQ(doc->syncHistory().value(QStringLiteral("title")).toInt(), 3);  // kept
    }
    // The first row is valid JSON of the wrong shape, the second does not parse. Both read as an
    // empty history, each with a message of its own.
    const struct
    {
        QByteArray bytes;
        const char *warning;
    } damaged[] = {{"[]", "syncHistory.get: expected [String: Any], got "}, {"{not json", "Error syncHistory.get: "}};
    for (const auto &d : damaged) {
        LogCapture log;
        doc->setSyncHistory_(d.bytes);
        EXPECT_TRUE(doc->syncHistory().isEmpty());
        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(d.warning)), 1);
    }
}

TEST(RecordFetching, SortsCountsAndDictionaries)
{
    // The titles are ordered by the default locale, so the test sets a German one. The guard puts
    // the old locale back even when an ASSERT leaves the test early, so later tests do not run
    // under this one.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Restore { QLocale l; ~Restore() { QLocale::setDefault(l); } } restore{previous};
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("sorting")));
    const char *titles[] = {"beta", "Alpha", "älter", "Zulu", "gamma"};
    int n = 0;
    for (const char *t : titles) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(t));
        // n goes up in this line, so the next one already uses the new value. The records get the
        // categories even, odd, even, odd, even and, by integer division, the gross amounts 33,
        // 66, 100, 133 and 166.
        doc->setCategory(n++ % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        doc->setGross(Decimal(n * 100 / 3));
    }
    TagSchema::qzInsert(moc.get(), QString(), QStringLiteral("tag"));
    auto titlesOf = [](const QList<BaseSchema *> &records) {
        QStringList out;
        for (const BaseSchema *r : records)
            out.append(r->title());
        return out;
    };
    // The same fetches run twice, first on objects the file does not know yet, then on stored
    // rows. Both ways must filter, sort and cut alike.
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        if (saved) {
            ASSERT_TRUE(moc->save());
        }
        FetchRequest byTitle(QStringLiteral("DocumentSchema"));
        byTitle.sortDescriptors = {qzSortByTitle()};
        // A byte-wise order would give Alpha, Zulu, beta, gamma, älter instead.
        EXPECT_EQ(titlesOf(moc->qzFetchRequest(byTitle)),
                  (QStringList{"Alpha", "älter", "beta", "gamma", "Zulu"}));
        FetchRequest byGross(QStringLiteral("DocumentSchema"));
        byGross.sortDescriptors = {{QStringLiteral("gross"), false}};
        byGross.fetchLimit = 2;
        byGross.fetchOffset = 1;
        // From the largest down the amounts are 166, 133, 100, 66 and 33. The offset skips the
        // first and the limit takes two, 133 and 100, so the offset applies before the limit.
        EXPECT_EQ(titlesOf(moc->qzFetchRequest(byGross)), (QStringList{"Zulu", "älter"}));
        FetchRequest base(QStringLiteral("BaseSchema"));
        EXPECT_EQ(moc->qzFetchRequest(base).size(), 6);  // every kind
        EXPECT_EQ(moc->qzCount(u"BaseSchema"), 0);       // only records of exactly that entity
        EXPECT_EQ(moc->qzCount(u"DocumentSchema", Predicate::format("category == 'odd'")), 2);
    }
    // Groups the five documents by category and puts the size of each group under the key named by
    // countKey: three even and two odd.
    FetchRequest grouped(QStringLiteral("DocumentSchema"));
    grouped.resultType = FetchResultType::dictionary;
    grouped.propertiesToGroupBy = {QStringLiteral("category")};
    grouped.countKey = QStringLiteral("count");
    grouped.sortDescriptors = {{QStringLiteral("category")}};
    const QList<QVariantMap> groups = moc->qzFetchDictionaries(grouped);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].value(QStringLiteral("category")).toString(), QStringLiteral("even"));
    EXPECT_EQ(groups[0].value(QStringLiteral("count")).toInt(), 3);
    FetchRequest uidList(QStringLiteral("DocumentSchema"));
    uidList.resultType = FetchResultType::dictionary;
    uidList.propertiesToFetch = {QStringLiteral("uid")};
    EXPECT_EQ(moc->qzFetchDictionaries(uidList).size(), 5);
}

TEST(RecordStoreClosing, ClosedStoreFailsQuietly)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("closed")));
    auto *doc = DocumentSchema::qzInsert(moc.get());
    // The context outlives its store from here on. Each call below has to report this by its
    // result: saving gives false, fetching an empty list, inserting null.
    moc->persistentStoreCoordinator()->close();
    LogCapture log;
    EXPECT_FALSE(moc->qzSaveAndHandleError());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("CoreData: Cannot save - persistent store coordinator has no valid stores")), 1);
    EXPECT_TRUE(moc->qzFetch(u"DocumentSchema").isEmpty());
    EXPECT_EQ(moc->qzCount(u"DocumentSchema"), 0);
    EXPECT_EQ(DocumentSchema::qzInsert(moc.get()), nullptr);
    bool ran = false;
    // The block must not run at all, because its changes could not be saved.
    EXPECT_FALSE(moc->qzPerformAndWaitAndSave([&] { ran = true; }));
    EXPECT_FALSE(ran);
    // The record inserted before the closing is still there and still unsaved.
    EXPECT_TRUE(doc->hasChanges());  // nothing rolled back
}

TEST(RecordStoreClosing, ContextWithoutStore)
{
    auto moc = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
    LogCapture log;
    EXPECT_FALSE(moc->qzSaveAndHandleError());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("CoreData: Cannot save - no persistent store coordinator")), 1);
    // The result is an optional, so a block that did not run can be told from any value it might
    // have returned.
    EXPECT_FALSE(moc->performDirectAndWait([] { return 1; }).has_value());
    EXPECT_TRUE(moc->qzFetchRecords<DocumentSchema>(qzPredicateAll()).isEmpty());
}

// The journal's entries are part of their save's transaction: a save that
// fails leaves none, and dropped ones leave with the next save, or alone.
TEST(RecordStoreJournal, EntriesCommitWithTheirSaveAndLeaveWithALaterOne)
{
    const QString path = storetest::storePath(QStringLiteral("journal"));
    {
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
    }
    // A store written before the journal existed gets it when opened.
    ASSERT_TRUE(runSql(path, "DROP TABLE journal;"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    QStringList asked;
    // Called by a save with the changes about to be written; the bytes it returns become the data
    // of the save's entry. Here they are the uids of the inserted records followed by those of the
    // updated ones.
    moc->setSaveJournal([&](const SaveNotification &pending) {
        QStringList uids;
        for (const RecordChange &c : pending.inserted)
            uids << c.uid;
        for (const RecordChange &c : pending.updated)
            uids << c.uid;
        asked << uids.join(u',');
        return uids.join(u',').toUtf8();
    });
    std::vector<qint64> announced;
    // didSave carries the id of the entry written with the save, so a listener can mark or drop
    // that entry later.
    QObject::connect(moc.get(), &ManagedObjectContext::didSave,
                     [&](const SaveNotification &n) { announced.push_back(n.journalEntry); });

    auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-1"), QStringLiteral("One"));
    ASSERT_TRUE(moc->save());
    ASSERT_EQ(announced.size(), 1u);
    auto entries = store->journalEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, announced[0]);
    EXPECT_EQ(entries[0].data, QByteArray("doc-1"));
    // A new entry has the mark -1 until markJournalEntries gives it another.
    EXPECT_EQ(entries[0].mark, -1);
    ASSERT_TRUE(store->markJournalEntries({entries[0].id}, 7));
    EXPECT_EQ(store->journalEntries()[0].mark, 7);

    // A save the store refuses keeps neither its records nor its entry.
    ASSERT_TRUE(runSql(path, "CREATE TRIGGER refuse BEFORE UPDATE ON records BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    // The trigger refuses updates only, so it is this change of a stored record that makes the
    // save fail. The entry for it was already prepared, and the unchanged count shows that it was
    // rolled back with the record.
    doc->setTitle(QStringLiteral("Two"));
    EXPECT_FALSE(moc->save());
    EXPECT_EQ(store->journalEntries().size(), 1u);
    ASSERT_TRUE(runSql(path, "DROP TRIGGER refuse;"));

    // Dropped with the next save, which journals its own entry.
    moc->forgetJournalEntries({entries[0].id});
    // The title is still pending after the refused save, so this one writes it. In one go the old
    // entry leaves and a new one arrives, which keeps the number at one while the id changes.
    ASSERT_TRUE(moc->save());
    entries = store->journalEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, announced.back());
    EXPECT_NE(entries[0].id, announced.front());
    // With nothing else to save, the save runs for the drop alone.
    moc->forgetJournalEntries({entries[0].id});
    // Entries waiting to be dropped do not count as changes. Code that saves only when
    // hasChanges() is true has to ask hasJournalRemovals() as well.
    EXPECT_FALSE(moc->hasChanges());
    ASSERT_TRUE(moc->save());
    EXPECT_TRUE(store->journalEntries().empty());
    EXPECT_FALSE(moc->hasJournalRemovals());
    // Three calls: the first save, the refused one and its repetition. The save that only dropped
    // an entry did not ask for a new one.
    EXPECT_EQ(asked, QStringList({"doc-1", "doc-1", "doc-1"}));
}

namespace {

// The secondary indexes the records table has, read by a second connection.
QStringList recordIndexNames(const QString &path)
{
    QStringList names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // Indexes that SQLite makes itself for a UNIQUE or PRIMARY KEY constraint have no SQL text
        // and cannot be dropped. Leaving them out lets the list be empty during a bulk load.
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='records' AND sql IS NOT NULL",
                           -1, &stmt, nullptr);
        // The statement stays null when preparing failed, and the list is then empty.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    // Sorted, because indexes built again may be listed in another order, and the tests compare
    // whole lists.
    names.sort();
    return names;
}

} // namespace

// A rebuild saves its records in parts with the indexes left out, and has
// them built once at the end; its uid look-ups hold throughout, also those
// a new store answers without asking the file.
TEST(RecordStoreBulkLoad, PartsAreStoredWithoutIndexesThatTheEndBuildsOnce)
{
    const QString path = storetest::storePath(QStringLiteral("bulkload"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    // Taken before the load begins, as the measure for what its end has to restore.
    const QStringList indexes = recordIndexNames(path);
    ASSERT_FALSE(indexes.isEmpty());
    // Asked before anything was saved. The answer must not stick, since the same uid has to be
    // found after the first part.
    EXPECT_FALSE(store->containsUid(QStringLiteral("doc-0")));

    // The indexes have to be gone by the time the first part is saved, and stay away until
    // endBulkLoad().
    store->beginBulkLoad();
    for (int part = 0; part < 2; ++part) {
        // Part 0 makes doc-0 to doc-2 and part 1 makes doc-3 to doc-5, so part * 3 is the first
        // uid of the part just saved.
        for (int i = 0; i < 3; ++i)
            DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(part * 3 + i), QStringLiteral("Part %1").arg(part));
        ASSERT_TRUE(moc->save());
        EXPECT_EQ(recordIndexNames(path), QStringList()) << "part " << part;
        // The look-up has to find stored uids although no index is there to serve it.
        EXPECT_TRUE(store->containsUid(QStringLiteral("doc-%1").arg(part * 3)));
    }
    EXPECT_EQ(moc->qzCount(DocumentSchema::staticEntityName()), 6);

    ASSERT_TRUE(store->endBulkLoad());
    EXPECT_EQ(recordIndexNames(path), indexes);
    EXPECT_TRUE(store->endBulkLoad()) << "a second end has nothing to do";
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(store->containsUid(QStringLiteral("doc-%1").arg(i))) << i;
    // The end must not leave the look-up answering yes to everything; doc-6 is stored only after
    // this line.
    EXPECT_FALSE(store->containsUid(QStringLiteral("doc-6")));
    // Saves after the end keep the indexes.
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-6"), QStringLiteral("After"));
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(recordIndexNames(path), indexes);
    EXPECT_TRUE(store->containsUid(QStringLiteral("doc-6")));
}

// Cut short, a bulk load leaves the indexes out until the next opening.
TEST(RecordStoreBulkLoad, AnOpeningBuildsTheIndexesABulkLoadLeftOut)
{
    const QString path = storetest::storePath(QStringLiteral("bulkloadcut"));
    QStringList indexes;
    {
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        indexes = recordIndexNames(path);
        // No endBulkLoad() follows, so closing leaves a file with its rows but without the
        // indexes. The next opening has to notice that by itself.
        moc->persistentStoreCoordinator()->beginBulkLoad();
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-1"), QStringLiteral("One"));
        ASSERT_TRUE(moc->save());
        ASSERT_EQ(recordIndexNames(path), QStringList());
        moc->persistentStoreCoordinator()->close();
    }
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    EXPECT_EQ(recordIndexNames(path), indexes);
    EXPECT_TRUE(moc->persistentStoreCoordinator()->containsUid(QStringLiteral("doc-1")));
}

// A scan reads the store's committed rows on a connection of its own, so the
// predicate's functions and the decimal order must work there as in a fetch,
// and the contexts' unsaved changes stay unseen.
TEST(RecordStoreScan, ReadsTheCommittedRowsThePredicateSelects)
{
    const QString path = storetest::storePath(QStringLiteral("scan"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    // Three documents that differ in what the cases below select by: doc-b has no asset and a
    // small amount, and doc-c is soft-deleted.
    const struct
    {
        const char *uid;
        const char *title;
        const char *asset;
        int gross;
        bool deleted;
    } docs[] = {
        {"doc-a", "Invoice March", "asset-a", 120, false},
        {"doc-b", "Receipt", nullptr, 5, false},
        {"doc-c", "Old invoice", "asset-c", 900, true},
    };
    for (const auto &d : docs) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString::fromLatin1(d.uid), QString::fromUtf8(d.title));
        if (d.asset)
            doc->setAsset(QString::fromLatin1(d.asset));
        doc->setGross(Decimal(d.gross));
        doc->setQzIsDeleted(d.deleted);
    }
    TagSchema::qzInsert(moc.get(), QStringLiteral("tag-1"), QStringLiteral("Invoice"));
    ASSERT_TRUE(moc->save());
    // Not saved: no scan sees these.
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-unsaved"), QStringLiteral("Invoice draft"));
    // With this unsaved title doc-b would match the search for INVOICE; its absence from that case
    // shows that the scan reads the file and not the context.
    DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("doc-b"))->setTitle(QStringLiteral("Invoice now"));

    // A scan does no filtering of its own: the soft-deleted doc-c appears wherever the predicate
    // does not exclude it. The decimal case has a trap, as 5 compared as text is greater than 100,
    // so doc-b would slip in if amounts were not compared as numbers.
    const struct
    {
        const char *name;
        const char *entity;
        const char *predicate;  // empty: every row
        QStringList keys;
        QStringList rows;       // the values of each row joined by "|", sorted
        const char *error;      // set: the scan fails with this in its error
    } cases[] = {
        {"not deleted documents", "DocumentSchema", "(deleted_ <> TRUE)", {"uid", "asset"},
         {"doc-a|asset-a", "doc-b|"}, nullptr},
        {"folded text match", "DocumentSchema", "title CONTAINS[cd] 'INVOICE'", {"uid"}, {"doc-a", "doc-c"}, nullptr},
        {"decimal order", "DocumentSchema", "gross > 100", {"uid", "gross"}, {"doc-a|120", "doc-c|900"}, nullptr},
        {"every kind", "BaseSchema", "", {"uid"}, {"doc-a", "doc-b", "doc-c", "tag-1"}, nullptr},
        {"unknown key", "DocumentSchema", "", {"uid", "noSuchKey"}, {}, "noSuchKey"},
        {"nothing asked", "DocumentSchema", "", {}, {}, "nothing to fetch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request{QString::fromLatin1(c.entity)};
        if (*c.predicate)
            request.predicate = Predicate::format(QString::fromUtf8(c.predicate));
        request.propertiesToFetch = c.keys;
        QStringList rows;
        QString error;
        // The callback gets one row at a time, its values in the order of propertiesToFetch, and
        // returns true to go on.
        const bool read = store->scan(request, [&](const std::vector<QVariant> &values) {
            QStringList texts;
            // The variant's own toString() does not know Decimal, so such a value is taken out and
            // converted here. A missing asset gives empty text, hence "doc-b|".
            for (const QVariant &v : values)
                texts << (v.canConvert<Decimal>() ? v.value<Decimal>().toString() : v.toString());
            rows << texts.join(u'|');
            return true;
        }, &error);
        // Without sort descriptors the order of the rows is not fixed, so they are sorted before
        // comparing.
        rows.sort();
        if (c.error) {
            // A request that cannot be answered fails before the first row, so the callback never
            // sees part of a result.
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
            EXPECT_TRUE(rows.isEmpty());
        } else {
            EXPECT_TRUE(read) << error.toStdString();
            EXPECT_EQ(rows, c.rows);
        }
    }

    FetchRequest uids{DocumentSchema::staticEntityName()};
    uids.propertiesToFetch = {QStringLiteral("uid")};
    int seen = 0;
    // Returns true for the first row and false for the second, so the third document is not
    // visited. Stopping early still counts as success.
    EXPECT_TRUE(store->scan(uids, [&](const std::vector<QVariant> &) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2) << "the row that said stop is the last";

    store->close();
    QString error;
    // A closed store refuses the scan with an error and does not call back.
    EXPECT_FALSE(store->scan(uids, [](const std::vector<QVariant> &) {
        ADD_FAILURE() << "a row of a closed store";
        return true;
    }, &error));
    EXPECT_EQ(error, QStringLiteral("store is closed"));
}

// An opening adds what the store lacks and writes nothing to a store that
// has it all: a commit at every opening waited for the disk each time.
TEST(RecordStoreSetUp, OpeningWritesOnlyWhatTheStoreLacks)
{
    // Each row damages a complete store in at most one way and says whether the next opening has
    // to write.
    const struct
    {
        const char *name;
        const char *damage;  // SQL run before the opening; empty: none
        bool writes;
    } rows[] = {
        {"everything there", "", false},
        {"an index missing", "DROP INDEX records_uid;", true},
        {"the version missing", "DELETE FROM store_meta WHERE key = 'version';", true},
        {"the journal missing", "DROP TABLE journal;", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = storetest::storePath(QStringLiteral("opening-") + QString::fromLatin1(row.name).replace(u' ', u'-'));
        QStringList indexes;
        {
            auto moc = storetest::openMain(path);
            ASSERT_TRUE(moc);
            DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-1"), QStringLiteral("One"));
            ASSERT_TRUE(moc->save());
            indexes = recordIndexNames(path);
            // Closed before the damage is done, so that the plain connection is the last to leave
            // the file.
            moc->persistentStoreCoordinator()->close();
        }
        if (*row.damage) {
            ASSERT_TRUE(runSql(path, row.damage));
        }
        // The last connection to close folds the log into the file.
        ASSERT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        // In write-ahead mode a commit goes to the -wal file first, so a log that is no longer
        // empty shows that the opening wrote. A missing log has size 0 too.
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size() > 0, row.writes);
        // Whatever was damaged, the indexes are complete again and the record is still there, so a
        // repair does not rebuild the store from nothing.
        EXPECT_EQ(recordIndexNames(path), indexes);
        EXPECT_NE(DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("doc-1")), nullptr);
        EXPECT_TRUE(runSql(path, "SELECT 1 FROM journal LIMIT 1"));
        moc->persistentStoreCoordinator()->close();
        // The next opening finds it whole.
        auto again = storetest::openMain(path);
        ASSERT_TRUE(again);
        // An empty log after the second opening shows that the repair was committed; otherwise
        // each opening would write it again.
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
        again->persistentStoreCoordinator()->close();
    }
}

// A run of counts on a read connection of the store's own: what the
// contexts count from the store, all read from the commit the session
// began at, while saves go on beside it.
TEST(RecordStoreReadSession, CountsOneCommitWhileSavesGoOn)
{
    const QString path = storetest::storePath(QStringLiteral("readsession"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    const struct
    {
        const char *uid;
        const char *contact;
        bool star;
    } docs[] = {{"doc-a", "c1", true}, {"doc-b", "c1", false}, {"doc-c", "c2", false}, {"doc-d", nullptr, true}};
    for (const auto &d : docs) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString::fromLatin1(d.uid), QStringLiteral("Invoice"));
        if (d.contact)
            doc->setContact(QString::fromLatin1(d.contact));
        doc->setStar(d.star);
    }
    TagSchema::qzInsert(moc.get(), QStringLiteral("tag-1"), QStringLiteral("Tax"));
    ASSERT_TRUE(moc->save());

    // Counts the documents per contact through the session and returns texts such as "c1=2".
    // Documents without a contact form a group of their own, which reads as "=1" and sorts first.
    const auto byContact = [](RecordStore::ReadSession &session) {
        FetchRequest request{DocumentSchema::staticEntityName()};
        request.propertiesToFetch = {QStringLiteral("contact")};
        request.propertiesToGroupBy = {QStringLiteral("contact")};
        request.countKey = QStringLiteral("count");
        QList<QVariantMap> rows;
        QString error;
        EXPECT_TRUE(session.dictionaries(request, rows, &error)) << error.toStdString();
        QStringList out;
        for (const QVariantMap &row : rows)
            out << row.value(QStringLiteral("contact")).toString() + u'=' + row.value(QStringLiteral("count")).toString();
        out.sort();
        return out;
    };

    // Opened after the save, as the session sees the commit that is current when it begins.
    std::unique_ptr<RecordStore::ReadSession> session = store->openReadSession();
    ASSERT_TRUE(session);
    // The count is -1 when the request cannot be answered, which keeps a failure apart from a
    // count of 0. For BaseSchema the request covers all kinds, four documents and the tag.
    const struct
    {
        const char *name;
        const char *entity;
        const char *predicate; // empty: every row
        qint64 count;          // -1: the count fails
    } cases[] = {
        {"every document", "DocumentSchema", "", 4},
        {"starred", "DocumentSchema", "star == TRUE", 2},
        {"no contact", "DocumentSchema", "contact == nil", 1},
        {"one contact", "DocumentSchema", "contact == 'c1'", 2},
        {"every kind", "BaseSchema", "", 5},
        {"unknown key", "DocumentSchema", "noSuchKey == 1", -1},
        {"unknown entity", "NoSuchSchema", "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request{QString::fromLatin1(c.entity)};
        if (*c.predicate)
            request.predicate = Predicate::format(QString::fromUtf8(c.predicate));
        QString error;
        EXPECT_EQ(session->count(request, &error), c.count);
        // The error text has to be empty exactly when the count succeeded.
        EXPECT_EQ(error.isEmpty(), c.count >= 0) << error.toStdString();
        if (c.count >= 0) {
            // At this point the context has no unsaved changes, so its count and that of the store
            // must agree.
            EXPECT_EQ(moc->count(request), c.count) << "the contexts count the same";
        }
    }
    EXPECT_EQ(byContact(*session), (QStringList{"=1", "c1=2", "c2=1"}));

    // A save while the session is open goes through, and the session goes
    // on reading the commit it began at.
    auto *added = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-e"), QStringLiteral("Invoice"));
    added->setContact(QStringLiteral("c2"));
    ASSERT_TRUE(moc->save());
    FetchRequest documents{DocumentSchema::staticEntityName()};
    // Five documents are stored by now, but the session still counts four. Had it moved on to the
    // new commit between two counts, the numbers of one page would not fit together.
    EXPECT_EQ(session->count(documents), 4);
    EXPECT_EQ(byContact(*session), (QStringList{"=1", "c1=2", "c2=1"}));
    // A session never catches up; to see the newer commit it is ended and another one opened.
    session.reset();

    session = store->openReadSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->count(documents), 5);
    // The new document went to c2, so that group alone grows.
    EXPECT_EQ(byContact(*session), (QStringList{"=1", "c1=2", "c2=2"}));
    // The session is ended before its store is closed.
    session.reset();

    store->close();
    QString error;
    EXPECT_FALSE(store->openReadSession(&error));
    EXPECT_EQ(error, QStringLiteral("store is closed"));
}

namespace {

// The resident kibibytes of the process's mappings of file (the store file
// itself, not its -shm or -wal beside it).
qint64 residentMappedKiB(const QString &file)
{
    // The system lists mappings by their resolved path, so symbolic links in the given path are
    // resolved before comparing.
    const QString wanted = QFileInfo(file).canonicalFilePath();
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    // Where this Linux file cannot be read the result is -1, which is not the 0 the caller
    // expects, so the check fails visibly instead of passing without having measured.
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool inFile = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's first line starts with its address in lower-case hex,
        // "start-end perms offset dev inode path"; its fields are "Key: ...".
        if (std::isxdigit(static_cast<unsigned char>(line.at(0))) && !std::isupper(static_cast<unsigned char>(line.at(0)))) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A mapping without a file has fewer than six fields and does not match. The flag
            // holds for the field lines that follow, until the next mapping begins.
            inFile = fields.size() >= 6 && QString::fromUtf8(fields.at(5)) == wanted;
        } else if (inFile && line.startsWith("Rss:")) {
            // The line reads like "Rss: 12 kB": what follows the colon is trimmed and its first
            // word, 12, is added.
            total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

// Documents doc-0 … whose notes are `notes` and their number.
void insertNotedDocuments(ManagedObjectContext &moc, int documents, const QString &notes)
{
    // The number at the end makes the notes of each document differ: with kNotes, doc-12 has 8000
    // letters and then "12", 8002 characters in all.
    for (int i = 0; i < documents; ++i)
        DocumentSchema::qzInsert(&moc, QStringLiteral("doc-%1").arg(i), QStringLiteral("Invoice %1").arg(i))
            ->setNotes(notes + QString::number(i));
}

// With the 8000 letters below this makes 48,000,000 characters of one byte each, nearly 46 MiB.
// The limits in the memory tests rest on this size and on the caches being smaller, so change them
// together.
constexpr int kNotedDocuments = 6000;
const QString kNotes = QString(8000, u'n');

// A store of kNotedDocuments documents with kNotes as their notes, saved;
// null when it could not be made.
std::shared_ptr<tavrel::model::ManagedObjectContext> savedNotedStore(const QString &path)
{
    auto moc = storetest::openMain(path);
    if (!moc)
        return nullptr;
    insertNotedDocuments(*moc, kNotedDocuments, kNotes);
    // The returned context is what keeps the store open; resetting it lets the caller start with a
    // fresh connection.
    return moc->save() ? moc : nullptr;
}

// Every document's notes read as dictionaries; what was read, in characters.
qint64 notesReadAsDictionaries(ManagedObjectContext &moc)
{
    // Fetches a single column as dictionaries, without making record objects. Adding up the
    // lengths lets the caller check that every row was read, without keeping them all itself.
    FetchRequest request(DocumentSchema::staticEntityName());
    request.resultType = FetchResultType::dictionary;
    request.propertiesToFetch = {QStringLiteral("notes")};
    qint64 read = 0;
    for (const QVariantMap &row : moc.qzFetchDictionaries(request))
        read += row.value(QStringLiteral("notes")).toString().size();
    return read;
}

} // namespace

// A large library's whole list read at once (the first list, the
// dashboard's page) must not stay in the process: read through a memory
// map, every page of the file stayed resident while the store was open, and
// a page cache sized for writes stayed full after them.
TEST(RecordStoreMemory, ReadingEveryRowKeepsNeitherTheFileNorAWritesCache)
{
    const QString path = storetest::storePath(QStringLiteral("memory"));
    // About 48 MiB of rows, half as much again as the page caches of the
    // connections a read may go through (the contexts' 16 MiB, a reader's 8).
    auto moc = savedNotedStore(path);
    ASSERT_TRUE(moc);
    const int documents = kNotedDocuments;
    const QString &notes = kNotes;
    // Makes sure that the file is well above the bound; a smaller one would pass the checks
    // without proving anything.
    ASSERT_GT(QFileInfo(path).size(), 44 * 1024 * 1024);
    // Those page caches and some room, well below the rows.
    constexpr qint64 bound = 32 * 1024 * 1024;
    // Counts what SQLite has allocated in the whole process, over all its connections. The record
    // objects that the context still holds are not part of it.
    EXPECT_LT(sqlite3_memory_used(), bound) << "the save's page cache was given back";

    // Three ways to read all rows: as objects of the main context, as dictionaries, and as objects
    // of a private context that ends with its read.
    const struct
    {
        const char *name;
        std::function<qint64()> read; // what it read, in characters
    } reads[] = {
        {"every document's values in the main context",
         [&] {
             qint64 read = 0;
             for (const BaseSchema *record : moc->qzFetchRequest(FetchRequest(DocumentSchema::staticEntityName())))
                 read += static_cast<const DocumentSchema *>(record)->notes().size();
             return read;
         }},
        {"every row's notes as dictionaries", [&] { return notesReadAsDictionaries(*moc); }},
        {"every row's notes in a private context", [&] {
             const auto child = moc->qzNewPrivateContext();
             // The optional is empty when the block did not run; here the store is open, so it
             // holds the sum.
             return *child->performDirectAndWait([&] {
                 qint64 read = 0;
                 for (const BaseSchema *record : child->qzFetchRequest(FetchRequest(DocumentSchema::staticEntityName())))
                     read += static_cast<const DocumentSchema *>(record)->notes().size();
                 return read;
             });
         }},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.name);
        // At least 6000 * 8000 characters; the numbers at the end of the notes bring the sum
        // slightly above that.
        EXPECT_GE(r.read(), qint64(documents) * notes.size()) << "every row was read";
        // Not one page of the store file may be resident through a mapping, whatever SQLite's own
        // count says, as mapped pages do not appear in that count.
        EXPECT_EQ(residentMappedKiB(path), 0);
        EXPECT_LT(sqlite3_memory_used(), bound);
    }
}

// The text index built in the background, whose writes go through the
// contexts' connection, and no save's rows left waiting for it.
bool textIndexSettled(const QString &path)
{
    // Opens a new read-only connection for each look, so nothing is held on the file while
    // waiting. A missing table or entry does not count as ready, which covers an index whose
    // building has not begun.
    const auto settled = [&] {
        sqlite3 *db = nullptr;
        bool ready = false;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT (SELECT value FROM store_meta WHERE key='textIndex') = 'ready'"
                                   " AND (SELECT count(*) FROM records_text_pending) = 0",
                                   -1, &stmt, nullptr)
                    == SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                ready = sqlite3_column_int(stmt, 0) == 1;
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return ready;
    };
    // Looks again every 20 milliseconds and gives up after a minute, so a stuck build fails the
    // test instead of hanging it.
    QDeadlineTimer deadline(60000);
    while (!settled()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A read of every row streams through a connection's page cache: what it
// leaves there is its own last pages, which the next read of a few rows (a
// search, a record's row) will not find again, so they go back once it ended;
// a reader kept for the next read off the main thread keeps no more than a
// lookup's. A read smaller than the cache keeps its pages for the next read
// of them.
TEST(RecordStoreMemory, AReadOfEveryRowLeavesNoFullPageCacheBehind)
{
    const QString path = storetest::storePath(QStringLiteral("streamed"));
    // About 48 MiB of rows, three times the contexts' cache.
    auto moc = savedNotedStore(path);
    ASSERT_TRUE(moc);
    const int documents = kNotedDocuments;
    const QString &notes = kNotes;
    ASSERT_TRUE(textIndexSettled(path));
    // The first context did the writing. Dropping it and opening the file again gives a connection
    // whose cache holds nothing from the inserts.
    moc.reset();
    moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    // Waited for again, because work on the text index after the opening would use the same
    // connection and blur the measure taken next.
    ASSERT_TRUE(textIndexSettled(path));
    const qint64 opened = sqlite3_memory_used();

    // About 6 MiB of rows, well within the cache: kept.
    FetchRequest some(DocumentSchema::staticEntityName());
    // 700 documents of 8000 characters are 5.6 million bytes, over 5 MiB, so the 4 MiB expected to
    // stay leave some room.
    some.fetchLimit = 700;
    qint64 read = 0;
    for (const BaseSchema *record : moc->qzFetchRequest(some))
        read += static_cast<const DocumentSchema *>(record)->notes().size();
    EXPECT_GE(read, 700 * notes.size());
    EXPECT_GT(sqlite3_memory_used() - opened, 4 * 1024 * 1024) << "a read within the cache keeps its pages";

    // Left at most: a few pages the read's statements still hold, the
    // schema, the statements.
    constexpr qint64 left = 2 * 1024 * 1024;
    const struct
    {
        const char *name;
        std::function<qint64()> read; // what it read, in characters
    } reads[] = {
        {"every row's notes on the main thread", [&] { return notesReadAsDictionaries(*moc); }},
        {"every row's notes in a private context off the main thread (a reader)", [&] {
             // The private context is made on this thread but does its reading on the worker,
             // where a reader connection answers.
             const auto child = moc->qzNewPrivateContext();
             qint64 length = 0;
             std::thread worker([&] {
                 length = child->performDirectAndWait([&] {
                               qint64 notesLength = 0;
                               for (const BaseSchema *record :
                                    child->qzFetchRequest(FetchRequest(DocumentSchema::staticEntityName())))
                                   notesLength += static_cast<const DocumentSchema *>(record)->notes().size();
                               return notesLength;
                           }).value_or(0);
             });
             // Joined before length is read, so the two threads never touch it at the same time.
             worker.join();
             return length;
         }},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.name);
        EXPECT_GE(r.read(), qint64(documents) * notes.size()) << "every row was read";
        EXPECT_LT(sqlite3_memory_used() - opened, left);
    }
}

// The uids of stored rows by their keys, as the dashboard's pages of a whole
// list ask for them: in the keys' order, a key asked twice answered twice,
// and a key of no stored row (removed, or never one) a null string. The
// same off the main thread, where a reader of its own answers.
TEST(RecordStoreUidsOfRows, AnswersEachKeyInItsPlace)
{
    const QString path = storetest::storePath(QStringLiteral("uidsofrows"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    std::vector<DocumentSchema *> docs;
    for (int i = 0; i < 4; ++i)
        docs.push_back(DocumentSchema::qzInsert(moc.get(), QStringLiteral("row-%1").arg(i), QStringLiteral("Row %1").arg(i)));
    ASSERT_TRUE(moc->save());
    std::vector<qint64> keys;
    for (const DocumentSchema *doc : docs)
        keys.push_back(doc->objectID().pk);
    // Guards the cases below: a key of 0 would belong to no stored row and make their answers
    // meaningless.
    ASSERT_TRUE(std::all_of(keys.cbegin(), keys.cend(), [](qint64 pk) { return pk != 0; }));
    // Copied before the document is deleted, so the test has a key that was once valid.
    const qint64 removedKey = keys[3];
    moc->deleteObject(docs[3]);
    ASSERT_TRUE(moc->save());
    // Lies 1000 above the largest key given out, so no row has ever had it.
    const qint64 neverKey = *std::max_element(keys.cbegin(), keys.cend()) + 1000;

    struct Case
    {
        const char *name;
        std::vector<qint64> pks;
        QStringList uids;
    };
    const QString none;
    const Case cases[] = {
        {"none asked", {}, {}},
        {"in the keys' order", {keys[2], keys[0], keys[1]}, {QStringLiteral("row-2"), QStringLiteral("row-0"), QStringLiteral("row-1")}},
        {"a key twice", {keys[1], keys[1]}, {QStringLiteral("row-1"), QStringLiteral("row-1")}},
        {"a removed row and none", {keys[0], removedKey, neverKey}, {QStringLiteral("row-0"), none, none}},
    };
    for (const bool worker : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (worker ? ", on a worker" : ", on the main thread"));
            // Starts with an old entry in the list: the call has to replace what is there, also
            // when no keys are asked for.
            QStringList uids{QStringLiteral("left from before")};
            bool read = false;
            // The same call serves both rounds. The worker is joined at once, so the captured
            // variables are not shared while it runs.
            const auto ask = [&] { read = store->uidsOfRows(c.pks, uids); };
            if (worker)
                std::thread(ask).join();
            else
                ask();
            ASSERT_TRUE(read);
            EXPECT_EQ(uids, c.uids);
            // A null string compares equal to an empty one, so the comparison above would not
            // notice a missing row that was answered with an empty uid.
            for (qsizetype i = 0; i < uids.size(); ++i)
                EXPECT_EQ(uids[i].isNull(), c.uids[i].isNull()) << i;
        }
    }
}
