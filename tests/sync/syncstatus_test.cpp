/*
 * Checks how a sync status travels between its struct, its JSON object and its file, and which
 * inputs are refused on the way. The reading tests start from one minimal object, then add, remove
 * or spoil a key and look at whether fromJson still gives a value. The writing tests start from
 * makeNew or from a parsed object and look at the encoded bytes or at the file. Encoding puts its
 * own time into lastSync, so comparisons of whole statuses first take that key out or copy it
 * over.
 */
#include "sync/syncstatus.h"

#include "common/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <vector>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// Holds the nine keys that reading requires and none of the optional ones, so a test that removes
// or adds one key knows what decided the result. Each call builds a new object, so a change made
// by one test or one round of a loop does not reach the next.
QJsonObject minimalStatus()
{
    return QJsonObject{{"apiVersion", 5},        {"databaseVersion", 18},      {"lastSync", 1},
                       {"libraryUrl", "file:///l"}, {"localAssetIndex", 0},      {"localClientId", "c"},
                       {"localIndex", 3},        {"pendingChanges", QJsonObject{}}, {"remoteClientIndex", QJsonObject{}}};
}

} // namespace

TEST(SyncStatusFile, OptionalKeysMayBeMissingRequiredKeysMayNot)
{
    const auto status = SyncStatus::fromJson(minimalStatus());
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->initialSyncComplete);
    // Without its key this stays unset, while a status from makeNew writes it as an empty object.
    // Absent and empty are two different states here.
    EXPECT_FALSE(status->clientToDeviceId);
    EXPECT_FALSE(status->localPreviousHash);
    EXPECT_FALSE(status->remoteClientHash);
    EXPECT_EQ(status->localIndex, 3);
    for (const char *key : {"apiVersion", "databaseVersion", "lastSync", "libraryUrl", "localAssetIndex",
                            "localClientId", "localIndex", "pendingChanges", "remoteClientIndex"}) {
        // Starts again from the full object, so exactly one key is missing in each round and the
        // failure message names it.
        QJsonObject o = minimalStatus();
        o.remove(key);
        EXPECT_FALSE(SyncStatus::fromJson(o)) << key;
    }
    // The key is there, but as the text "3" and not the number 3. Reading does not convert between
    // JSON kinds; it gives up the whole status.
    QJsonObject wrongType = minimalStatus();
    wrongType.insert("localIndex", "3");
    EXPECT_FALSE(SyncStatus::fromJson(wrongType));
}

TEST(SyncStatusFile, NewStatusEncodesWithoutAbsentKeysAndWithEmptyObjects)
{
    // The space in the path is there for the check of the URL below: it must come out as %20,
    // while the slashes stay as they are.
    const SyncStatus status = SyncStatus::makeNew(QUrl::fromLocalFile("/lib/a b"), 5);
    EXPECT_EQ(status.localClientId.size(), 26);
    const QByteArray bytes = encodeSyncStatus(status);
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // An unset value must leave no key at all. A null would also fail here, since contains is true
    // for a key whose value is null.
    for (const char *key : {"entryTransactionHistory", "initialSyncComplete", "localPreviousHash", "remoteClientHash"})
        EXPECT_FALSE(o.contains(key)) << key;
    // These are written even when empty. Reading requires pendingChanges and remoteClientIndex, so
    // a new status that left them out could not be read back.
    for (const char *key : {"clientToDeviceId", "pendingChanges", "remoteClientIndex"})
        EXPECT_EQ(o.value(key), QJsonValue(QJsonObject{})) << key;
    EXPECT_TRUE(bytes.contains("\n"));
    EXPECT_TRUE(bytes.contains("file:///lib/a%20b")) << "slashes are not escaped";
    // Compares the positions in the raw bytes, because a parsed object no longer tells in which
    // order the keys were written.
    EXPECT_LT(bytes.indexOf("\"apiVersion\""), bytes.indexOf("\"remoteClientIndex\""));
}

TEST(SyncStatusFile, TwoWritesASecondApartDifferOnlyInLastSync)
{
    const SyncStatus status = SyncStatus::makeNew(QUrl::fromLocalFile("/lib"), 5);
    // The same status object is encoded twice, so a difference can only come from the encoding
    // itself.
    QJsonObject a = QJsonDocument::fromJson(encodeSyncStatus(status)).object();
    // More than a full second, so that the two times differ even when they are cut to whole
    // seconds, wherever in its second the first one fell: 10.95 gives 10, and 1.1 seconds later
    // 12.05 gives 12.
    QThread::msleep(1100);
    QJsonObject b = QJsonDocument::fromJson(encodeSyncStatus(status)).object();
    EXPECT_NE(a.value("lastSync"), b.value("lastSync"));
    a.remove("lastSync");
    b.remove("lastSync");
    EXPECT_EQ(a, b);
}

