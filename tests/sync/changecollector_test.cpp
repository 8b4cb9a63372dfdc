/*
 * Drives a ChangeCollector through a record store kept in memory and checks the transaction files
 * that come out. Tests edit records and call save; the fixture's observer hands each change set to
 * the collector, which turns it into lines and writes them as the next file of client "me". The
 * tests then read those files back by index and compare them with the records' versions and
 * history, the shared SyncState and the recorded duplicate keys. File indexes start at 0 and
 * advance with stored files, so the number a test reads depends on how many of its earlier saves
 * wrote something.
 */
#include "sync/changecollector.h"
#include "sync/changeline.h"
#include "support/memoryrecordstore.h"
#include "sync/synctransaction.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

struct RecordingDuplicates : SyncDuplicates
{
    QMap<QString, QString> keys; // asset → uid
    // A missing asset leaves the map alone. An asset already present is taken over by the new uid,
    // since the map holds one uid per key.
    void setDuplicate(const std::optional<QString> &asset, const QString &uid) override
    {
        if (asset)
            keys.insert(*asset, uid);
    }
    void updateDuplicate(const std::optional<QString> &oldAsset, const std::optional<QString> &newAsset,
                         const QString &uid) override
    {
        if (oldAsset)
            keys.remove(*oldAsset);
        if (newAsset)
            keys.insert(*newAsset, uid);
    }
    void removeDuplicates(const QString &uid) override
    {
        // keys(uid) returns a list of its own, so removing entries from the map does not disturb
        // the loop.
        for (const QString &key : keys.keys(uid))
            keys.remove(key);
    }
};

// A library folder whose writes can be made to fail.
struct FlakyStore : FolderFileStore
{
    using FolderFileStore::FolderFileStore;
    bool failWrites = false;
    void writeStored(const QStringList &path, const QByteArray &stored) override
    {
        // Throws before the base class is reached, so a failed write leaves no file behind for
        // later reads to find.
        if (failWrites)
            throw SyncStoreError("disk full");
        FolderFileStore::writeStored(path, stored);
    }
};

class CollectorTest : public ::testing::Test
{
protected:
    CollectorTest() : root(synctest::makeLibrary(testsupport::freshDir("collector"))), files(root)
    {
        state.files = &files;
        state.duplicates = &duplicates;
        state.deviceId = "dev";
        // The same id goes into the status below and is the one file() reads under; if they
        // differed, the tests could look for files under the wrong client.
        state.config.localClientId = "me";
        SyncStatus status = SyncStatus::makeNew(QUrl::fromLocalFile(root), 5);
        status.localClientId = "me";
        // Start of the hash chain: the first transaction file has to name the info file's checksum
        // as its predecessor.
        status.localPreviousHash = files.infoFileChecksum();
        state.status.set(status);
        // Runs on a save of the store. The time filled in by collectLocalChanges is passed on with
        // the lines it belongs to. A change set that yields no lines writes no file and so uses up
        // no index.
        store.addObserver([this](const ChangeSet &changes) {
            std::int64_t t = 0;
            const auto lines = collector.collectLocalChanges(changes, {}, &t);
            if (!lines.empty())
                collector.writeTransaction(lines, t);
        });
    }
    // Returns the lines of one stored file, or an empty vector if there is none. A test that takes
    // element [0] therefore relies on its save having written a file.
    std::vector<QJsonObject> file(std::int64_t index)
    {
        const auto read = files.readTransactionFile("me", index);
        if (!read)
            return {};
        std::vector<QJsonObject> out;
        for (const auto &line : tavrel::storage::parseTransactionFile(read->first, true).lines)
            out.push_back(line.toObject());
        return out;
    }

    // The order of declaration matters: files is constructed from root, and collector is
    // constructed from state, so each must come after what it is built from.
    QString root;
    FlakyStore files;
    SyncState state;
    RecordingDuplicates duplicates;
    MemoryRecordStore store;
    ChangeCollector collector{state};
};

} // namespace

