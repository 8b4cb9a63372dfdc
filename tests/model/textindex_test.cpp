#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/store/recordstore.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/textindex.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

// The first column of the first row of a query, on a connection of its own
// that knows the store's text functions.
QString firstText(const QString &path, const char *sql, const QList<QByteArray> &arguments)
{
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        textindex::registerFunctions(db);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            for (int i = 0; i < arguments.size(); ++i)
                sqlite3_bind_text(stmt, i + 1, arguments[i].constData(), int(arguments[i].size()), SQLITE_STATIC);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

QString metaValue(const QString &path, const char *key)
{
    return firstText(path, "SELECT value FROM store_meta WHERE key=?", {key});
}

bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int pendingRows(const QString &path)
{
    return firstText(path, "SELECT count(*) FROM records_text_pending", {}).toInt();
}

// The index whole: built, and no save's rows still waiting for it.
bool waitForIndex(const QString &path)
{
    QDeadlineTimer deadline(60000);
    while (metaValue(path, "textIndex") != QLatin1String("ready") || pendingRows(path) != 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QStringList uidsOf(const QList<BaseSchema *> &records)
{
    QStringList uids;
    for (const BaseSchema *r : records)
        uids.append(r->uid());
    uids.sort();
    return uids;
}

// The same question asked of the store and of every record in memory.
QStringList fetched(ManagedObjectContext *moc, const Predicate &p)
{
    return uidsOf(moc->qzFetch(DocumentSchema::staticEntityName(), p));
}

QStringList scanned(ManagedObjectContext *moc, const Predicate &p)
{
    QList<BaseSchema *> all = moc->qzFetch(DocumentSchema::staticEntityName());
    all.erase(std::remove_if(all.begin(), all.end(), [&](BaseSchema *r) { return !p.evaluate(*r); }), all.end());
    return uidsOf(all);
}

struct Text
{
    const char *uid;
    const char *content;
    const char *notes;
    const char *title;
};

// German and English texts, with the characters a pattern could misuse.
const Text kTexts[] = {
    {"de-1", "Rechnung Nr. 4711 der Müller GmbH, Straße des 17. Juni", "bezahlt per Überweisung", "Büromaterial"},
    {"de-2", "GRÜNE ENERGIE AG – Abschlagszahlung für März", nullptr, "Strom"},
    {"de-3", "Quittung: Café Zürich, 2 × Cappuccino", "Geschäftsessen mit Kunde", nullptr},
    {"en-1", "Invoice #2024-001 from Acme Corp. Total due: 1,234.56 USD", "late fee waived", "Acme invoice"},
    {"en-2", "Receipt: 100% cotton shirt, size_L; \"special\" offer", nullptr, "Shirt"},
    {"en-3", "Naïve café résumé service -- OR NEAR(x) AND \"quoted\" *", "muller", nullptr},
    // Every trigram of "banana" and "erberatung" without either word.
    {"de-4", "Steuerberater kauft Bananen", nullptr, "Beratung"},
    {"none", nullptr, nullptr, nullptr},
};

class TextIndexTest : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        path = storetest::storePath(QStringLiteral("textindex-") + QString::number(qHash(QString::fromUtf8(GetParam()))));
        moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        for (const Text &t : kTexts) {
            DocumentSchema *d = DocumentSchema::qzInsert(moc.get(), QString::fromLatin1(t.uid));
            if (t.content)
                d->setContent(QString::fromUtf8(t.content));
            if (t.notes)
                d->setNotes(QString::fromUtf8(t.notes));
            if (t.title)
                d->setTitle(QString::fromUtf8(t.title));
            d->setCurrencyCode(QString::fromLatin1(t.uid).startsWith(u'd') ? QStringLiteral("EUR") : QStringLiteral("USD"));
        }
        // A contact's text is not the documents' and never found by their fetch.
        ContactSchema::qzInsert(moc.get(), QStringLiteral("contact-1"), QStringLiteral("Müller GmbH"));
        ASSERT_TRUE(moc->save());
        ASSERT_EQ(metaValue(path, "textIndex"), QStringLiteral("ready"));
    }

    QString path;
    std::shared_ptr<ManagedObjectContext> moc;
};

// Each pattern is sought with every indexed key on its own and with the OR of
// all of them, as the search builds it; the store's answer must be the
// in-memory one, with the index and without it.
TEST_P(TextIndexTest, AnswersContainsAsTheScanDoes)
{
    const QString pattern = QString::fromUtf8(GetParam());
    QList<Predicate> any;
    for (const char *key : {"content", "notes", "title", "name", "currencyCode"}) {
        const Predicate p = Predicate::format(QStringLiteral("%K CONTAINS[cd] %@"), {QString::fromLatin1(key), pattern});
        EXPECT_EQ(fetched(moc.get(), p), scanned(moc.get(), p)) << key;
        any.append(p);
    }
    const Predicate all = Predicate::orPredicate(any);
    const QStringList expected = scanned(moc.get(), all);
    EXPECT_EQ(fetched(moc.get(), all), expected);
    EXPECT_EQ(fetched(moc.get(), Predicate::notPredicate(all)), scanned(moc.get(), Predicate::notPredicate(all)));
    // Beside a test the index does not answer, in one OR.
    const Predicate mixed =
        Predicate::orPredicate({all, Predicate::format(QStringLiteral("uid == %@"), {QStringLiteral("none")})});
    EXPECT_EQ(fetched(moc.get(), mixed), scanned(moc.get(), mixed));

    // Beside another word in one AND, as a search of two words asks.
    QList<Predicate> other;
    for (const char *key : {"content", "notes", "title"})
        other.append(Predicate::format(QStringLiteral("%K CONTAINS[cd] %@"), {QString::fromLatin1(key), QStringLiteral("gmbh")}));
    const Predicate both = Predicate::andPredicate({all, Predicate::orPredicate(other)});
    EXPECT_EQ(fetched(moc.get(), both), scanned(moc.get(), both));
    const Predicate negated = Predicate::andPredicate({Predicate::notPredicate(all), Predicate::orPredicate(other)});
    EXPECT_EQ(fetched(moc.get(), negated), scanned(moc.get(), negated));

    // The same store without a whole index scans, and answers alike.
    moc->persistentStoreCoordinator()->close();
    ASSERT_TRUE(runSql(path, "UPDATE store_meta SET value='0' WHERE key='textIndex'; DELETE FROM records_text;"));
    auto scanning = storetest::openMain(path);
    ASSERT_TRUE(scanning);
    EXPECT_EQ(fetched(scanning.get(), all), expected);
    EXPECT_EQ(fetched(scanning.get(), both), scanned(scanning.get(), both));
}

INSTANTIATE_TEST_SUITE_P(Patterns, TextIndexTest,
                         ::testing::Values("muller",          // ü folded, in content, notes and a contact
                                           "MÜLLER GMBH",     // case and diacritics in the pattern
                                           "strasse",         // ß against ss: whatever the folding says
                                           "grüne energie",   // across a space
                                           "uberweisung", "cafe", "zurich", "naive", "resume",
                                           "100%",            // % is no wildcard
                                           "size_l",          // nor is _
                                           "e_l",             // and _ matches no other character
                                           "\"special\"",     // quotes of the FTS language
                                           "\"quoted\" *", "OR NEAR(x)", "-- or", "{title} : acme",
                                           "') OR 1=1 --",    // bound, never spliced
                                           "1,234.56", "2024-001",
                                           "eur",             // the currency column
                                           "ab", "ü", "x",   // too short for trigrams: scanned
                                           "no such text",
                                           "banana", "ananan", // trigrams all there, in another order
                                           "erberatung",      // trigrams spread over two columns
                                           "bananen",
                                           // Longer than the trigrams a look-up asks for, the same
                                           // and with one character changed in the middle.
                                           "rechnung nr. 4711 der müller gmbh, straße",
                                           "rechnung nr. 4712 der müller gmbh, straße"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return "p" + std::to_string(info.index);
                         });

// Every way a record's text changes reaches the index in the same save.
TEST(TextIndexUpkeep, FollowsSavesChildContextsAndRemovals)
{
    const QString path = storetest::storePath(QStringLiteral("textindex-upkeep"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    const Predicate word = Predicate::format(QStringLiteral("content CONTAINS[cd] %@"), {QStringLiteral("zahlung")});
    DocumentSchema *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-1"));
    doc->setContent(QStringLiteral("Abschlagszahlung"));
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(fetched(moc.get(), word), QStringList{QStringLiteral("doc-1")});

    doc->setContent(QStringLiteral("Gutschrift"));
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(fetched(moc.get(), word), QStringList());

    // A background context, as an import or a sync writes.
    auto child = moc->qzNewPrivateContext();
    child->performAndWait([&] {
        DocumentSchema *other = DocumentSchema::qzInsert(child.get(), QStringLiteral("doc-2"));
        other->setContent(QStringLiteral("Ratenzahlung"));
        ASSERT_TRUE(child->save());
    });
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(fetched(moc.get(), word), QStringList{QStringLiteral("doc-2")});

    // Changing another value leaves the text found.
    DocumentSchema *two = DocumentSchema::qzGetRecord(moc.get(), QStringLiteral("doc-2"));
    ASSERT_NE(two, nullptr);
    two->setStar(true);
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(fetched(moc.get(), word), QStringList{QStringLiteral("doc-2")});

    moc->deleteObject(two);
    ASSERT_TRUE(moc->save());
    EXPECT_EQ(fetched(moc.get(), word), QStringList());
    moc->persistentStoreCoordinator()->close();

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM records_text", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "one row for the one record left";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A store written before the index, small or large, and a rebuild's bulk
// load get the index without losing what is saved meanwhile.
TEST(TextIndexUpkeep, OlderStoresAndBulkLoadsGetTheirIndexBuilt)
{
    const struct
    {
        const char *name;
        int documents;
    } rows[] = {
        {"small", 20},
        {"large, built in the background", 2600},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = storetest::storePath(QStringLiteral("textindex-older-%1").arg(row.documents));
        {
            auto moc = storetest::openMain(path);
            ASSERT_TRUE(moc);
            for (int i = 0; i < row.documents; ++i)
                DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i))
                    ->setContent(QStringLiteral("Beleg %1 über Büromaterial").arg(i));
            ASSERT_TRUE(moc->save());
            moc->persistentStoreCoordinator()->close();
        }
        // As a store of the version before the index was kept.
        ASSERT_TRUE(runSql(path, "DROP TABLE records_text; DELETE FROM store_meta WHERE key='textIndex';"));
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        const Predicate p = Predicate::format(QStringLiteral("content CONTAINS[cd] %@"), {QStringLiteral("buromaterial")});
        // Right away, while the index may still be built, the answer is whole.
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-new"))->setContent(QStringLiteral("Büromaterial"));
        ASSERT_TRUE(moc->save());
        EXPECT_EQ(fetched(moc.get(), p).size(), row.documents + 1);
        ASSERT_TRUE(waitForIndex(path));
        EXPECT_EQ(fetched(moc.get(), p).size(), row.documents + 1);

        // A rebuild stores its records without the index, which its end builds.
        const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
        store->beginBulkLoad();
        EXPECT_NE(metaValue(path, "textIndex"), QStringLiteral("ready"));
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-bulk"))->setContent(QStringLiteral("BÜROMATERIAL"));
        ASSERT_TRUE(moc->save());
        EXPECT_EQ(fetched(moc.get(), p).size(), row.documents + 2);
        ASSERT_TRUE(store->endBulkLoad());
        ASSERT_TRUE(waitForIndex(path));
        EXPECT_EQ(fetched(moc.get(), p).size(), row.documents + 2);
        store->close();
    }
}

// The records of a store as a context that holds none in memory reads them:
// only the store answers.
QStringList fetchedAfresh(const std::shared_ptr<RecordStore> &store, const Predicate &p)
{
    auto reader = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
    reader->setPersistentStoreCoordinator(store);
    return fetched(reader.get(), p);
}

Predicate containing(const char *pattern)
{
    return Predicate::format(QStringLiteral("content CONTAINS[cd] %@"), {QString::fromUtf8(pattern)});
}

struct Found
{
    const char *pattern;
    QStringList uids;
};

void insertDocuments(ManagedObjectContext *moc, const QList<std::pair<const char *, const char *>> &documents)
{
    for (const auto &[uid, content] : documents)
        DocumentSchema::qzInsert(moc, QString::fromLatin1(uid))->setContent(QString::fromUtf8(content));
}

// A save's texts are indexed after it, many saves' in one go; a search in
// between must answer from what the save stored, not from the index entry
// the row had before.
TEST(TextIndexPending, SearchesFollowASaveBeforeAndAfterItsRowsAreIndexed)
{
    const struct
    {
        const char *name;
        std::function<void(ManagedObjectContext *)> change;
        std::vector<Found> found;
    } rows[] = {
        {"inserted",
         [](ManagedObjectContext *moc) { insertDocuments(moc, {{"doc-new", "Kaffeebohnen aus Kolumbien"}}); },
         {{"kaffeebohnen", {QStringLiteral("doc-new")}}, {"zahlung", {QStringLiteral("doc-1"), QStringLiteral("doc-2")}}}},
        {"updated",
         [](ManagedObjectContext *moc) {
             DocumentSchema::qzGetRecord(moc, QStringLiteral("doc-1"))->setContent(QStringLiteral("Gutschrift April"));
         },
         {{"gutschrift", {QStringLiteral("doc-1")}}, {"abschlagszahlung", {}}, {"zahlung", {QStringLiteral("doc-2")}}}},
        {"removed",
         [](ManagedObjectContext *moc) { moc->deleteObject(DocumentSchema::qzGetRecord(moc, QStringLiteral("doc-2"))); },
         {{"ratenzahlung", {}}, {"zahlung", {QStringLiteral("doc-1")}}}},
        {"another value changed",
         [](ManagedObjectContext *moc) { DocumentSchema::qzGetRecord(moc, QStringLiteral("doc-2"))->setStar(true); },
         {{"ratenzahlung", {QStringLiteral("doc-2")}}}},
    };
    bool searchedBeforeIndexing = false;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = storetest::storePath(QStringLiteral("textindex-pending-") + QString::fromLatin1(row.name));
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        insertDocuments(moc.get(), {{"doc-1", "Abschlagszahlung März"}, {"doc-2", "Ratenzahlung Juni"}});
        ASSERT_TRUE(moc->save());
        ASSERT_TRUE(waitForIndex(path));

        row.change(moc.get());
        ASSERT_TRUE(moc->save());
        const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
        for (const Found &f : row.found)
            EXPECT_EQ(fetchedAfresh(store, containing(f.pattern)), f.uids) << f.pattern << ", right after the save";
        searchedBeforeIndexing = searchedBeforeIndexing || pendingRows(path) > 0;
        ASSERT_TRUE(waitForIndex(path));
        for (const Found &f : row.found)
            EXPECT_EQ(fetchedAfresh(store, containing(f.pattern)), f.uids) << f.pattern << ", once indexed";
        store->close();
    }
    EXPECT_TRUE(searchedBeforeIndexing) << "every search came after the rows were indexed";
}

// What a kill right after a save leaves: the records written, their rows
// listed, the index as it was. Searched behind an open store, whose builder
// nothing wakes, and after opening it again, which indexes them.
TEST(TextIndexPending, RowsLeftPendingAreSearchedByTheirTextAndIndexedOnOpening)
{
    const char *const leftPending =
        "UPDATE records SET content='Gutschrift April' WHERE uid='doc-1';"
        "DELETE FROM records_text WHERE rowid=(SELECT pk FROM records WHERE uid='doc-2');"
        "INSERT INTO records_text_pending SELECT pk FROM records WHERE uid IN ('doc-1','doc-2','doc-3');"
        "DELETE FROM records WHERE uid='doc-3';";
    const std::vector<Found> found{{"gutschrift", {QStringLiteral("doc-1")}},
                                   {"abschlagszahlung", {}},
                                   {"ratenzahlung", {QStringLiteral("doc-2")}},
                                   {"kaffeebohnen", {}},
                                   {"zahlung", {QStringLiteral("doc-2"), QStringLiteral("doc-4")}}};
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "behind the open store");
        const QString path = storetest::storePath(QStringLiteral("textindex-left-%1").arg(int(reopened)));
        auto moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        insertDocuments(moc.get(), {{"doc-1", "Abschlagszahlung März"},
                                    {"doc-2", "Ratenzahlung Juni"},
                                    {"doc-3", "Kaffeebohnen"},
                                    {"doc-4", "Teilzahlung"}});
        ASSERT_TRUE(moc->save());
        std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
        if (reopened) {
            store->close();
            EXPECT_EQ(pendingRows(path), 0) << "a close indexes what its saves listed";
        } else {
            ASSERT_TRUE(waitForIndex(path));
        }
        ASSERT_TRUE(runSql(path, leftPending));
        ASSERT_EQ(pendingRows(path), 3);
        if (reopened) {
            moc = storetest::openMain(path);
            ASSERT_TRUE(moc);
            store = moc->persistentStoreCoordinator();
            EXPECT_EQ(pendingRows(path), 0);
        }
        for (const Found &f : found)
            EXPECT_EQ(fetchedAfresh(store, containing(f.pattern)), f.uids) << f.pattern;
        // The next save's catch-up takes the rows listed before it too.
        insertDocuments(moc.get(), {{"doc-5", "Beleg"}});
        ASSERT_TRUE(moc->save());
        ASSERT_TRUE(waitForIndex(path));
        for (const Found &f : found)
            EXPECT_EQ(fetchedAfresh(store, containing(f.pattern)), f.uids) << f.pattern << ", once indexed";
        EXPECT_EQ(firstText(path, "SELECT count(*) FROM records_text", {}).toInt(), 4);
        store->close();
    }
}

