/*
 * Checks two things: the stored text of per-key version histories, and an in-memory record store
 * that tracks edits between saves. A history is built from JSON or by set(), turned into bytes,
 * and compared with the text the change-line writer makes or with a literal. The store tests
 * insert and edit records, then look at what observers receive on save, at the rows the store
 * hands out, and at what a second store reads back from the file. The histories' place inside a
 * row is checked too, which ties the two halves together.
 */
#include "sync/changeline.h"
#include "support/memoryrecordstore.h"
#include "sync/syncrecordstore.h"

#include "synctestutil.h"
#include "common/testsupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// Text that does not parse, or that is no object, becomes an empty object without any error, so a
// slip in a literal shows up only as a failed comparison later.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QByteArray historyText(const FieldHistory &history)
{
    // appendJson adds to the end of its buffer, so starting empty makes the result the history's
    // text and nothing else.
    QByteArray out;
    history.appendJson(out);
    return out;
}

} // namespace

TEST(FieldHistory, StoredTextIsTheWritersFormOfTheJsonObject)
{
    // Each history is read from its JSON object; its text must be the bytes
    // the change-line writer makes of the object it gives back.
    struct Case
    {
        const char *name;
        QJsonObject stored;
    };
    // The two orders disagree on this pair: in UTF-16 units U+1F600 starts with 0xD83D and comes
    // before 0xFB01, while by code point it comes after.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");  // sorts after U+FB01 by code point
    const QString aboveSurrogates = QString::fromUtf8("\xEF\xAC\x81");
    // 9007199254740993 is 2^53 + 1. A version that passed through a double would come out as
    // 9007199254740992, so this case holds only if versions stay integers all the way.
    const Case cases[] = {
        {"empty", QJsonObject{}},
        {"own values only", json(R"({"title":3,"gross":2})")},
        {"writers sort between upper and lower case keys",
         json(R"({"Zeta":1,"alpha":2,"tagsJson.A":4,"_writers":{"alpha":"r2","Zeta":"r1"}})")},
        {"64-bit versions", json(R"({"title":9007199254740993,"notes":-4})")},
        {"a version under the writers' key gives way to them",
         json(R"({"title":1,"_writers":{"title":"r"}})")},
        {"code-point order of keys", QJsonObject{{astral, 1}, {aboveSurrogates, 2}, {"z", 3}}},
        {"writers of keys beyond the surrogates",
         QJsonObject{{astral, 1}, {"a", 2}, {"_writers", QJsonObject{{astral, "w"}, {"a", "v"}}}}},
    };
    for (const Case &c : cases) {
        const FieldHistory history = FieldHistory::fromJson(c.stored);
        EXPECT_EQ(historyText(history), writeChangeLine(history.toJson())) << c.name;
        // The round trip is compared with the history's own object and not with c.stored, because
        // reading may drop entries that are no valid versions.
        EXPECT_EQ(FieldHistory::fromJson(history.toJson()).toJson(), history.toJson()) << c.name;
    }
    // A version stored under the writers' key, with no writers to replace it.
    FieldHistory odd;
    // Writer and own id are both "me", so no writer is recorded and no writers object is put out
    // that would take this key. "_" (0x5F) sorts before "a" (0x61), hence the expected order.
    odd.set(QStringLiteral("_writers"), 5, QStringLiteral("me"), QStringLiteral("me"));
    odd.set(QStringLiteral("a"), 1, QStringLiteral("me"), QStringLiteral("me"));
    EXPECT_EQ(historyText(odd), QByteArray(R"({"_writers":5,"a":1})"));
}

TEST(FieldHistory, FindAndSetKeepOneStampPerKey)
{
    // Of the three keys just "b" has an integral version; text and 1.5 are passed over on reading
    // without spoiling the rest.
    FieldHistory history = FieldHistory::fromJson(json(R"({"b":2,"d":"text","e":1.5,"_writers":{"b":"r"}})"));
    EXPECT_FALSE(history.find(QStringLiteral("d"))) << "no integral version, no history";
    EXPECT_FALSE(history.find(QStringLiteral("e")));
    ASSERT_TRUE(history.find(QStringLiteral("b")));
    EXPECT_EQ(history.find(QStringLiteral("b"))->writer, QStringLiteral("r"));

    // The steps cover a new key, a key set twice by different writers, and one that passes from a
    // peer to this installation. "b" goes from version 2 by "r" to 7 by "me", which must also take
    // "b" out of the writers object; "c" keeps just its last stamp, 4 by "s".
    const struct
    {
        const char *key;
        std::int64_t version;
        const char *writer;
    } steps[] = {{"c", 3, "r"}, {"a", 1, "me"}, {"b", 7, "me"}, {"c", 4, "s"}, {"tagsJson.X", 2, "r"}};
    for (const auto &step : steps)
        history.set(QString::fromUtf8(step.key), step.version, QString::fromUtf8(step.writer), QStringLiteral("me"));
    EXPECT_EQ(historyText(history),
              QByteArray(R"({"_writers":{"c":"s","tagsJson.X":"r"},"a":1,"b":7,"c":4,"tagsJson.X":2})"));
    EXPECT_TRUE(history.find(QStringLiteral("b"))->writer.isEmpty()) << "this installation's own value";
    // Lookup is by the whole key: a stamp for "tagsJson.X" does not count as one for "tagsJson".
    EXPECT_FALSE(history.contains(QStringLiteral("tagsJson")));
}