TEST_F(CollectorTest, ValuesAreWrittenByDeclaredType)
{
    SyncRecord *d = store.insert("DocumentSchema", "d1");
    // Amounts are set as strings but must appear in the line as bare numbers, 1 and 0 without
    // quotes.
    d->setValue("gross", QString("1"), true);
    d->setValue("tax", QString("0"), true);
    d->setValue("star", true, true);
    d->setValue("date", QDate(2024, 3, 1), true);
    d->setValue("title", "T", true);
    d->setValue("busy", true, true);
    d->setValue("statusCode", qint64(3), true);
    d->setValue("tagsJson", "{\"t1\":true}", true);
    store.save(ChangeOrigin::local);
    // Still busy (an import making it): nothing travels yet. Once kept, its
    // first line carries the whole record.
    EXPECT_TRUE(file(0).empty());
    d->setValue("busy", false, true);
    store.save(ChangeOrigin::local);
    const auto lines = file(0);
    ASSERT_EQ(lines.size(), 1u);
    const QByteArray text = writeChangeLine(lines[0]);
    EXPECT_TRUE(text.contains("\"gross\":1,")) << text.constData();
    EXPECT_TRUE(text.contains("\"tax\":0,")) << text.constData();
    EXPECT_TRUE(text.contains("\"star\":true"));
    // Dates travel as days since 1970-01-01: 19723 days to 2024-01-01, plus 31 for January and 29
    // for the leap February, give 19783.
    EXPECT_TRUE(text.contains("\"date\":19783"));
    EXPECT_TRUE(text.contains("\"tags\":{\"t1\":true}"));
    EXPECT_TRUE(text.contains("\"_deleted\":false"));
    EXPECT_TRUE(text.contains("\"created\":"));
    for (const char *never : {"busy", "statusCode", "updated", "uid"})
        EXPECT_FALSE(lines[0].contains(never)) << never;
    // The save made while busy used up no version, so the first line sent is version 1 and not 2.
    EXPECT_EQ(lines[0].value("_v").toInteger(), 1);
    EXPECT_EQ(d->syncTime(), 1);
    // History keys are the internal names the reader weighs against.
    for (const char *key : {"gross", "deleted_", "dateCreated", "tagsJson.t1"})
        EXPECT_EQ(d->syncHistory().value(key).toInteger(), 1) << key;
    // These two are names of the line format. History has "deleted_" for the first, and for the
    // JSON field one entry per inner key, such as "tagsJson.t1".
    EXPECT_FALSE(d->syncHistory().contains("_deleted"));
    EXPECT_FALSE(d->syncHistory().contains("tags"));
}

TEST_F(CollectorTest, JsonFieldsTravelAsPatches)
{
    SyncRecord *d = store.insert("DocumentSchema", "d1");
    d->setValue("tagsJson", "{\"a\":true}", true);
    store.save(ChangeOrigin::local);
    d->setValue("tagsJson", "{\"a\":true,\"b\":true}", true);
    store.save(ChangeOrigin::local);
    d->setValue("tagsJson", "{\"b\":true}", true);
    store.save(ChangeOrigin::local);
    // An array cannot be expressed as a patch of keys, and "tags" is expected to be absent from
    // this line.
    d->setValue("tagsJson", "[1]", true);
    // Gives this save something to send, so that file 3 has a line in which the absence of "tags"
    // can be checked.
    d->setValue("iban", "DE1", true);
    store.save(ChangeOrigin::local);
    d->setValue("iban", QVariant(), true);
    store.save(ChangeOrigin::local);
    EXPECT_EQ(file(1)[0].value("tags").toObject(), (QJsonObject{{"b", true}}));
    EXPECT_EQ(file(2)[0].value("tags").toObject(), (QJsonObject{{"a", QJsonValue::Null}}));
    EXPECT_FALSE(file(3)[0].contains("tags"));
    // isNull() is false for a missing key, whose value is undefined, so this also proves that the
    // cleared field is sent as an explicit null.
    EXPECT_TRUE(file(4)[0].value("iban").isNull());
}

