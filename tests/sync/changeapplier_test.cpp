/*
 * Feeds hand-written change lines to a ChangeApplier over an in-memory record store and checks the
 * values, versions and per-field histories that result. The fixture shares its sync state with the
 * applier, so tests steer the local client id, the history cache and the rebuild mode by writing
 * to state. Most lines go through apply(), which gives each one an empty key set. A test that
 * replaces the history of a record the applier has already handled must also drop its cached
 * entry, which would be used instead.
 */
#include "sync/changeapplier.h"
#include "support/memoryrecordstore.h"
#include "sync/syncvalues.h"

#include "synctestutil.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// Text that does not parse gives an empty object rather than a failure, so a mistyped literal
// shows up as a line without fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class ApplierTest : public ::testing::Test
{
protected:
    ApplierTest()
    {
        // "m" sorts before "r", the remote client apply() assumes, so at equal versions a value
        // written here is kept unless a test changes either id.
        state.config.localClientId = QStringLiteral("m");
        state.deviceId = QStringLiteral("thisdevice");
    }
    // The record id is taken from the line's "_id", and the result tells whether the line was
    // applied.
    bool apply(const QJsonObject &change, std::int64_t v, const QString &client = QStringLiteral("r"),
               std::int64_t timestamp = 1000)
    {
        QSet<QString> keys;
        return applier.applySingleChange(change, change.value("_id").toString(), v, timestamp, client, keys);
    }
    // Creates the document on first use by applying a line, so it starts at version 1 with the
    // title "x", a history entry for that title and an update time of 1000. Tests below rely on
    // each of these.
    SyncRecord *doc(const QString &uid = QStringLiteral("d1"))
    {
        if (!store.find(uid))
            apply(QJsonObject{{"_id", uid}, {"_type", "doc"}, {"title", "x"}}, 1);
        return store.find(uid);
    }

    // The applier is built from state and store, so both have to be declared before it.
    SyncState state;
    MemoryRecordStore store;
    ChangeApplier applier{state, store};
};

} // namespace

// The higher version wins, and a tie goes to the client id that sorts first. With 5 on both sides,
// own "a" against remote "b" keeps "local", while own "b" against remote "a" takes "remote". A
// missing or non-numeric history entry cannot hold off the remote value.
TEST_F(ApplierTest, FieldVersionRule)
{
    struct Row
    {
        const char *name;
        QJsonValue localHistory; // of "title"; undefined = none
        std::int64_t incoming;
        const char *ownClient;
        const char *remoteClient;
        bool remoteWins;
    };
    const Row rows[] = {
        {"no history", QJsonValue::Undefined, 5, "m", "r", true},
        {"local newer", 7, 5, "m", "r", false},
        {"remote newer", 3, 5, "m", "r", true},
        {"tie, own id sorts first", 5, 5, "a", "b", false},
        {"tie, remote id sorts first", 5, 5, "b", "a", true},
        {"tie, own line", 5, 5, "a", "a", true},
        {"history holds text", "x", 5, "m", "r", true},
    };
    int n = 0;
    for (const Row &row : rows) {
        const QString uid = QStringLiteral("u%1").arg(n++);
        state.config.localClientId = QString::fromLatin1(row.ownClient);
        // Inserted straight into the store, so the record's history is exactly what the row says
        // and no cached entry exists for it.
        SyncRecord *record = store.insert("DocumentSchema", uid);
        record->setValue("title", "local", false);
        QJsonObject history;
        if (!row.localHistory.isUndefined())
            history.insert("title", row.localHistory);
        record->setSyncHistory(history);
        // Higher than the incoming version 5 of each row, so a version that simply followed the
        // line would show up as 5.
        record->setSyncTime(9);
        apply(QJsonObject{{"_id", uid}, {"title", "remote"}}, row.incoming, QString::fromLatin1(row.remoteClient));
        EXPECT_EQ(record->value("title").toString(), row.remoteWins ? "remote" : "local") << row.name;
        // The history keeps the winner's version: 7 stays when the local value is newer, and 5
        // replaces 3 when the remote one is.
        EXPECT_EQ(record->syncHistory().value("title").toInteger(-1),
                  row.remoteWins ? row.incoming : row.localHistory.toInteger(-1))
            << row.name;
        EXPECT_EQ(record->syncTime(), 9) << row.name << ": the version never decreases";
    }
}