// Many rows listed when the store closes (a large save just before) are
// left to the next opening, whose builder takes them in the background, so
// the closing does not index them all first; searches in between test
// those rows' own texts.
TEST(TextIndexPending, ManyRowsListedAtTheCloseAreIndexedAfterTheNextOpening)
{
    constexpr int documents = 2100;
    const QString path = storetest::storePath(QStringLiteral("textindex-left-many"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    for (int i = 0; i < documents; ++i)
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i))->setContent(QStringLiteral("Rechnung %1").arg(i));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(waitForIndex(path));
    std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    store->close();
    // What a save of every document leaves behind it: new texts, all listed.
    ASSERT_TRUE(runSql(path, "UPDATE records SET content='Storno '||uid WHERE uid LIKE 'doc-%';"
                             "INSERT INTO records_text_pending SELECT pk FROM records WHERE uid LIKE 'doc-%';"));
    moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    store = moc->persistentStoreCoordinator();
    store->close();
    EXPECT_GT(pendingRows(path), 0) << "the closing indexed every listed row first";

    moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    store = moc->persistentStoreCoordinator();
    const struct
    {
        const char *pattern;
        int found;
    } rows[] = {{"storno doc-1", 1 + 10 + 100 + 1000}, {"rechnung", 0}, {"storno doc-2099", 1}};
    for (const auto &row : rows)
        EXPECT_EQ(fetchedAfresh(store, containing(row.pattern)).size(), row.found) << row.pattern << ", while listed";
    ASSERT_TRUE(waitForIndex(path));
    for (const auto &row : rows)
        EXPECT_EQ(fetchedAfresh(store, containing(row.pattern)).size(), row.found) << row.pattern << ", once indexed";
    store->close();
}

} // namespace

