/*
 * Drives TransactionReader against real files in a temporary library and checks where each remote
 * client's walk stops, which records reach the store, what is logged and which downloads are
 * requested. Peer writes numbered files in which every header carries the hash of the file before,
 * starting from the checksum of the library's info file, so a test disturbs one link or one file
 * and watches the effect. ReaderTest holds the shared state, store and status; each call of run
 * builds a new reader over them, so progress between passes lives in the status alone. One further
 * test turns to the writer's side and checks how a client finds its own damaged files.
 */
#include "foundation/helplink.h"
#include "foundation/log.h"
#include "storage/qzcrypto.h"
#include "sync/changeline.h"
#include "sync/damagedfiles.h"
#include "support/memoryrecordstore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "synctestutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

using namespace tavrel::sync;

namespace {

// A folder store that records download requests and can refuse one read.
class RecordingStore : public FolderFileStore
{
public:
    using FolderFileStore::FolderFileStore;
    // Throws for a listed path even when the file is on disk, so a test can tell a file that is
    // present but cannot be read from one that is missing. Other paths go to the folder.
    std::optional<QByteArray> readStored(const QStringList &path) override
    {
        if (unreadable.contains(path))
            throw SyncStoreError("unreadable");
        return FolderFileStore::readStored(path);
    }
    // Fetches nothing. It notes the path in call order and gives back the preset answer, so a pass
    // sees the same folder whether the request is taken or refused.
    bool startDownloading(const QStringList &path) override
    {
        requests.append(path);
        return downloadAnswer;
    }

    QList<QStringList> unreadable;
    QList<QStringList> requests;
    // Applies to every request until a test changes it; set it to false to act out a drive that
    // refuses downloads.
    bool downloadAnswer = true;
};

// Writes well-formed, chained files for one client, like a peer would.
struct Peer
{
    QString root;
    QString clientId;
    // Index of the file that the next add call writes, which is also the number of files added so
    // far.
    std::int64_t next = 0;
    // Hash the next file must name as its predecessor. It has to start as the info file's
    // checksum, because file 0 links to that.
    QString previous;
    // Entry i is the hash of file i exactly as add built it, which lets a test name the original
    // hash of a file it later overwrites.
    std::vector<QString> storedHashes;

    // Builds one file, links it to the previous one and moves the chain forward. With write false
    // the index and hash still advance, so later files link to a file that is not on disk: a gap
    // in the folder but not in the chain.
    QByteArray add(const std::vector<QJsonObject> &lines, bool write = true)
    {
        const QByteArray bytes = buildTransactionData(lines, 1000 + next, previous, std::nullopt);
        if (write)
            synctest::writeRawTransaction(root, clientId, next, bytes);
        // The hash covers the whole file, header included, not just its change lines. It must be
        // taken after the file is built, since the build uses the old value.
        previous = tavrel::storage::qzChecksumText(bytes);
        storedHashes.push_back(previous);
        ++next;
        return bytes;
    }
};

// Members are initialised in the order they are declared, not as listed in the constructor: root
// has to come before files, which is opened on it.
class ReaderTest : public ::testing::Test
{
protected:
    ReaderTest()
        : root(synctest::makeLibrary(testsupport::freshDir("reader"))), files(root), path0(transactionPath("peer", 0, ".dat"))
    {
        state.files = &files;
        state.config.localClientId = QStringLiteral("me");
        state.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(root), 5));
        // Reading the checksum needs the info file that makeLibrary left in the folder; the result
        // is dereferenced unchecked.
        peer = Peer{root, QStringLiteral("peer"), 0, *files.infoFileChecksum(), {}};
    }
    // Returns the number of changes the pass applied, not the number of files it read. A new
    // reader each time means a second call continues only from what the status recorded.
    int run()
    {
        TransactionReader reader(state, store);
        return reader.applyRemoteChanges();
    }
    // Gives the index of the next file to read, so 3 means files 0, 1 and 2 are done. The -1 marks
    // a client the status has no entry for, which differs from 0, known but nothing read.
    std::int64_t index(const QString &client = "peer") { return state.status.copy().remoteClientIndex.value(client, -1); }
    // A complete document line. Lines without a type, as used further down, are updates to a
    // record that must already exist.
    static QJsonObject doc(const QString &uid, const QString &title, int v = 1)
    {
        return QJsonObject{{"_id", uid}, {"_type", "doc"}, {"_v", v}, {"title", title}};
    }

    void setLibraryUrl(const QString &url)
    {
        state.status.with([&](SyncStatus &s) { s.libraryUrl = url; });
    }
    QString file(const QStringList &path) const { return files.filePath(path); }

    QString root;
    RecordingStore files;
    const QStringList path0;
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
    // The chain stays intact across the gap, so file 4 links correctly to file 3. Only the absence
    // of file 3 can stop the walk.
    peer.add({doc("d", "D")}, false); // file 3 has not arrived
    peer.add({doc("e", "E")});
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(index(), 3);
    // The status keeps the hash of the last file read, file 2, because file 3 will have to name it
    // once it arrives.
    EXPECT_EQ(state.status.copy().remoteClientHash->value("peer"), peer.storedHashes[2]);
    EXPECT_FALSE(store.find("e"));
}