// The first line sets B and C; the second adds A and removes B with a null, which leaves A and C.
// Each tag has a history entry of its own, such as "tagsJson.A" at version 2, and the field as a
// whole has none, so tags are weighed one by one.
TEST_F(ApplierTest, TagsMergePerEntryForEveryKindWithTags)
{
    for (const char *kind : {"doc", "contact"}) {
        const QString uid = QStringLiteral("t-") + kind;
        apply(QJsonObject{{"_id", uid}, {"_type", kind}, {"tags", json(R"({"B":true,"C":true})")}}, 1);
        apply(QJsonObject{{"_id", uid}, {"_type", kind}, {"tags", json(R"({"A":true,"B":null})")}}, 2);
        EXPECT_EQ(jsonObjectFromText(store.find(uid)->value("tagsJson").toString()), (QStringList{"A", "C"})) << kind;
        EXPECT_EQ(store.find(uid)->syncHistory().value("tagsJson.A").toInteger(), 2) << kind;
        EXPECT_FALSE(store.find(uid)->syncHistory().contains("tagsJson")) << kind;
    }
}

TEST_F(ApplierTest, TaxValuesDetailsAndRates)
{
    // A tax value line makes no record and counts as not applied, yet its percent and amount are
    // remembered for the document that names its id.
    EXPECT_FALSE(apply(QJsonObject{{"_id", "tv"}, {"_type", "taxvalue"}, {"percent", 19}, {"amount", 3.8}}, 1));
    EXPECT_FALSE(store.find("tv"));
    SyncRecord *d = doc();
    // "tv" resolves to 3.8 at 19 percent, and the id that no line described is passed over.
    apply(QJsonObject{{"_id", "d1"}, {"taxValues", json(R"({"tv":true,"unknown":true})")}}, 2);
    EXPECT_EQ(parseJsonObject(d->value("taxDetailsJson").toString().toUtf8()), json(R"({"19":3.8})"));
    // Here the line carries the amounts itself: 7 is added and the null takes 19 away.
    apply(QJsonObject{{"_id", "d1"}, {"taxDetails", json(R"({"7":1.5,"19":null})")}}, 3);
    EXPECT_EQ(parseJsonObject(d->value("taxDetailsJson").toString().toUtf8()), json(R"({"7":1.5})"));

    // Rates are stored under their own value, not the line's key, so "x" with a rate of 7.5 ends
    // up under "7.5".
    apply(QJsonObject{{"_id", "s"}, {"_type", "settings"}, {"sTaxRates", json(R"({"19":{"rate":19},"x":{"rate":7.5}})")}}, 1);
    apply(QJsonObject{{"_id", "s"}, {"sTaxRates", json(R"({"19":null})")}}, 2);
    EXPECT_EQ(parseJsonObject(store.find("s")->value("sTaxRatesJson").toByteArray()), json(R"({"7.5":{"rate":7.5}})"));
    // Rates are keyed as the model keys them, so a negative zero is "0" too.
    apply(QJsonObject{{"_id", "s"}, {"sTaxRates", json(R"({"z":{"rate":-0.0}})")}}, 3);
    EXPECT_EQ(parseJsonObject(store.find("s")->value("sTaxRatesJson").toByteArray()),
              json(R"({"0":{"rate":-0.0},"7.5":{"rate":7.5}})"));
}