TEST_F(CollectorTest, RemovalWritesExactlyTheDeletionKeys)
{
    SyncRecord *d = store.insert("DocumentSchema", "d1");
    d->setValue("asset", "asset:///a", true);
    store.save(ChangeOrigin::local);
    ASSERT_EQ(duplicates.keys.value("asset:///a"), "d1");
    store.insert("TagSchema", "t1");
    store.save(ChangeOrigin::local);
    // The tag is edited before the document is removed, so the deletion coming first in the file
    // cannot be a result of the order of edits.
    store.find("t1")->setValue("title", "x", true);
    store.remove("d1");
    store.save(ChangeOrigin::local);
    const auto lines = file(2);
    ASSERT_EQ(lines.size(), 2u);
    // Versions count per record, not per file: this is the third file, but only the second line
    // written for d1, hence 2.
    EXPECT_EQ(lines[0], (QJsonObject{{"_deleted", true}, {"_id", "d1"}, {"_type", "doc"}, {"_v", 2}}))
        << "deletions come first";
    EXPECT_TRUE(state.status.copy().purgedUids.contains("d1"));
    EXPECT_TRUE(duplicates.keys.isEmpty());
}

// Every road a deletion takes writes only the keys of the transaction
// format, and only a record removed from the store writes the bare removal
// line that readers take as a removal for good: a soft deletion keeps a field
// beside "_deleted", even when nothing else of the record changed.
TEST_F(CollectorTest, OnlyARemovalFromTheStoreWritesTheBareRemovalLine)
{
    struct Row
    {
        const char *name;
        bool archivedBefore;
        bool removeFromStore;
        QJsonObject expected; // besides "_id", "_type" and "_v"
    };
    const Row rows[] = {
        {"removed from the store", false, true, QJsonObject{{"_deleted", true}}},
        {"removed from the store out of the trash", true, true, QJsonObject{{"_deleted", true}}},
        {"soft-deleted out of the trash", true, false, QJsonObject{{"_deleted", true}, {"hide", true}}},
        {"soft-deleted while listed", false, false, QJsonObject{{"_deleted", true}, {"hide", true}}},
    };
    // Each row stores two files, one for the insert and one for the deletion. The first increment
    // skips the insert's file, so the rows read files 1, 3, 5 and 7.
    std::int64_t index = 0;
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString uid = QStringLiteral("r%1").arg(n++);
        SyncRecord *d = store.insert("DocumentSchema", uid);
        d->setValue("title", "T", true);
        if (row.archivedBefore)
            d->setValue("archived", true, true);
        store.save(ChangeOrigin::local);
        ++index;
        if (row.removeFromStore) {
            store.remove(uid);
        } else {
            // For the row already in the trash this sets the value it has, leaving "deleted_" as
            // the real change; "hide" is still expected in the line.
            d->setValue("archived", true, true);
            d->setValue("deleted_", true, true);
        }
        store.save(ChangeOrigin::local);
        const auto lines = file(index++);
        ASSERT_EQ(lines.size(), 1u);
        QJsonObject expected = row.expected;
        expected.insert("_id", uid);
        expected.insert("_type", "doc");
        expected.insert("_v", 2);
        EXPECT_EQ(lines[0], expected);
        EXPECT_EQ(isRemovalLine(lines[0]), row.removeFromStore);
        EXPECT_EQ(state.status.copy().purgedUids.contains(uid), row.removeFromStore);
    }
}