TEST(MemoryRecordStore, SaveReportsEditsInUidOrderAndInsertionsFromNothing)
{
    MemoryRecordStore store;
    std::vector<ChangeSet> sets;
    store.addObserver([&](const ChangeSet &set) { sets.push_back(set); });
    // These two are saved first so that they count as existing records; otherwise the later edit
    // and removal would be part of an insertion or cancel out.
    store.insert(QStringLiteral("DocumentSchema"), QStringLiteral("old"));
    store.insert(QStringLiteral("DocumentSchema"), QStringLiteral("gone"));
    store.save(ChangeOrigin::local);
    ASSERT_EQ(sets.size(), 1u);

    // Inserted out of order on purpose, so that the sorted report cannot be mere insertion order.
    for (const char *uid : {"n3", "n1", "n2", "brief"})
        store.insert(QStringLiteral("DocumentSchema"), QString::fromUtf8(uid));
    // An edit of a record inserted since the last save belongs to its insertion: "n1" must not
    // turn up among the updated ones.
    store.set(QStringLiteral("n1"), QStringLiteral("title"), QStringLiteral("T"));
    // Two edits of one attribute before a save give one entry with the value before both. That is
    // an invalid QVariant here, not "first".
    store.set(QStringLiteral("old"), QStringLiteral("title"), QStringLiteral("first"));
    store.set(QStringLiteral("old"), QStringLiteral("title"), QStringLiteral("second"));
    store.remove(QStringLiteral("brief")); // made and removed between saves: nothing to report
    store.remove(QStringLiteral("gone"));
    // A record that is back under a removed uid is new.
    store.insert(QStringLiteral("DocumentSchema"), QStringLiteral("gone"));
    // "gone" is now both removed and inserted, and the change set must report it in both lists.
    // The origin given to save() is the one observers see.
    store.save(ChangeOrigin::remote);
    ASSERT_EQ(sets.size(), 2u);
    const ChangeSet &set = sets.back();
    EXPECT_EQ(set.origin, ChangeOrigin::remote);

    QStringList inserted;
    for (const RecordChange &change : set.inserted) {
        inserted << change.uid;
        // changedValues holds the values before the change, and a new record had none. The key
        // must be asserted first, since value() gives an invalid QVariant for an absent key as
        // well.
        for (const char *key : {"dateCreated", "dateUpdated", "deleted_"}) {
            ASSERT_TRUE(change.changedValues.contains(QString::fromUtf8(key))) << key;
            EXPECT_FALSE(change.changedValues.value(QString::fromUtf8(key)).isValid()) << key;
        }
    }
    EXPECT_EQ(inserted, (QStringList{"gone", "n1", "n2", "n3"}));
    EXPECT_FALSE(set.inserted[1].changedValues.value("title").isValid());
    ASSERT_EQ(set.updated.size(), 1u);
    EXPECT_EQ(set.updated[0].uid, "old");
    EXPECT_EQ(set.updated[0].changedValues, (QVariantMap{{"title", QVariant()}})) << "the value before the first edit";
    ASSERT_EQ(set.deleted.size(), 1u);
    EXPECT_EQ(set.deleted[0].uid, "gone");

    store.save(ChangeOrigin::local);
    EXPECT_EQ(sets.size(), 2u) << "nothing pending after a save";
}