TEST_F(ApplierTest, ValuesByFieldKind)
{
    SyncRecord *d = doc();
    // Set beforehand because only a flag that is already true can show that a null is ignored and
    // does not clear it.
    d->setValue("star", true, false);
    struct Row
    {
        const char *name;
        const char *key;
        QJsonValue value;
        const char *attribute;
        QVariant expected;
    };
    // All rows change the same document, so a row may build on an earlier one: "abc" clears the
    // tax of 12.5 set just before. Day numbers count from 1 January 1970: 1 January 2024 is 19723,
    // and the 31 and 29 days of the two months after it give 19783, the first of March.
    const Row rows[] = {
        {"amount as text", "gross", "12.50", "gross", QString("12.5")},
        {"amount as number", "tax", 12.5, "tax", QString("12.5")},
        {"amount that is no number clears", "tax", "abc", "tax", QVariant()},
        {"amount as array is refused", "amount", QJsonArray{1}, "amount", QVariant()},
        {"amount 1 written as true by older files", "amount", true, "amount", QString("1")},
        {"amount 0 written as false by older files", "exchangeRate", false, "exchangeRate", QString("0")},
        {"Boolean as number (older files)", "confirmed", 1, "confirmed", true},
        {"null flag is ignored", "star", QJsonValue::Null, "star", true},
        {"null clears text", "title", QJsonValue::Null, "title", QVariant()},
        {"day number", "date", 19783, "date", QDate(2024, 3, 1)},
        {"day as text is refused", "paymentDate", "2024-03-01", "paymentDate", QVariant()},
        {"renamed field", "hide", true, "archived", true},
        {"alternative iban key", "ibanString", "DE02", "iban", QString("DE02")},
        {"created as seconds", "created", 86400, "dateCreated", QDateTime::fromSecsSinceEpoch(86400, Qt::UTC)},
    };
    // Each row gets a higher version than the one before, from 11 on, so no row loses to the
    // history of an earlier row or of doc().
    std::int64_t v = 10;
    for (const Row &row : rows) {
        apply(QJsonObject{{"_id", "d1"}, {row.key, row.value}}, ++v);
        EXPECT_EQ(d->value(row.attribute), row.expected) << row.name;
    }
}

TEST_F(ApplierTest, LinesMaySetOnlyTheFieldsOfTheirKind)
{
    SyncRecord *d = doc();
    // Below the line's version 5, so the check further down shows that the version rises to 5 and
    // not to the 99 the line claims.
    d->setSyncTime(4);
    apply(QJsonObject{{"_id", "d1"}, {"uid", "other"}, {"syncTime_", 99}, {"syncHistory_", "{}"}, {"nonsense", 1},
                      {"busy", true}, {"notes", "n"}},
          5);
    EXPECT_EQ(d->uid(), "d1");
    EXPECT_EQ(d->syncTime(), 5);
    EXPECT_FALSE(d->value("busy").isValid());
    EXPECT_EQ(d->value("notes").toString(), "n");
    // Ignored keys leave no trace in the history: "title" comes from doc() and "notes" from this
    // line, beside the "_writers" entry.
    EXPECT_EQ(QStringList(d->syncHistory().keys()), (QStringList{"_writers", "notes", "title"}));

    // Lines name a kind by its short form, such as "doc"; the schema's class name is refused just
    // like an unknown word, and no record is left behind.
    for (const char *kind : {"BaseSchema", "DocumentSchema", "foo"}) {
        EXPECT_FALSE(apply(QJsonObject{{"_id", QString("k-") + kind}, {"_type", kind}, {"title", "t"}}, 1)) << kind;
        EXPECT_FALSE(store.find(QString("k-") + kind)) << kind;
    }
    EXPECT_FALSE(apply(QJsonObject{{"_id", "bank1"}, {"_type", "bank"}, {"title", "t"}}, 1));
    EXPECT_FALSE(apply(QJsonObject{{"_id", "nobody"}, {"title", "t"}}, 1)) << "no kind, no record";
}

TEST_F(ApplierTest, ObservedFolderSourceForThisDeviceOnlyFromItsOwnClients)
{
    // "did" ties the folder to a device, here the very id the fixture gives this installation.
    const QJsonObject source{{"_id", "src"}, {"_type", "source"}, {"folderPath", "/Users/x"}, {"did", "thisdevice"}};
    EXPECT_FALSE(apply(source, 1, "stranger"));
    EXPECT_FALSE(store.find("src"));
    // The record store binds a new source without a device to this one.
    EXPECT_FALSE(apply(QJsonObject{{"_id", "unbound"}, {"_type", "source"}, {"folderPath", "/"}}, 1, "stranger"));
    EXPECT_FALSE(store.find("unbound"));
    // Links an earlier client id to this device, after which the line refused above is accepted
    // from it.
    state.status.with([](SyncStatus &s) { s.clientToDeviceId = QMap<QString, QString>{{"oldself", "thisdevice"}}; });
    EXPECT_TRUE(apply(source, 1, "oldself"));
    EXPECT_FALSE(apply(QJsonObject{{"_id", "src"}, {"folderPath", "/"}}, 2, "stranger")) << "nor may others change it";
    EXPECT_EQ(store.find("src")->value("folderPath").toString(), "/Users/x");
    // A source bound to some other device is not held to this rule, so the same stranger may
    // create it.
    EXPECT_TRUE(apply(QJsonObject{{"_id", "other"}, {"_type", "source"}, {"did", "elsewhere"}}, 1, "stranger"));
}