TEST_F(ReaderTest, IncompleteFileIsReadAgainOnceComplete)
{
    peer.add({doc("a", "A")});
    // Built by hand rather than through add, since the same bytes are written twice, first cut and
    // then whole, under index 1.
    const QByteArray full = buildTransactionData({doc("b", "B"), doc("c", "C")}, 5, peer.previous, std::nullopt);
    // Cut at a line boundary: the part parses as JSON, but the body is short.
    synctest::writeRawTransaction(root, "peer", 1, full.left(full.lastIndexOf('\n')));
    EXPECT_EQ(run(), 1);
    // The short file must leave the index at 1. Were it counted as read, the second pass would
    // start at file 2 and records b and c would be lost.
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
        // The first letter of the row name makes the clients xm and xf. Each row needs its own
        // client, because the files of earlier rows stay in the folder and are met again in later
        // passes.
        const QString client = QStringLiteral("x") + row.name[0];
        // File 0 has to name the info file's checksum. One row names nothing and the other a wrong
        // hash, and both must leave the index at 0 with no record applied.
        synctest::writeRawTransaction(root, client, 0, buildTransactionData({doc(client + "1", "T")}, 1, row.p, {}));
        run();
        EXPECT_EQ(index(client), 0) << row.name;
        EXPECT_FALSE(store.find(client + "1")) << row.name;
    }
    // Libraries before version 5 only log it.
    state.status.with([](SyncStatus &s) { s.apiVersion = 4; });
    // The index of xm was left at 0, so this pass reads the same file again and now applies it in
    // spite of the missing hash.
    run();
    EXPECT_TRUE(store.find("xm1"));
}

// File 1 of the peer was damaged after it was stored and the peer restated
// it later. The reader passes over it only when the chain from file 2 on,
// anchored at file 1's original hash, reaches a file that names index 1 and
// that same hash; anything else keeps it stopped at 1, as before.
TEST_F(ReaderTest, DamagedFileIsPassedOnlyWhenTheChainTiesItsRestatement)
{
    // File 0 holds a, file 1 holds b and is damaged, file 2 holds c, except in restatedRightAfter,
    // where the restating file itself is file 2. The two cases with a second damaged file add d as
    // file 3.
    enum class Tie { sound, restatedRightAfter, otherHash, otherIndex, brokenBetween, none, secondDamaged,
                     secondDamagedNotRestated };
    const struct
    {
        const char *name;
        Tie tie;
        bool passes;
    } rows[] = {
        {"restated at the end of the chain", Tie::sound, true},
        {"restated in the very next file", Tie::restatedRightAfter, true},
        {"restatement names another hash", Tie::otherHash, false},
        {"restatement names another file", Tie::otherIndex, false},
        {"chain broken before the restatement", Tie::brokenBetween, false},
        {"not restated yet", Tie::none, false},
        // Files 1 and 3 damaged, restated by 4 and 5 in turn.
        {"a second damaged file, restated too", Tie::secondDamaged, true},
        {"a second damaged file, not restated", Tie::secondDamagedNotRestated, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own library, store and status, since files and progress of one case
        // would change where the next one stops.
        const QString dir = synctest::makeLibrary(testsupport::freshDir("restated"));
        RecordingStore here(dir);
        SyncState reading;
        reading.files = &here;
        reading.config.localClientId = QStringLiteral("me");
        reading.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(dir), 5));
        MemoryRecordStore records;
        Peer writer{dir, QStringLiteral("peer"), 0, *here.infoFileChecksum(), {}};
        writer.add({doc("a", "A")});
        QByteArray damaged = writer.add({doc("b", "B")});
        // Must be taken before another add call, which replaces it with the hash of file 2. It is
        // the hash of file 1 before the damage, the one file 2 names.
        const QString original = writer.previous;
        // Changes one byte near the end and keeps the length, so the size still agrees while the
        // hash does not. The choice between x and y makes sure the byte really changes.
        damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'x' ? 'y' : 'x';
        synctest::writeRawTransaction(dir, "peer", 1, damaged);
        if (row.tie != Tie::restatedRightAfter)
            writer.add({doc("c", "C")});
        const bool second = row.tie == Tie::secondDamaged || row.tie == Tie::secondDamagedNotRestated;
        QString secondOriginal;
        if (second) {
            // The chain goes on from the undamaged bytes, so the file after this one names the
            // hash file 3 had, not the one it has on disk now.
            QByteArray more = writer.add({doc("d", "D")});
            secondOriginal = writer.previous;
            more[more.size() - 3] = more[more.size() - 3] == 'x' ? 'y' : 'x';
            synctest::writeRawTransaction(dir, "peer", 3, more);
        }
        // The restating file then names a wrong predecessor although it describes file 1
        // correctly, so it cannot vouch for anything.
        if (row.tie == Tie::brokenBetween)
            writer.previous = QStringLiteral("forged");
        if (row.tie != Tie::none) {
            // Exactly one of the two values is wrong in the matching cases: index 0 instead of 1,
            // or a different hash. Either one alone must keep the reader at file 1.
            const DamagedFile names{row.tie == Tie::otherIndex ? 0 : 1,
                                    row.tie == Tie::otherHash ? QStringLiteral("other") : original};
            // Carries b again, the content of the damaged file, together with d, so that nothing
            // is lost when file 1 and file 3 are passed over.
            const QByteArray restating = buildTransactionData({doc("b", "B"), doc("d", "D")}, 9, writer.previous, {}, names);
            synctest::writeRawTransaction(dir, "peer", writer.next, restating);
            // Writing the raw file above did not advance the writer, so the index is next + 1 and
            // the link is hashed from the restating bytes directly. With next at 4 the
            // restatements are files 4 and 5.
            if (row.tie == Tie::secondDamaged)
                synctest::writeRawTransaction(dir, "peer", writer.next + 1,
                                              buildTransactionData({}, 10, tavrel::storage::qzChecksumText(restating), {},
                                                                   DamagedFile{3, secondOriginal}));
        }
        TransactionReader reader(reading, records);
        reader.applyRemoteChanges();
        const std::int64_t at = reading.status.copy().remoteClientIndex.value("peer", -1);
        // Record b can only come from the restating file, since file 1 no longer matches its
        // checksum, so its presence shows that the walk got that far.
        EXPECT_EQ(records.find("b") != nullptr, row.passes);
        if (row.passes) {
            // The index ends one past the last file. The sound case has files 0 to 3 and gives 4,
            // a restatement right after has files 0 to 2 and gives 3, and the case with two
            // damaged files has files 0 to 5 and gives 6.
            EXPECT_EQ(at, row.tie == Tie::secondDamaged ? 6 : row.tie == Tie::sound ? 4 : 3);
            EXPECT_EQ(records.find("c") != nullptr, row.tie != Tie::restatedRightAfter);
        } else {
            // Record c sits in file 2, which is whole, and must still not be applied: files are
            // taken in order, never around one that could not be passed.
            EXPECT_EQ(at, 1);
            EXPECT_FALSE(records.find("c"));
        }
    }
}

