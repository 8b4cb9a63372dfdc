#include "sync/changeline.h"
#include "sync/memoryrecordstore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// Writes well-formed, chained files for one client, like a peer would.
struct Peer
{
    QString root;
    QString clientId;
    std::int64_t next = 0;
    QString previous;
    std::vector<QString> storedHashes;

    QByteArray add(const std::vector<QJsonObject> &lines, bool write = true)
    {
        const QByteArray bytes = buildTransactionData(lines, 1000 + next, previous, std::nullopt);
        if (write)
            synctest::writeRawTransaction(root, clientId, next, bytes);
        previous = sha256Base64Url(bytes);
        storedHashes.push_back(previous);
        ++next;
        return bytes;
    }
};

class ReaderTest : public ::testing::Test
{
protected:
    ReaderTest()
        : root(synctest::makeLibrary(testsupport::freshDir("reader"))), files(root)
    {
        state.files = &files;
        state.config.localClientId = QStringLiteral("me");
        state.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(root), 5));
        peer = Peer{root, QStringLiteral("peer"), 0, *files.infoFileChecksum(), {}};
    }
    int run()
    {
        TransactionReader reader(state, store);
        return reader.applyRemoteChanges();
    }
    std::int64_t index(const QString &client = "peer") { return state.status.copy().remoteClientIndex.value(client, -1); }
    static QJsonObject doc(const QString &uid, const QString &title, int v = 1)
    {
        return QJsonObject{{"_id", uid}, {"_type", "doc"}, {"_v", v}, {"title", title}};
    }

    QString root;
    FolderFileStore files;
    SyncState state;
    MemoryRecordStore store;
    Peer peer;
};

} // namespace

TEST_F(ReaderTest, ReadsAlongTheChainAndStopsAtTheFirstMissingFile)
{
    peer.add({doc("a", "A")});
    peer.add({doc("b", "B")});
    peer.add({doc("c", "C")});
    peer.add({doc("d", "D")}, false); // file 3 has not arrived
    peer.add({doc("e", "E")});
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(index(), 3);
    EXPECT_EQ(state.status.copy().remoteClientHash->value("peer"), peer.storedHashes[2]);
    EXPECT_FALSE(store.find("e"));
    EXPECT_EQ(state.status.copy().entryTransactionHistory->value("b").value("peer"), QList<std::int64_t>{1});
}

TEST_F(ReaderTest, IncompleteFileIsReadAgainOnceComplete)
{
    peer.add({doc("a", "A")});
    const QByteArray full = buildTransactionData({doc("b", "B"), doc("c", "C")}, 5, peer.previous, std::nullopt);
    // Cut at a line boundary: the part parses as JSON, but the body is short.
    synctest::writeRawTransaction(root, "peer", 1, full.left(full.lastIndexOf('\n')));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(index(), 1);
    EXPECT_FALSE(store.find("b"));
    synctest::writeRawTransaction(root, "peer", 1, full);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(index(), 2);
    EXPECT_TRUE(store.find("c"));
}

TEST_F(ReaderTest, BrokenChainStopsThatClientAndIsReported)
{
    struct Row
    {
        const char *name;
        std::optional<QString> p;
    };
    const Row rows[] = {{"missing previous hash", std::nullopt}, {"forged previous hash", QStringLiteral("forged")}};
    for (const Row &row : rows) {
        const QString client = QStringLiteral("x") + row.name[0];
        synctest::writeRawTransaction(root, client, 0, buildTransactionData({doc(client + "1", "T")}, 1, row.p, {}));
        run();
        EXPECT_EQ(index(client), 0) << row.name;
        EXPECT_FALSE(store.find(client + "1")) << row.name;
    }
    // Libraries before version 5 only log it.
    state.status.with([](SyncStatus &s) { s.apiVersion = 4; });
    run();
    EXPECT_TRUE(store.find("xm1"));
}

TEST_F(ReaderTest, OwnFolderIsNeverRead)
{
    Peer self{root, "me", 0, *files.infoFileChecksum(), {}};
    self.add({doc("mine", "M")});
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(store.find("mine"));
}

TEST_F(ReaderTest, BadLinesAreSkippedTheRestApplies)
{
    const QByteArray lines = writeChangeLine(doc("a", "A")) + "\n[1,2]\nnot json\n{\"_id\":5}\n" + writeChangeLine(doc("b", "B"));
    const QByteArray file = "{\"c\":\"" + sha256Base64Url(lines).toUtf8() + "\",\"p\":\"" + peer.previous.toUtf8()
                            + "\",\"s\":" + QByteArray::number(lines.size()) + ",\"t\":1,\"v\":1}\n" + lines;
    synctest::writeRawTransaction(root, "peer", 0, file);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(index(), 1);
}

TEST_F(ReaderTest, OtherKindsBeforeDocumentsWithinAFile)
{
    peer.add({QJsonObject{{"_id", "d"}, {"_type", "doc"}, {"_v", 1}, {"taxValues", QJsonObject{{"tv", true}}}},
              QJsonObject{{"_id", "tv"}, {"_type", "taxvalue"}, {"percent", 19}, {"amount", 3.8}}});
    run();
    EXPECT_EQ(store.find("d")->value("taxDetailsJson").toString(), "{\"19\":3.8}");
}

TEST_F(ReaderTest, UpdatesForUnknownRecordsWaitUntilTheRecordArrives)
{
    Peer other{root, "other", 0, *files.infoFileChecksum(), {}};
    peer.add({QJsonObject{{"_id", "late"}, {"_v", 2}, {"notes", "first"}},
              QJsonObject{{"_id", "late"}, {"_v", 3}, {"notes", "second"}},
              QJsonObject{{"_id", "never"}, {"_v", 2}, {"notes", "x"}}});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(state.status.copy().pendingChanges.value("late").size(), 2u);
    other.add({doc("late", "L")});
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(store.find("late")->value("notes").toString(), "second");
    const auto pending = state.status.copy().pendingChanges;
    EXPECT_FALSE(pending.contains("late"));
    EXPECT_EQ(pending.value("never").size(), 1u);
}

TEST_F(ReaderTest, SealedFilesChainOverTheStoredBytes)
{
    synctest::NonceSealingStore sealed(root);
    state.files = &sealed;
    const QByteArray file0 = buildTransactionData({doc("a", "A")}, 1, *files.infoFileChecksum(), {});
    const QByteArray stored0 = sealed.writeSealed(transactionPath("peer", 0, ".dat"), file0);
    ASSERT_NE(stored0, file0);
    // Chained to the plain bytes: wrong for a sealed library.
    sealed.writeSealed(transactionPath("peer", 1, ".dat"),
                       buildTransactionData({doc("b", "B")}, 2, sha256Base64Url(file0), {}));
    run();
    EXPECT_EQ(index(), 1);
    sealed.writeSealed(transactionPath("peer", 1, ".dat"),
                       buildTransactionData({doc("b", "B")}, 2, sha256Base64Url(stored0), {}));
    run();
    EXPECT_EQ(index(), 2);
}