TEST_F(ApplierTest, TransactionTimeRaisesDateUpdatedUnlessTheLineCarriesIt)
{
    SyncRecord *d = doc();
    EXPECT_EQ(d->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 1000);
    // The line has no "updated" key, so its transaction time of 5000 replaces the 1000 left by
    // doc().
    apply(QJsonObject{{"_id", "d1"}, {"notes", "a"}}, 2, "r", 5000);
    EXPECT_EQ(d->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 5000);
    // The line's own "updated" value is taken even though 7 is earlier than both the stored 5000
    // and the transaction time of 9000.
    apply(QJsonObject{{"_id", "d1"}, {"notes", "b"}, {"updated", 7}}, 3, "r", 9000);
    EXPECT_EQ(d->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 7);
    // All fields lose: nothing applied, but the version still moves up.
    d->setSyncHistory(QJsonObject{{"notes", 50}});
    state.historyCache.remove("d1"); // the cached entry would take precedence
    // Version 20 loses to the 50 held for "notes", the line's only field, so the late transaction
    // time must not reach dateUpdated.
    EXPECT_FALSE(apply(QJsonObject{{"_id", "d1"}, {"notes", "c"}}, 20, "r", 99999));
    EXPECT_EQ(d->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 7);
    EXPECT_EQ(d->syncTime(), 20);
}

TEST_F(ApplierTest, ALineThatSetsNothingIsNotAppliedWhateverEarlierLinesOfItsFileSet)
{
    // The reader hands every line of a file the same set of affected keys.
    SyncRecord *a = doc("a");
    SyncRecord *b = doc("b");
    // Makes the line of version 3 below lose its only field.
    b->setSyncHistory(QJsonObject{{"notes", 50}});
    state.historyCache.remove("b");
    QSet<QString> keys;
    // This leaves keys filled for the next call. If the applier judged a line by whether that set
    // is empty, b's line would count as applied and its update time would move to 5000.
    EXPECT_TRUE(applier.applySingleChange(QJsonObject{{"_id", "a"}, {"notes", "new"}}, "a", 2, 5000, "r", keys));
    EXPECT_FALSE(applier.applySingleChange(QJsonObject{{"_id", "b"}, {"notes", "lost"}}, "b", 3, 5000, "r", keys));
    EXPECT_EQ(a->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 5000);
    EXPECT_EQ(b->value("dateUpdated").toDateTime().toSecsSinceEpoch(), 1000) << "b kept all its values";
    EXPECT_FALSE(b->value("notes").isValid());
}

TEST_F(ApplierTest, FreshBuildRevivesOnlyWhatNoLaterVersionRemoved)
{
    state.freshBuild = true;
    // A removal (version 2) read before the creation (version 1) of the
    // record: a rebuild must not bring it back.
    apply(QJsonObject{{"_id", "removed"}, {"_type", "doc"}, {"_deleted", true}}, 2);
    apply(QJsonObject{{"_id", "removed"}, {"_type", "doc"}, {"_deleted", false}, {"title", "t"}}, 1);
    EXPECT_TRUE(store.find("removed")->value("deleted_").toBool());
    // Flagged removed at its first version and revived at that version.
    apply(QJsonObject{{"_id", "f"}, {"_type", "doc"}, {"_deleted", true}}, 1, "a");
    // Under the usual tie rule client "a" would hold its value against "b"; in a fresh build a
    // removal gives way to a revival of the same version, and only a later removal, as above,
    // stands.
    apply(QJsonObject{{"_id", "f"}, {"_type", "doc"}, {"_deleted", false}}, 1, "b");
    EXPECT_FALSE(store.find("f")->value("deleted_").toBool());
}