// The writer's side: which of its own files no longer hash to what it
// stored. The hash a file had is the "p" of the file after it, or, for the
// last, the previous hash the status holds; a file a later own file already
// restates is not found again, so it is restated once.
TEST(OwnFiles, DamagedOnesAreFoundOnceWithTheHashTheyHad)
{
    // Three files, 0 to 2, are written in each case. Damage hits file 1, whose hash file 2 still
    // names, or file 2, which has no successor and depends on the status alone.
    enum class Damage { none, middle, last, middleRestated, lastStatusUnknown };
    const struct
    {
        const char *name;
        Damage damage;
        std::optional<std::int64_t> found;
    } rows[] = {
        {"all files whole", Damage::none, std::nullopt},
        {"a file in the middle", Damage::middle, 1},
        {"the last file, against the status", Damage::last, 2},
        {"restated already", Damage::middleRestated, std::nullopt},
        {"the last file, status without a hash", Damage::lastStatusUnknown, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = synctest::makeLibrary(testsupport::freshDir("ownfiles"));
        FolderFileStore files(dir);
        Peer me{dir, QStringLiteral("me"), 0, *files.infoFileChecksum(), {}};
        std::vector<QByteArray> bytes;
        for (const char *uid : {"a", "b", "c"})
            bytes.push_back(me.add({QJsonObject{{"_id", uid}, {"_type", "doc"}, {"_v", 1}, {"title", "x"}}}));
        // Index 1 is also set for the undamaged case, where it goes unused.
        const std::int64_t damagedAt = row.damage == Damage::last || row.damage == Damage::lastStatusUnknown ? 2 : 1;
        if (row.damage != Damage::none) {
            QByteArray changed = bytes[std::size_t(damagedAt)];
            changed[changed.size() - 3] = changed[changed.size() - 3] == 'x' ? 'y' : 'x';
            synctest::writeRawTransaction(dir, "me", damagedAt, changed);
        }
        // The restatement becomes file 3 and names file 1 with its first hash, which is what takes
        // file 1 off the list of findings.
        if (row.damage == Damage::middleRestated) {
            synctest::writeRawTransaction(dir, "me", me.next,
                                          buildTransactionData({}, 9, me.previous, {}, DamagedFile{1, me.storedHashes[1]}));
            // Reads the file back under the old index, so this has to happen before next is
            // raised. The hash then serves as the status hash for what is now the last file.
            me.previous = tavrel::storage::qzChecksumText(*files.readStored(transactionPath("me", me.next, ".dat")));
            ++me.next;
        }
        // Without a status hash nothing tells what file 2 used to hash to, so its damage cannot be
        // noticed and the expected result is empty.
        const std::optional<QString> statusHash =
            row.damage == Damage::lastStatusUnknown ? std::nullopt : std::optional(me.previous);
        // Passing next hands over the number of own files, 3 or, after a restatement, 4.
        const std::vector<DamagedFile> found = findDamagedOwnFiles(files, "me", me.next, statusHash);
        // Has to be an assertion that ends the test, because the first entry is accessed right
        // after it.
        ASSERT_EQ(found.size(), row.found ? 1u : 0u);
        if (row.found) {
            EXPECT_EQ(found[0].index, *row.found);
            EXPECT_EQ(found[0].originalHash, me.storedHashes[std::size_t(*row.found)]);
        }
    }
}

TEST_F(ReaderTest, OwnFolderIsNeverRead)
{
    // The chain is sound and the record valid, so the file would be applied if it belonged to
    // anyone else. Only the match with the local client id keeps it out.
    Peer self{root, "me", 0, *files.infoFileChecksum(), {}};
    self.add({doc("mine", "M")});
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(store.find("mine"));
}

TEST_F(ReaderTest, BadLinesAreSkippedTheRestApplies)
{
    // Between two good documents stand an array, text that is not JSON and an object whose id is a
    // number.
    const QByteArray lines = writeChangeLine(doc("a", "A")) + "\n[1,2]\nnot json\n{\"_id\":5}\n" + writeChangeLine(doc("b", "B"));
    // The header is put together by hand because buildTransactionData accepts only objects.
    // Checksum and size cover the body with its bad lines, so the file as a whole is valid and
    // only single lines fail.
    const QByteArray file = "{\"c\":\"" + tavrel::storage::qzChecksumText(lines).toUtf8() + "\",\"p\":\"" + peer.previous.toUtf8()
                            + "\",\"s\":" + QByteArray::number(lines.size()) + ",\"t\":1,\"v\":1}\n" + lines;
    synctest::writeRawTransaction(root, "peer", 0, file);
    EXPECT_EQ(run(), 2);
    // The file counts as read despite the three bad lines; otherwise it would be read again in
    // every pass and hold up the files after it.
    EXPECT_EQ(index(), 1);
}

TEST_F(ReaderTest, OtherKindsBeforeDocumentsWithinAFile)
{
    // The document comes first and refers to tv, which is defined only on the next line. Applied
    // in file order, the document would find no tax value; the expected text pairs its percent 19
    // with its amount 3.8.
    peer.add({QJsonObject{{"_id", "d"}, {"_type", "doc"}, {"_v", 1}, {"taxValues", QJsonObject{{"tv", true}}}},
              QJsonObject{{"_id", "tv"}, {"_type", "taxvalue"}, {"percent", 19}, {"amount", 3.8}}});
    run();
    EXPECT_EQ(store.find("d")->value("taxDetailsJson").toString(), "{\"19\":3.8}");
}

TEST_F(ReaderTest, UpdatesForUnknownRecordsWaitUntilTheRecordArrives)
{
    Peer other{root, "other", 0, *files.infoFileChecksum(), {}};
    // None of these lines has a type, so they cannot create a record. They are kept in the status
    // under their id and do not count as applied.
    peer.add({QJsonObject{{"_id", "late"}, {"_v", 2}, {"notes", "first"}},
              QJsonObject{{"_id", "late"}, {"_v", 3}, {"notes", "second"}},
              QJsonObject{{"_id", "never"}, {"_v", 2}, {"notes", "x"}}});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(state.status.copy().pendingChanges.value("late").size(), 2u);
    other.add({doc("late", "L")});
    // Three changes: the document itself and the two updates that waited for it. They have to run
    // in the order they came, or the notes would end as first.
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(store.find("late")->value("notes").toString(), "second");
    const auto pending = state.status.copy().pendingChanges;
    EXPECT_FALSE(pending.contains("late"));
    // An update whose record has not come is kept for later passes, not dropped.
    EXPECT_EQ(pending.value("never").size(), 1u);
}

TEST_F(ReaderTest, SealedFilesChainOverTheStoredBytes)
{
    synctest::NonceSealingStore sealed(root);
    state.files = &sealed;
    const QByteArray file0 = buildTransactionData({doc("a", "A")}, 1, *files.infoFileChecksum(), {});
    const QByteArray stored0 = sealed.writeSealed(transactionPath("peer", 0, ".dat"), file0);
    // The test proves something only if sealing changes the bytes; with equal bytes both links
    // below would be the same.
    ASSERT_NE(stored0, file0);
    // Chained to the plain bytes: wrong for a sealed library.
    sealed.writeSealed(transactionPath("peer", 1, ".dat"),
                       buildTransactionData({doc("b", "B")}, 2, tavrel::storage::qzChecksumText(file0), {}));
    run();
    // File 0 is read and file 1 refused, since its link was computed before sealing.
    EXPECT_EQ(index(), 1);
    // Same content and index as before, now linked to the hash of the bytes on disk, which lets
    // the next pass carry on from 1 to 2.
    sealed.writeSealed(transactionPath("peer", 1, ".dat"),
                       buildTransactionData({doc("b", "B")}, 2, tavrel::storage::qzChecksumText(stored0), {}));
    run();
    EXPECT_EQ(index(), 2);
}

TEST_F(ReaderTest, ChainBreakWarningsPointToTheSyncHelp)
{
    const testsupport::ProductSite site;
    struct Row
    {
        const char *client;
        std::optional<QString> p;
        bool withoutInfoFile;
        QString userWarning;
        QString warningBefore; // empty: none
    };
    // Has to be read before the loop, as the last row deletes the info file and the expected text
    // of the second row contains this value.
    const QString info = *files.infoFileChecksum();
    // The row without info file comes last: it takes every chain's anchor away.
    const Row rows[] = {
        {"c1", std::nullopt, false, "Sync inconsistency for c1.0: missing required previous hash.", ""},
        {"c2", QStringLiteral("forged"), false, "Sync inconsistency for c2.0: hash mismatch.",
         "Sync: Previous hash mismatch for c2.0. Expected " + info + ", got forged."},
        {"c3", QStringLiteral("anything"), true, "Sync inconsistency for c3.0: missing expected previous hash.", ""},
    };
    const QString link = *tavrel::foundation::qzHelpLink("sync");
    for (const Row &row : rows) {
        if (row.withoutInfoFile)
            QFile::remove(root + "/info.json");
        synctest::writeRawTransaction(root, row.client, 0, buildTransactionData({doc(QString(row.client) + "d", "T")}, 1, row.p, {}));
        // Begins after the file is written, so it holds this pass alone. Clients of earlier rows
        // are still at 0 and are reported again, which is why messages are looked up by client
        // name.
        testsupport::LogCapture log;
        run();
        const auto lines = log.lines();
        const int at = log.indexOf(row.userWarning);
        // Ends the test when the message is absent, because a negative position would then index
        // the captured lines.
        ASSERT_GE(at, 0) << row.client;
        EXPECT_EQ(lines[at].level, 0x07) << row.client;
        EXPECT_EQ(lines[at].userInfo, QVariant(link)) << row.client;
        if (row.warningBefore.isEmpty()) {
            // A detailed mismatch line needs two hashes to compare, so it must not appear when one
            // side is missing.
            EXPECT_EQ(log.countStartingWith("Sync: Previous hash mismatch for " + QString(row.client)), 0) << row.client;
        } else {
            const int before = log.indexOf(row.warningBefore);
            ASSERT_GE(before, 0) << row.client;
            // The technical line with both hashes comes first and carries no link; the one with
            // the help link follows it.
            EXPECT_LT(before, at) << row.client;
            EXPECT_EQ(lines[before].level, 0x03) << row.client;
            EXPECT_FALSE(lines[before].userInfo.isValid()) << row.client;
        }
        EXPECT_EQ(index(row.client), 0) << row.client;
    }
}

TEST_F(ReaderTest, DownloadsAreRequestedForFilesNotYetHereOnly)
{
    // One client per way a file can be unavailable; "ok" shows that the pass
    // goes on whatever the cloud drive answers.
    synctest::writeRawTransaction(root, "ok", 0, buildTransactionData({doc("okd", "O")}, 1, *files.infoFileChecksum(), {}));
    // An empty folder is enough to make the client known, and its file 0 is then the one to ask
    // for.
    QDir().mkpath(file({"transactions", "missing"}));
    synctest::writeRawTransaction(root, "unreadable", 0, buildTransactionData({doc("ud", "U")}, 1, *files.infoFileChecksum(), {}));
    files.unreadable.append(transactionPath("unreadable", 0, ".dat"));
    const QByteArray full = buildTransactionData({doc("i1", "I"), doc("i2", "I")}, 1, *files.infoFileChecksum(), {});
    synctest::writeRawTransaction(root, "arriving", 0, full.left(full.lastIndexOf('\n')));
    // This file is here but has no header, so a download would not help: it is reported as failed
    // and is absent from the expected requests.
    synctest::writeRawTransaction(root, "garbled", 0, "no header here\n{}");

    // The next file of a client that is up to date may be a placeholder too.
    const QList<QStringList> expected{transactionPath("arriving", 0, ".dat"), transactionPath("missing", 0, ".dat"),
                                      transactionPath("ok", 1, ".dat"), transactionPath("unreadable", 0, ".dat")};
    struct Row
    {
        const char *name;
        bool downloadAnswer;
    };
    const Row rows[] = {{"cloud drive takes the requests", true}, {"requests fail", false}};
    for (const Row &row : rows) {
        files.downloadAnswer = row.downloadAnswer;
        // The store is shared by both rows, so requests of the first pass would otherwise be
        // counted in the second.
        files.requests.clear();
        testsupport::LogCapture log;
        run();
        QList<QStringList> requests = files.requests;
        // Sorted to match the expected list, so the test does not depend on the order in which
        // clients are visited.
        std::sort(requests.begin(), requests.end());
        EXPECT_EQ(requests, expected) << row.name;
        // Holds for both rows: the first pass reads file 0, and the second starts at 1 and asks
        // for file 1 again.
        EXPECT_EQ(index("ok"), 1) << row.name;
        for (const char *client : {"missing", "unreadable", "arriving", "garbled"})
            EXPECT_EQ(index(client), 0) << row.name << " " << client;
        const int failed = log.indexOf("Sync: Failed to process sync data for garbled.0.");
        ASSERT_GE(failed, 0) << row.name << ": reported again in every pass";
        EXPECT_EQ(log.lines()[failed].level, 0x07) << row.name;
        EXPECT_FALSE(log.lines()[failed].userInfo.isValid()) << row.name;
    }
}

TEST_F(ReaderTest, ConflictCopiesAreSettledBeforeThePassReads)
{
    // A sync client left file 0 only as its conflict copy.
    const QByteArray bytes = peer.add({doc("a", "A")}, false);
    const QString copy = file(path0).replace("0.dat", "0.sync-conflict-20240101-120000-ABCDEFG.dat");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closed before the first pass so that the bytes are on disk when the copy is read or renamed.
    out.close();

    struct Row
    {
        const char *name;
        QString libraryUrl;
        bool settled;
    };
    // In this order: only the last row settles the copy.
    const Row rows[] = {
        {"no library URL", "", false},
        {"not a file URL", "https://example.org/library", false},
        {"file URL of the library", QUrl::fromLocalFile(root).toString(QUrl::FullyEncoded), true},
    };
    for (const Row &row : rows) {
        setLibraryUrl(row.libraryUrl);
        testsupport::LogCapture log;
        // In the last row the same call both settles the copy and reads the result, so one change
        // is applied without a further pass.
        EXPECT_EQ(run(), row.settled ? 1 : 0) << row.name;
        EXPECT_EQ(QFileInfo::exists(copy), !row.settled) << row.name;
        EXPECT_EQ(QFileInfo::exists(file(path0)), row.settled) << row.name;
        EXPECT_EQ(index(), row.settled ? 1 : 0) << row.name;
        EXPECT_EQ(bool(store.find("a")), row.settled) << row.name;
        // Settling leaves log lines of its own; with no usable library URL there must be none,
        // which shows the step was not even tried.
        EXPECT_EQ(log.countStartingWith("iCloud: ") + log.countStartingWith("Not current url") > 0, row.settled) << row.name;
    }
}

TEST_F(ReaderTest, FreshBuildReportsFilesNotImportedWithTheRepairHelp)
{
    const testsupport::ProductSite site;
    state.freshBuild = true;
    // Files 0 to 2, 4 and 5 are written. The walk stops at 3, and the 2 files in the expected
    // message are 4 and 5, which are present but cannot be reached.
    for (int i = 0; i < 6; ++i)
        peer.add({doc(QString("f%1").arg(i), "F")}, i != 3);
    testsupport::LogCapture log;
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(index(), 3);
    const int at = log.indexOf("Sync: 2 files have not been imported for peer. Maybe some files are still downloading "
                            "from your sync solution?");
    ASSERT_GE(at, 0);
    EXPECT_EQ(log.lines()[at].level, 0x07);
    EXPECT_EQ(log.lines()[at].userInfo, QVariant(*tavrel::foundation::qzHelpLink("repair")));
    // Only the file that blocks the walk is requested, not the ones behind it.
    EXPECT_EQ(files.requests, QList<QStringList>{transactionPath("peer", 3, ".dat")});
}

// A rebuild reads files ahead of applying them; what it applies, where it
// stops and what it reports must be what a usual pass gets from the same
// files, with the stop anywhere in a walk longer than the read-ahead.
TEST(ReaderReadAhead, RebuildStopsAndReportsAsAUsualPass)
{
    enum class Odd { none, missing, forged, cutShort, bytesChanged, unreadable, badLines };
    const struct
    {
        const char *name;
        Odd odd;
        int at;
        std::int64_t index;
        // True whenever the walk ends at a file that is not fully here. That includes the good
        // case: after files 0 to 8 it looks for file 9 and waits.
        bool waiting;
        bool broken;
        bool damaged = false;
    } rows[] = {
        {"all files good", Odd::none, 0, 9, true, false},
        {"file not arrived", Odd::missing, 6, 6, true, false},
        {"forged link", Odd::forged, 2, 2, false, true},
        {"file cut short", Odd::cutShort, 7, 7, true, false},
        // Whole in size, so not on its way: reported as damaged instead.
        {"bytes changed, size whole", Odd::bytesChanged, 4, 4, false, false, true},
        {"store cannot read", Odd::unreadable, 1, 1, true, false},
        {"bad lines", Odd::badLines, 3, 9, true, false},
        {"first file not arrived", Odd::missing, 0, 0, true, false},
    };
    constexpr int kFiles = 9;
    // Keeps only messages about where and why a walk stopped or skipped a line, since these are
    // what both kinds of pass must share.
    const auto warnings = [](const testsupport::LogCapture &log) {
        QStringList out;
        for (const auto &line : log.lines())
            if (line.message.contains("Skipping") || line.message.contains("inconsistency")
                || line.message.contains("not complete") || line.message.contains("stops at")
                || line.message.contains("is damaged"))
                out << line.message;
        return out;
    };
    for (const auto &row : rows) {
        // The array is indexed by the fresh flag: entry 0 is the usual pass, entry 1 the rebuild.
        struct Outcome
        {
            int applied = 0;
            std::int64_t index = 0;
            TransactionReader::ClientReport report;
            QStringList uids;
            QStringList warnings;
            QList<QStringList> requests;
        } outcomes[2];
        for (const bool fresh : {false, true}) {
            // The two passes get separate folders with equal content, so that neither finds
            // anything the other left behind.
            const QString root = synctest::makeLibrary(testsupport::freshDir(QString("readahead%1").arg(fresh)));
            RecordingStore files(root);
            Peer peer{root, "peer", 0, *files.infoFileChecksum(), {}};
            for (int i = 0; i < kFiles; ++i) {
                // Each file creates a record and then updates it, so the number of applied changes
                // also depends on the order of lines within a file being kept.
                const std::vector<QJsonObject> lines{
                    QJsonObject{{"_id", QString("r%1").arg(i)}, {"_type", "doc"}, {"_v", 1}, {"title", "T"}},
                    QJsonObject{{"_id", QString("r%1").arg(i)}, {"_v", 2}, {"title", "U"}}};
                const bool odd = row.odd != Odd::none && i == row.at;
                // For an odd file the chain advances as if the good bytes had been stored. Files
                // after it stay well linked, so the odd file alone explains the stop. The missing
                // case needs no branch below, since nothing is written.
                const QByteArray bytes = peer.add(lines, !odd);
                if (!odd)
                    continue;
                if (row.odd == Odd::forged)
                    synctest::writeRawTransaction(root, "peer", i, buildTransactionData(lines, 1, "forged", {}));
                else if (row.odd == Odd::cutShort)
                    synctest::writeRawTransaction(root, "peer", i, bytes.left(bytes.lastIndexOf('\n')));
                else if (row.odd == Odd::bytesChanged) {
                    QByteArray changed = bytes;
                    changed[changed.size() - 3] = changed[changed.size() - 3] == 'x' ? 'y' : 'x';
                    synctest::writeRawTransaction(root, "peer", i, changed);
                }
                else if (row.odd == Odd::unreadable) {
                    synctest::writeRawTransaction(root, "peer", i, bytes);
                    files.unreadable.append(transactionPath("peer", i, ".dat"));
                } else if (row.odd == Odd::badLines) {
                    const QByteArray body = writeChangeLine(lines[0]) + "\n[1]\nnot json\n" + writeChangeLine(lines[1]);
                    // The link comes from the hash list because add has already moved previous on
                    // to this file's own hash. The file must therefore not be file 0; the row uses
                    // 3.
                    const QByteArray file = "{\"c\":\"" + tavrel::storage::qzChecksumText(body).toUtf8() + "\",\"p\":\""
                                            + peer.storedHashes[size_t(i) - 1].toUtf8() + "\",\"s\":"
                                            + QByteArray::number(body.size()) + ",\"t\":1,\"v\":1}\n" + body;
                    synctest::writeRawTransaction(root, "peer", i, file);
                    // The next file links to what is stored.
                    peer.previous = tavrel::storage::qzChecksumText(file);
                    // Replaces the hash that add recorded for the unwritten bytes, keeping the
                    // list in step with the folder.
                    peer.storedHashes.back() = peer.previous;
                }
            }
            SyncState state;
            state.files = &files;
            state.freshBuild = fresh;
            state.config.localClientId = "me";
            state.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(root), 5));
            MemoryRecordStore store;
            testsupport::LogCapture log;
            TransactionReader reader(state, store);
            Outcome &out = outcomes[fresh];
            out.applied = reader.applyRemoteChanges();
            out.index = state.status.copy().remoteClientIndex.value("peer", -1);
            out.report = reader.reports().at("peer");
            store.forEachRow([&](const QString &uid, const QByteArray &) { out.uids << uid; });
            out.warnings = warnings(log);
            out.requests = files.requests;
        }
        const Outcome &usual = outcomes[0];
        const Outcome &rebuild = outcomes[1];
        // The usual pass is held to the values in the table and the rebuild is then compared with
        // it, so a failure shows whether the rule itself or the reading ahead went astray.
        EXPECT_EQ(usual.index, row.index) << row.name;
        EXPECT_EQ(usual.report.waitingForFile, row.waiting) << row.name;
        EXPECT_EQ(usual.report.chainBroken, row.broken) << row.name;
        EXPECT_EQ(usual.report.damagedFile, row.damaged) << row.name;
        EXPECT_EQ(usual.warnings.filter("is damaged").size(), row.damaged ? 1 : 0) << row.name;
        EXPECT_EQ(rebuild.applied, usual.applied) << row.name;
        EXPECT_EQ(rebuild.index, usual.index) << row.name;
        EXPECT_EQ(rebuild.report.filesRead, usual.report.filesRead) << row.name;
        EXPECT_EQ(rebuild.report.waitingForFile, usual.report.waitingForFile) << row.name;
        EXPECT_EQ(rebuild.report.chainBroken, usual.report.chainBroken) << row.name;
        EXPECT_EQ(rebuild.report.damagedFile, usual.report.damagedFile) << row.name;
        EXPECT_EQ(rebuild.uids, usual.uids) << row.name;
        // Each pass reads its own folder, written a moment apart: the
        // damaged file's time may fall in another second.
        const auto withoutFileTimes = [](QStringList lines) {
            lines.replaceInStrings(QRegularExpression(QStringLiteral("\\(since [^)]*\\)")), QStringLiteral("(since …)"));
            return lines;
        };
        EXPECT_EQ(withoutFileTimes(rebuild.warnings), withoutFileTimes(usual.warnings)) << row.name;
        // Reading ahead touches files beyond the stop, but it must not ask for downloads the usual
        // pass would not ask for.
        EXPECT_EQ(rebuild.requests, usual.requests) << row.name;
    }
}