// The removal line's bytes: the format's four control keys in their order,
// whatever the kind and however large the version.
TEST(RemovalLine, WritesTheFormatsKeysOnly)
{
    struct Row
    {
        const char *uid;
        const char *kind;
        // The largest row is 2^53 + 1, which a double cannot hold: passing through one would turn
        // the final 3 into a 2.
        std::int64_t version;
        const char *bytes;
    };
    const Row rows[] = {
        {"d1", "doc", 2, R"({"_deleted":true,"_id":"d1","_type":"doc","_v":2})"},
        {"t9", "tag", 1, R"({"_deleted":true,"_id":"t9","_type":"tag","_v":1})"},
        {"c/\\x", "contact", 9007199254740993, R"({"_deleted":true,"_id":"c/\\x","_type":"contact","_v":9007199254740993})"},
    };
    for (const Row &row : rows) {
        const QJsonObject line = removalLine(QString::fromUtf8(row.uid), QString::fromLatin1(row.kind), row.version);
        EXPECT_EQ(writeChangeLine(line), QByteArray(row.bytes)) << row.uid;
        EXPECT_TRUE(isRemovalLine(line)) << row.uid;
    }
}

TEST_F(CollectorTest, ClearingAnAssetDropsItsDuplicateKey)
{
    SyncRecord *d = store.insert("DocumentSchema", "d1");
    d->setValue("asset", "asset:///a", true);
    store.save(ChangeOrigin::local);
    d->setValue("asset", QVariant(), true);
    store.save(ChangeOrigin::local);
    EXPECT_TRUE(duplicates.keys.isEmpty());
    EXPECT_TRUE(file(1)[0].value("asset").isNull());
}

TEST_F(CollectorTest, RemoteChangeSetsWriteNothingAndLeaveVersions)
{
    SyncRecord *d = store.insert("DocumentSchema", "d1");
    d->setValue("title", "T", true);
    // The fixture's observer does not look at the origin, so the change set reaches the collector
    // like a local one, and the collector has to yield no lines for it and leave the record at
    // version 0.
    store.save(ChangeOrigin::remote);
    EXPECT_EQ(state.status.copy().localIndex, 0);
    EXPECT_EQ(d->syncTime(), 0);
}

TEST_F(CollectorTest, FailedWriteKeepsTheIndexAndSendsTheLinesLater)
{
    store.insert("DocumentSchema", "d1")->setValue("title", "A", true);
    store.save(ChangeOrigin::local);
    files.failWrites = true;
    store.find("d1")->setValue("title", "B", true);
    store.save(ChangeOrigin::local);
    // Still 1, the index of the file that could not be stored, so the next successful write takes
    // that place and leaves no gap in the sequence.
    EXPECT_EQ(state.status.copy().localIndex, 1);
    EXPECT_TRUE(collector.hasUnsentChanges());
    files.failWrites = false;
    store.find("d1")->setValue("notes", "C", true);
    store.save(ChangeOrigin::local);
    const auto lines = file(1);
    // The held line and the new one share a file, oldest first and not merged, although both
    // concern d1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value("title").toString(), "B");
    EXPECT_EQ(lines[1].value("notes").toString(), "C");
    const SyncStatus status = state.status.copy();
    EXPECT_EQ(status.localIndex, 2);
    // The chain continues from the file that was really stored, so the failed attempt must leave
    // no trace in the hash.
    EXPECT_EQ(status.localPreviousHash, files.readTransactionFile("me", 1)->second);
}

TEST_F(CollectorTest, FirstFileCarriesTheDeviceIdAndChainsToTheInfoFile)
{
    store.insert("TagSchema", "t")->setValue("title", "A", true);
    store.save(ChangeOrigin::local);
    store.find("t")->setValue("title", "B", true);
    store.save(ChangeOrigin::local);
    const auto h0 = tavrel::storage::parseTransactionFile(files.readTransactionFile("me", 0)->first, true).header;
    const auto h1 = tavrel::storage::parseTransactionFile(files.readTransactionFile("me", 1)->first, true).header;
    EXPECT_EQ(h0.did, "dev");
    EXPECT_EQ(h0.p, files.infoFileChecksum());
    // The device id is needed once per client, in file 0; later files leave it out and are tied to
    // their predecessor by its checksum.
    EXPECT_FALSE(h1.did);
    EXPECT_EQ(h1.p, files.readTransactionFile("me", 0)->second);
    EXPECT_EQ(state.status.copy().clientToDeviceId->value("me"), "dev");
}