TEST(SyncStatusFile, PendingChangesRoundTripEveryJsonKindAndOptionalIndex)
{
    SyncStatus status = SyncStatus::makeNew(QUrl::fromLocalFile("/lib"), 5);
    // One member of each JSON kind. The null matters most: it has to come back as a key with a
    // null value and not vanish, and 2.5 has to keep its fraction.
    const QJsonObject change{{"n", QJsonValue::Null}, {"s", "t"}, {"i", 7}, {"d", 2.5}, {"b", true},
                             {"a", QJsonArray{1, "x"}}, {"o", QJsonObject{{"k", 1}}}};
    // Two changes of the same record under one key, which must both survive and keep their order.
    // The first has no transaction index, the second has 4, and the second also carries an empty
    // change.
    status.pendingChanges["u1"] = {PendingChangeData{"u1", change, 9, 100, "c2", std::nullopt},
                                   PendingChangeData{"u1", {}, 10, 101, "c2", 4}};
    // Neither "deep" nor "er" exists in the fresh folder, so writing has to create two levels
    // before it can create the file.
    const QString path = testsupport::freshDir("status") + "/deep/er/status-18.json";
    ASSERT_TRUE(writeSyncStatus(path, status)) << "creates missing folders";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // One match for two changes shows that the unset index was left out, not written as null or 0.
    EXPECT_EQ(bytes.count("transactionIndex"), 1);
    const auto back = readSyncStatus(path);
    ASSERT_TRUE(back);
    const auto &list = back->pendingChanges.value("u1");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].change, change);
    EXPECT_FALSE(list[0].transactionIndex);
    // The comparison of an optional with a plain value is false when the optional is empty, so
    // this also checks that the index is there.
    EXPECT_EQ(list[1].transactionIndex, 4);
}

// Older versions kept which transaction files changed every entry, which
// nothing read back. Their files still read, with everything else as it
// was, and the next write leaves the history out.
TEST(SyncStatusFile, OlderFileWithEntryHistoryReadsAndIsWrittenWithoutIt)
{
    // The histories go from empty to nested objects without content. 9007199254740993 is 2^53 + 1,
    // the first whole number a double cannot hold, so it is an index that reading must accept as
    // an integer.
    const struct
    {
        const char *name;
        QJsonValue history;
    } rows[] = {
        {"empty history", QJsonObject{}},
        {"one entry", QJsonObject{{"u", QJsonObject{{"c", QJsonArray{3}}}}}},
        {"entries of several clients",
         QJsonObject{{"z", QJsonObject{{"b", QJsonArray{1}}, {"a", QJsonArray{7, 2, 9}}}},
                     {"a", QJsonObject{{"c", QJsonArray{0, -1, 9007199254740993LL}}}}}},
        {"an entry without clients and a client without indices",
         QJsonObject{{"e", QJsonObject{}}, {"f", QJsonObject{{"c", QJsonArray{}}}}}},
    };
    for (const auto &row : rows) {
        QJsonObject older = minimalStatus();
        older.insert("initialSyncComplete", true);
        older.insert("localPreviousHash", "p");
        older.insert("remoteClientIndex", QJsonObject{{"c", 4}});
        older.insert("entryTransactionHistory", row.history);
        const QString path = testsupport::freshDir("olderstatus") + "/status-18.json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(older).toJson(QJsonDocument::Indented));
        // Closing flushes QFile's buffer. Without it readSyncStatus, which opens the path on its
        // own, could find an empty or partial file.
        file.close();

        const auto status = readSyncStatus(path);
        ASSERT_TRUE(status) << row.name;
        EXPECT_EQ(status->localIndex, 3) << row.name;
        EXPECT_EQ(status->remoteClientIndex.value("c"), 4) << row.name;
        EXPECT_EQ(status->localPreviousHash, QString("p")) << row.name;
        // Writes to the path that still holds the older file, so the new content has to replace
        // the old one completely.
        ASSERT_TRUE(writeSyncStatus(path, *status)) << row.name;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        EXPECT_FALSE(written.contains("entryTransactionHistory")) << row.name;
        // From here on the older object serves as the expected result. Its history goes because
        // the write drops it, and lastSync goes from both sides because the write sets a new one.
        // The comparison then also shows that no optional key was added that the older file
        // lacked, such as clientToDeviceId.
        older.remove("entryTransactionHistory");
        older.remove("lastSync");
        written.remove("lastSync");
        EXPECT_EQ(written, older) << row.name;
    }
}

TEST(SyncStatusFile, MalformedEntryHistoryMakesTheFileUnreadable)
{
    // Each value is wrong one level further in: the history is no object, the entry "u" is no
    // object, the client "c" has no array, and the index is 1.5 or the text "1". The shape is
    // checked all the way down although the history is not kept.
    for (const QJsonValue &history : {QJsonValue(3), QJsonValue(QJsonObject{{"u", 1}}),
                                      QJsonValue(QJsonObject{{"u", QJsonObject{{"c", 1}}}}),
                                      QJsonValue(QJsonObject{{"u", QJsonObject{{"c", QJsonArray{1.5}}}}}),
                                      QJsonValue(QJsonObject{{"u", QJsonObject{{"c", QJsonArray{"1"}}}}})}) {
        QJsonObject o = minimalStatus();
        o.insert("entryTransactionHistory", history);
        EXPECT_FALSE(SyncStatus::fromJson(o)) << QJsonDocument(o).toJson().constData();
    }
}