TEST(MemoryRecordStore, RowsAndStoredFileKeepValuesByTypeAndHistory)
{
    const QString dir = testsupport::freshDir("memoryrecordstore-rows");
    const QString path = dir + "/store.json";
    MemoryRecordStore store;
    store.open(path);
    SyncRecord *r = store.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"));
    ASSERT_TRUE(r);
    // One value for each form in a row: text with quotes and a non-ASCII letter, a day as ISO
    // text, a moment as milliseconds since the epoch, a bool, and an amount that stays text and
    // does not become the number 12.5.
    const struct
    {
        const char *attribute;
        QVariant value;
        const char *row;
    } values[] = {
        {"title", QString::fromUtf8("Rechnung \"7\" \xC3\xBC"), R"("title":"Rechnung \"7\" ü")"},
        {"date", QDate(2024, 2, 29), R"("date":"2024-02-29")"},
        {"dateCreated", QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), R"("dateCreated":1700000000123)"},
        {"deleted_", true, R"("deleted_":true)"},
        {"gross", QStringLiteral("12.5"), R"("gross":"12.5")"},
    };
    for (const auto &v : values)
        r->setValue(QString::fromUtf8(v.attribute), v.value, false);
    FieldHistory history;
    history.set(QStringLiteral("title"), 4, QStringLiteral("peer"), QStringLiteral("me"));
    r->setFieldHistory(history);
    r->setSyncTime(4);
    store.save(ChangeOrigin::local);

    QByteArray row;
    store.forEachRow([&](const QString &uid, const QByteArray &text) {
        EXPECT_EQ(uid, "d1");
        row = text;
    });
    // Head and tail of the row are fixed: type and sync time first, history last. The attributes
    // between them are looked up with contains(), so their order is left open.
    EXPECT_TRUE(row.startsWith(R"({"_type":"DocumentSchema","_syncTime":4,)")) << row.constData();
    EXPECT_TRUE(row.endsWith(R"(,"_syncHistory":{"_writers":{"title":"peer"},"title":4}})")) << row.constData();
    for (const auto &v : values)
        EXPECT_TRUE(row.contains(v.row)) << v.attribute << " in " << row.constData();

    MemoryRecordStore reopened;
    ASSERT_TRUE(reopened.open(path));
    SyncRecord *back = reopened.find(QStringLiteral("d1"));
    ASSERT_TRUE(back);
    // A QDate and the text of the same day are different QVariants, so the file must lead back to
    // the type of each value and not just to its text.
    for (const auto &v : values)
        EXPECT_EQ(back->value(QString::fromUtf8(v.attribute)), v.value) << v.attribute;
    EXPECT_EQ(back->syncTime(), 4);
    EXPECT_EQ(back->syncHistory(), json(R"({"_writers":{"title":"peer"},"title":4})"));
    EXPECT_EQ(back->fieldHistory().find(QStringLiteral("title"))->writer, "peer");
}

TEST(MemoryRecordStore, DayTextMatchesIsoForEveryYearItCanHold)
{
    MemoryRecordStore store;
    SyncRecord *r = store.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"));
    // The days probe zero padding ("0001-01-01", "0999-12-31") and both sides of the range of Qt's
    // ISO format, years 0 to 9999. For the year 10000 and for -44 Qt gives an empty text, and the
    // row must then hold "date":"".
    for (const QDate &day : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1970, 1, 1), QDate(2024, 10, 5), QDate(9999, 12, 31),
                             QDate(10000, 1, 1), QDate(-44, 3, 15)}) {
        r->setValue(QStringLiteral("date"), day, false);
        QByteArray row;
        // Nothing is saved in this test: rows show the current values, so each round sees the day
        // just set on the same record.
        store.forEachRow([&](const QString &, const QByteArray &text) { row = text; });
        QByteArray expected = "\"date\":";
        appendJsonString(expected, day.toString(Qt::ISODate));
        EXPECT_TRUE(row.contains(expected)) << day.toString(Qt::ISODate).toStdString() << " in " << row.constData();
    }
}

TEST(MemoryRecordStore, RowsComeInUidOrder)
{
    // Uids that tie on their first units, that begin one another, and that
    // hold units on both sides of the surrogates.
    const QStringList uids{QStringLiteral("abcdefghijklmnop2"), QStringLiteral("abcdefghijklmnop10"),
                           QStringLiteral("abcdefghijkl"),      QStringLiteral("abcdefghijklm"),
                           QStringLiteral("abcdefghijk"),       QStringLiteral("Z"),
                           QString::fromUtf8("\xC3\xA9"),       QString::fromUtf8("\xF0\x9F\x98\x80"),
                           QString::fromUtf8("\xEF\xAC\x81"),   QStringLiteral("abcdefghijklmnop1")};
    MemoryRecordStore store;
    for (const QString &uid : uids)
        store.insert(QStringLiteral("TagSchema"), uid);
    QStringList rows;
    store.forEachRow([&](const QString &uid, const QByteArray &) { rows << uid; });
    QStringList expected = uids;
    // QString compares by UTF-16 units, so the emoji (0xD83D first) goes before U+FB01. This is
    // the opposite of the code-point order that keys of a history follow.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}