// The status is written after every run: what a run leaves in it does not
// grow with the records it applied, on a rebuild or a usual run alike.
TEST_F(ReaderTest, StatusAfterARunIsTheSameSizeHoweverManyRecordsItApplied)
{
    const struct
    {
        const char *name;
        int documents;
        bool fresh;
    } rows[] = {
        {"a kind nobody knows, rebuilding", 0, true},
        {"one document, rebuilding", 1, true},
        {"300 documents, rebuilding", 300, true},
        {"one document", 1, false},
        {"300 documents", 300, false},
    };
    // Filled by the first row, which applies no document, and then the measure for all the others.
    std::optional<qsizetype> size;
    // Must stay a reference: the row number is worked out below from its address within the array,
    // which a copy would not have.
    for (const auto &row : rows) {
        state.freshBuild = row.fresh;
        // Starts from an empty status, so no client of an earlier row adds to the size.
        state.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(root), 5));
        state.config.localClientId = QStringLiteral("me");
        // One client of its own per row, with a name of the same length.
        Peer fresh{root, QString("client%1").arg(&row - rows), 0, *files.infoFileChecksum(), {}};
        std::vector<QJsonObject> lines{QJsonObject{{"_id", "n1"}, {"_type", "nosuchkind"}, {"_v", 1}}};
        // Ids carry the row number, as in d2-0299, because the store is kept across rows and a
        // repeated id would meet a record that already exists.
        for (int i = 0; i < row.documents; ++i)
            lines.push_back(doc(QString("d%1-%2").arg(&row - rows).arg(i, 4, 10, QChar('0')), "D"));
        fresh.add(lines);
        // The line of unknown kind is in every file and never counted, so the result equals the
        // number of documents.
        EXPECT_EQ(run(), row.documents) << row.name;
        // The file is finished even when its only line is of an unknown kind.
        EXPECT_EQ(index(fresh.clientId), 1) << row.name;
        SyncStatus status = state.status.copy();
        EXPECT_FALSE(status.toJson().contains("entryTransactionHistory")) << row.name;
        // Only this row's client, so that the rows compare.
        status.remoteClientIndex = {{"client", status.remoteClientIndex.value(fresh.clientId)}};
        // Stored under the same fixed key as the index, so what is left to differ in size is only
        // what the run itself added.
        status.remoteClientHash = QMap<QString, QString>{{"client", status.remoteClientHash->value(fresh.clientId)}};
        status.localClientId = QStringLiteral("me");
        const qsizetype written = encodeSyncStatus(status).size();
        if (!size)
            size = written;
        EXPECT_EQ(written, *size) << row.name;
        // The next row reads its own client alone.
        QDir(root + "/transactions/" + fresh.clientId).removeRecursively();
    }
}