// A pattern whose rarest trigrams leave few rows has those rows tested (the
// query starts with a space); one in thousands of rows is asked for as a
// phrase. Either way the fetch finds the same rows as the scan.
TEST(TextIndexLookup, TestsFewRowsAndAsksPhrasesForMany)
{
    const QString path = storetest::storePath(QStringLiteral("textindex-lookup"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    for (int i = 0; i < 2100; ++i)
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i))
            ->setContent(QStringLiteral("Beleg %1 über Büromaterial").arg(i));
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-coffee"))->setContent(QStringLiteral("Kaffeebohnen"));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(waitForIndex(path));

    const struct
    {
        const char *pattern;
        bool tested;
        int found;
    } rows[] = {
        {"kaffeebohnen", true, 1},
        {"buromaterial", false, 2100},
        {"beleg 20", true, 111},  // 20, 200 to 209, 2000 to 2099
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pattern);
        const QString query = firstText(path, "SELECT qz_text_query(?, ?)", {"content", row.pattern});
        ASSERT_FALSE(query.isEmpty());
        EXPECT_EQ(query.startsWith(u' '), row.tested) << query.toStdString();
        const Predicate p =
            Predicate::format(QStringLiteral("content CONTAINS[cd] %@"), {QString::fromUtf8(row.pattern)});
        const QStringList found = fetched(moc.get(), p);
        EXPECT_EQ(found.size(), row.found);
        EXPECT_EQ(found, scanned(moc.get(), p));
    }
}