TEST(SyncStatusFile, PendingChangeWithoutRequiredKeyMakesTheFileUnreadable)
{
    // The sixth key, transactionIndex, is missing from this list because a pending change may lack
    // it.
    for (const char *key : {"uid", "change", "vtRemote", "transactionTimestamp", "remoteClientId"}) {
        QJsonObject pending = PendingChangeData{"u", {}, 1, 2, "c", 3}.toJson();
        pending.remove(key);
        QJsonObject o = minimalStatus();
        // One incomplete change is enough to refuse the whole status; it is not skipped with the
        // rest kept.
        o.insert("pendingChanges", QJsonObject{{"u", QJsonArray{pending}}});
        EXPECT_FALSE(SyncStatus::fromJson(o)) << key;
    }
}

// The file holds exactly the bytes Qt's indented writer gives for the
// status, which older versions wrote and other tools compare, also when it
// was read from a file with an entry history.
TEST(SyncStatusFile, EncodingIsQtsIndentedDocumentOfTheStatus)
{
    // U+1F600 takes a surrogate pair in UTF-16, while U+FB01 in the next line is a single unit
    // above the surrogate range. By UTF-16 units the first sorts before the second, by code points
    // after it, so keys made of them tell the two orders apart.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString aboveSurrogates = QString::fromUtf8("\xEF\xAC\x81");
    const QString loneSurrogate(QChar(0xD800));
    struct Case
    {
        const char *name;
        QJsonValue history; // undefined: none
    };
    const Case cases[] = {
        {"no history", QJsonValue(QJsonValue::Undefined)},
        {"empty history", QJsonObject{}},
        {"one entry", QJsonObject{{"u", QJsonObject{{"c", QJsonArray{3}}}}}},
        {"entries, clients and indices in order met",
         QJsonObject{{"z", QJsonObject{{"b", QJsonArray{1}}, {"a", QJsonArray{7, 2, 9}}}},
                     {"a", QJsonObject{{"c", QJsonArray{0}}}},
                     {"m", QJsonObject{{"c", QJsonArray{-1, 9007199254740993LL}}}}}},
        {"an entry without clients and a client without indices",
         QJsonObject{{"e", QJsonObject{}}, {"f", QJsonObject{{"c", QJsonArray{}}}}}},
        {"keys Qt escapes or writes as UTF-8",
         QJsonObject{{"quote\"back\\slash", QJsonObject{{"tab\tnl\n", QJsonArray{1}}}},
                     {QString("ctl") + QChar(0x01) + QChar(0x7f), QJsonObject{{"c", QJsonArray{2}}}},
                     {QString::fromUtf8("caf\xC3\xA9"), QJsonObject{{astral, QJsonArray{3}}}},
                     {astral, QJsonObject{{aboveSurrogates, QJsonArray{4}}}},
                     {aboveSurrogates, QJsonObject{{"c", QJsonArray{5}}}},
                     {loneSurrogate, QJsonObject{{loneSurrogate, QJsonArray{6}}}},
                     {"entryTransactionHistory", QJsonObject{{"c", QJsonArray{7}}}}}},
    };
    for (const Case &c : cases) {
        QJsonObject json = minimalStatus();
        // A client here bears the name of the history key. Dropping the history must touch the top
        // level only, so this entry has to stay in the output.
        json.insert("clientToDeviceId", QJsonObject{{"entryTransactionHistory", "d1"}, {"c", "d2"}});
        json.insert("remoteClientHash", QJsonObject{{"c", "h"}});
        json.insert("localPreviousHash", "p");
        json.insert("initialSyncComplete", true);
        json.insert("pendingChanges",
                    QJsonObject{{"u", QJsonArray{PendingChangeData{"u", {{"d", 2.5}, {"s", "x"}}, 1, 2, "c", 3}.toJson()}}});
        // Undefined stands for a key that is not there at all; a null would be a value of its own
        // and would be inserted.
        if (!c.history.isUndefined())
            json.insert("entryTransactionHistory", c.history);
        const auto status = SyncStatus::fromJson(json);
        ASSERT_TRUE(status) << c.name;
        const QByteArray written = encodeSyncStatus(*status);
        // The time of writing is the one thing that comes from outside.
        SyncStatus expected = *status;
        // Takes the time back out of the written bytes. Asking the clock again could give the next
        // second and make the comparison fail now and then.
        expected.lastSync = QJsonDocument::fromJson(written).object().value("lastSync").toInteger();
        // Compares bytes and not parsed objects, so that key order, indentation, escapes and the
        // end of the file count too.
        EXPECT_EQ(written, QJsonDocument(expected.toJson()).toJson(QJsonDocument::Indented)) << c.name;
    }
}