TEST_F(ApplierTest, FreshBuildWeighsEachLineAgainstTheRecordsEarlierLines)
{
    state.freshBuild = true;
    // Cached before the rebuild; the first line starts from it.
    SyncEntryHistory before;
    // Version 1 is lower than all three lines that follow, so the cached entry alone would let
    // each of them through.
    before.history.set("title", 1, "r", "m");
    state.historyCache.store("x", before);
    apply(QJsonObject{{"_id", "x"}, {"_type", "doc"}, {"title", "five"}}, 5);
    // Has to lose against version 5 from the line before. Starting again from the cached entry
    // would compare 3 with 1 and put "three" in place of "five".
    apply(QJsonObject{{"_id", "x"}, {"title", "three"}}, 3);
    EXPECT_EQ(store.find("x")->value("title").toString(), "five");
    // The newer line still gets through, so the rebuild has not simply frozen the first value.
    apply(QJsonObject{{"_id", "x"}, {"title", "seven"}}, 7);
    EXPECT_EQ(store.find("x")->value("title").toString(), "seven");
}

TEST_F(ApplierTest, EqualVersionsSettleByTheWriterOfTheHeldValue)
{
    // Three installations a < b < c; this one is c. a's and b's values of
    // the same version arrive in both orders: a's value must win either way,
    // as it does on a and b themselves.
    state.config.localClientId = "c";
    for (const bool aFirst : {true, false}) {
        const QString uid = aFirst ? "x1" : "x2";
        apply(QJsonObject{{"_id", uid}, {"_type", "tag"}, {"title", "start"}}, 1, "a");
        const QJsonObject fromA{{"_id", uid}, {"title", "by a"}};
        const QJsonObject fromB{{"_id", uid}, {"title", "by b"}};
        apply(aFirst ? fromA : fromB, 2, aFirst ? "a" : "b");
        // Both "a" and "b" sort before the local "c", so a comparison with the local id would let
        // whichever line comes last win. Comparing with the writer of the held value refuses b's
        // line after a's and accepts a's after b's.
        apply(aFirst ? fromB : fromA, 2, aFirst ? "b" : "a");
        EXPECT_EQ(store.find(uid)->value("title").toString(), "by a") << (aFirst ? "a first" : "b first");
    }
}

// A line that holds "_deleted" true and nothing but control keys removes the
// record it finds for good, and every later line of it is dropped; the same
// deletion beside a field is a soft one, which a newer line may undo. Files
// of earlier versions, whose removal lines carried a mark of their own, still
// read as removals.
TEST_F(ApplierTest, OnlyABareDeletionRemovesForGood)
{
    struct Row
    {
        const char *name;
        QJsonObject line;
        bool removedForGood;
    };
    // The keys that start with an underscore are control keys here, while "hide" and "title" are
    // fields; a single field beside "_deleted" is enough to make the deletion a soft one.
    const Row rows[] = {
        {"the format's removal line", json(R"({"_deleted":true,"_id":"u","_type":"doc","_v":3})"), true},
        {"an earlier version's marked removal line",
         json(R"({"_deleted":true,"_id":"u","_purged":true,"_type":"doc","_v":3})"), true},
        {"a soft deletion of an archived record", json(R"({"_deleted":true,"_id":"u","_type":"doc","_v":3,"hide":true})"),
         false},
        {"a soft deletion with other fields",
         json(R"({"_deleted":true,"_id":"u","_type":"doc","_v":3,"hide":true,"title":"t"})"), false},
        {"no deletion", json(R"({"_deleted":false,"_id":"u","_type":"doc","_v":3})"), false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString uid = QStringLiteral("u%1").arg(n++);
        // The record has to exist first, since each row is about what a line does to a record it
        // finds.
        doc(uid);
        QJsonObject line = row.line;
        // Replaces the "u" of the literal, so every row works on its own record and a removal for
        // good cannot leak into the next row.
        line.insert("_id", uid);
        apply(line, 3);
        EXPECT_EQ(applier.isPurged(uid), row.removedForGood);
        // Another installation's undo, written after the line.
        apply(QJsonObject{{"_id", uid}, {"_type", "doc"}, {"_deleted", false}, {"hide", false}}, 4);
        // Even a record removed for good stays in the store with its flag set; the assertion ends
        // the test here rather than use a null pointer below.
        ASSERT_TRUE(store.find(uid));
        // The undo has version 4 against the deletion's 3, so it clears a soft deletion, but it is
        // dropped for a record removed for good, which stays flagged.
        EXPECT_EQ(store.find(uid)->value("deleted_").toBool(), row.removedForGood);
    }
}