// The query plan SQLite gives a statement on the store's own connection,
// one step a line.
QStringList queryPlan(RecordStore &store, const QString &sql)
{
    RecordStore::Impl &impl = store.impl();
    std::lock_guard guard(impl.lock);
    QStringList steps;
    QString error;
    if (!impl.eachRow(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {}, error, [&](sqlite3_stmt *stmt) {
            steps.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3))));
        }))
        steps = {QStringLiteral("error: ") + error};
    return steps;
}

// A part of the builder holds the store's connection: it must read only the
// rows it indexes. Walking the documents' kind index instead made each part
// of four rows cost a pass over the library, so after a large save the
// builder held the connection nearly all the time.
TEST(TextIndexParts, ReadTheRowsTheyIndexByTheirKey)
{
    const QString path = storetest::storePath(QStringLiteral("textindex-parts"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    for (int i = 0; i < 50; ++i)
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i))->setContent(QStringLiteral("Rechnung %1").arg(i));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(waitForIndex(path));
    const struct
    {
        const char *name;
        QString sql;
    } rows[] = {
        {"a range of rows", textindex::insertRangeSql()},
        {"the pending rows", textindex::insertPendingSql()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList plan = queryPlan(*moc->persistentStoreCoordinator(), row.sql);
        ASSERT_FALSE(plan.isEmpty());
        ASSERT_FALSE(plan.first().startsWith(QStringLiteral("error"))) << plan.first().toStdString();
        const QStringList records = plan.filter(QRegularExpression(QStringLiteral("\\brecords\\b")));
        ASSERT_FALSE(records.isEmpty()) << plan.join(u'\n').toStdString();
        for (const QString &step : records)
            EXPECT_TRUE(step.contains(QStringLiteral("INTEGER PRIMARY KEY"))) << step.toStdString();
    }
    moc->persistentStoreCoordinator()->close();
}

// While a part of the builder is under way (the connection held, its
// transaction open), the main thread's fetches and another thread's are
// answered from the last commit on connections of their own. The part gives
// the connection up by itself after a minute, so a read that waited for it
// ends the test with a failure instead of never.
TEST(TextIndexParts, ReadersGoOnWhileAPartIsUnderWay)
{
    const QString path = storetest::storePath(QStringLiteral("textindex-part-readers"));
    auto moc = storetest::openMain(path);
    ASSERT_TRUE(moc);
    for (int i = 0; i < 40; ++i)
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i))->setContent(QStringLiteral("Quittung %1").arg(i));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(waitForIndex(path));
    const std::shared_ptr<RecordStore> store = moc->persistentStoreCoordinator();
    RecordStore::Impl &impl = store->impl();

    std::promise<void> held;
    std::promise<void> release;
    std::atomic<bool> partEnded{false};
    std::thread part([&] {
        std::lock_guard guard(impl.lock);
        QString error;
        const bool begun = impl.exec("BEGIN IMMEDIATE", error)
                           && impl.eachRow(textindex::deleteRangeSql(), {0, 1000}, error, [](sqlite3_stmt *) {})
                           && impl.eachRow(textindex::insertRangeSql(), {0, 1000}, error, [](sqlite3_stmt *) {});
        held.set_value();
        release.get_future().wait_for(std::chrono::minutes(1));
        if (begun)
            impl.exec("ROLLBACK", error);
        partEnded = true;
    });
    held.get_future().wait();

    const Predicate p = containing("quittung");
    const struct
    {
        const char *name;
        std::function<QStringList()> read;
    } rows[] = {
        {"the main thread", [&] { return fetchedAfresh(store, p); }},
        {"a private context's thread",
         [&] {
             auto child = moc->qzNewPrivateContext();
             auto read = std::async(std::launch::async, [&] {
                 QStringList uids;
                 child->performAndWait([&] { uids = fetched(child.get(), p); });
                 return uids;
             });
             while (read.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                 QCoreApplication::processEvents();
             return read.get();
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read().size(), 40);
        EXPECT_FALSE(partEnded) << "the read waited for the part";
    }
    release.set_value();
    part.join();
    store->close();
}
