/*
 * Checks the transaction parser and the library verification against small libraries written to
 * disk. ChainLibrary writes an info file and then transactions that each name the checksum of the
 * file written before, so a test starts from a valid chain and breaks one link, body or asset on
 * purpose. verifyLibraryIntegrity then goes through the folder, and the tests compare its counters
 * and sets, often with the log lines as well. Calls to writeTx have to follow the order of the
 * chain, because each one moves the shared previous hash on. The log capture has to exist before
 * the verification runs.
 */
#include "storage/assetinfo.h"
#include "storage/libraryverification.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"

#include "common/testsupport.h"
#include "common/logcapture.h"
#include "txfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using testsupport::LogCapture;

using namespace tavrel::storage;

namespace {

const QString clientA = QStringLiteral("0123456789abcdefghjkmnpqrt");
const QString clientB = QStringLiteral("zyxwvutrqpnmkjhgfedcba9876");

// A library with one client that wrote a chain of transactions, each
// referring to one stored asset.
struct ChainLibrary
{
    // root is declared before storage and is therefore ready when storage is built from it.
    explicit ChainLibrary(bool sealed = false) : root(testsupport::freshDir("verify")), storage(std::make_shared<QzStorageSystem>(root))
    {
        // The key has to be in place before the first numbered file is written, or that file would
        // be stored in the clear.
        if (sealed)
            storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 's')));
        // The value returned here is the anchor, the hash that the first transaction of a client
        // has to name as its predecessor.
        anchor = writeInfoFile(SyncInfoFile{5, clientA, 1, std::nullopt, std::nullopt, "ws", "tavrel2"}, *storage);
        previous = anchor;
    }
    // Stores the bytes and returns a reference made from the same bytes, so file and reference
    // agree. Tests that need a mismatch call makeAssetUrl with other content.
    QString storeAsset(qint64 index, const QByteArray &bytes)
    {
        storage->write(storage->numberedPath("assets", clientA, index), bytes);
        return makeAssetUrl(clientA, index, AssetContent(bytes, QString("f.pdf"), QString("application/pdf")));
    }
    // Without prev the header names the file written last; with prev it names that hash for this
    // call alone. Either way previous moves on to the new file afterwards.
    void writeTx(const QString &client, qint64 index, const QList<QJsonObject> &changes,
                 std::optional<QString> prev = std::nullopt)
    {
        const QByteArray stored = storage->write(storage->numberedPath("transactions", client, index),
                                                 makeTransaction(prev ? prev : previous, changes));
        // The chain runs over stored bytes, so in a sealed library this hashes the box and not the
        // clear content.
        previous = qzChecksumText(stored);
    }
    QString root;
    std::shared_ptr<QzStorageSystem> storage;
    QString anchor;
    // Follows the last writeTx call whichever client it was for, so a second client has to pass
    // the anchor itself. Files written directly through storage do not move it.
    QString previous;
};

} // namespace

TEST(TransactionFile, ParsesHeaderAndLinesAndChecksTheBody)
{
    const QByteArray good = makeTransaction(QString("prev"), {documentChange("u1", "x"), QJsonObject{{"a", 1}}});
    const QzTransactionFile file = parseTransactionFile(good, true);
    EXPECT_EQ(file.header.p, "prev");
    EXPECT_EQ(file.lines.size(), 2);
    EXPECT_EQ(file.lines[1].toObject().value("a").toInt(), 1);

    QByteArray tampered = good;
    // The replacement has the same length, so the size in the header still fits and the checksum
    // alone is wrong.
    tampered.replace("\"u1\"", "\"u9\"");
    struct Row { const char *name; QByteArray data; QzTransactionError error; };
    const Row rows[] = {
        {"empty", QByteArray(), QzTransactionError::missingData},
        {"header not JSON", "nope\n{}", QzTransactionError::invalidHeader},
        {"header without c", "{\"s\":0,\"t\":1,\"v\":1}\n", QzTransactionError::invalidHeader},
        {"body changed", tampered, QzTransactionError::invalidChecksum},
    };
    for (const Row &r : rows) {
        try {
            parseTransactionFile(r.data, true);
            // Reached only when the parser accepts data it should refuse.
            ADD_FAILURE() << r.name;
        } catch (const QzTransactionException &e) {
            EXPECT_EQ(e.error(), r.error) << r.name;
        }
    }
    // With false the body is not compared with the header, so the changed body parses.
    EXPECT_NO_THROW(parseTransactionFile(tampered, false));
    // The added line also makes the header's size and checksum wrong, which is why checking is off
    // here. The broken line follows two good changes; it is left out of lines and reported under
    // number 3.
    const QzTransactionFile withBrokenLine = parseTransactionFile(good + "\n{broken", false);
    EXPECT_EQ(withBrokenLine.lines.size(), 2u);
    EXPECT_EQ(withBrokenLine.unreadableLines, QList<int>{3});
}

// Files that sync read and verification called damaged, or the other way
// round, before both used one parser: now both take them or both refuse them.
TEST(Verification, JudgesFilesAsTheSyncReaderDoes)
{
    // A file whose header describes the body it is given.
    const auto fileOf = [](const QByteArray &body) {
        // The header is put together by hand, so size and checksum fit whatever body a row needs,
        // even one that is not valid JSON.
        return "{\"c\":\"" + qzChecksumText(body).toUtf8() + "\",\"s\":" + QByteArray::number(body.size())
               + ",\"t\":1,\"v\":1}\n" + body;
    };
    const QByteArray body = "{\"_id\":\"u1\"}";
    const QByteArray good = fileOf(body);
    QByteArray longerThanS = fileOf(body + "\n");
    // The checksum was made over all 13 bytes, the body and its extra line feed. Lowering s to 12
    // leaves the size as the only thing that disagrees.
    longerThanS.replace("\"s\":" + QByteArray::number(body.size() + 1), "\"s\":" + QByteArray::number(body.size()));
    struct Row { const char *name; QByteArray data; std::optional<QzTransactionError> error; };
    // A row without an error must be accepted. An unreadable line is no damage as long as size and
    // checksum fit the body.
    const Row rows[] = {
        {"unreadable body line", fileOf(body + "\n{broken"), std::nullopt},
        {"line feeds before the header", "\n\n" + good, std::nullopt},
        {"header without its line feed", good.left(good.indexOf('\n')), QzTransactionError::invalidHeader},
        {"body longer than s, checksum of it right", longerThanS, QzTransactionError::dataCorruption},
    };
    for (const Row &row : rows) {
        std::optional<QzTransactionError> parsed;
        try {
            parseTransactionFile(row.data, true);
        } catch (const QzTransactionException &e) {
            parsed = e.error();
        }
        EXPECT_EQ(parsed, row.error) << row.name;

        // A new library for each row, so the verification sees this file alone. None of the
        // headers has a p, and the accepted rows still pass, so a first file that names no
        // predecessor is not counted as a hash mismatch.
        ChainLibrary lib;
        lib.storage->write(lib.storage->numberedPath("transactions", clientA, 0), row.data);
        LogCapture log;
        const auto r = verifyLibraryIntegrity(lib.storage);
        EXPECT_EQ(r.transactionErrors, row.error ? 1 : 0) << row.name;
        EXPECT_EQ(r.passed(), !row.error) << row.name;
    }
}

TEST(Verification, EmptyLibraryPasses)
{
    ChainLibrary lib;
    LogCapture log;
    const auto result = verifyLibraryIntegrity(lib.storage);
    EXPECT_TRUE(result.passed());
    // The whole list is compared, so a message added to the verification, removed from it or moved
    // has to be changed here as well.
    EXPECT_EQ(log.messages(), QStringList({"Verify: Starting library integrity check...", "Verify: Checked 0 transactions",
                                            "Verify: Found 0 asset reference(s) in transactions",
                                            "Verify: Found 0 asset file(s) in storage",
                                            "Verify: \u2705 Library integrity check passed - all assets accounted for",
                                            "Verify: Library integrity check completed"}));
}

TEST(Verification, IntactChainsPassPlainAndSealed)
{
    for (bool sealed : {false, true}) {
        ChainLibrary lib(sealed);
        // The asset is stored while the arguments are built, before the transaction naming it is
        // written. Each of the five files names its own asset, so none is missing or orphaned.
        for (int i = 0; i < 5; ++i)
            lib.writeTx(clientA, i, {documentChange(QString("u%1").arg(i), lib.storeAsset(i, QByteArray("pdf ") + char('0' + i)))});
        LogCapture log;
        const auto r = verifyLibraryIntegrity(lib.storage);
        EXPECT_TRUE(r.passed()) << sealed;
        EXPECT_EQ(r.transactionsChecked, 5);
        EXPECT_EQ(r.assetsFound.size(), 5);
        EXPECT_TRUE(log.contains("Verify: \u2705 Library integrity check passed"));
    }
}

// Puts one problem of each kind into a single library, to show that the run carries on after each
// and counts them separately.
TEST(Verification, ProblemsAreCountedAndFailTheCheck)
{
    ChainLibrary lib(true);
    const QString a0 = lib.storeAsset(0, "first");
    // The first file has to name the anchor, so this makes the first of the two hash mismatches.
    lib.writeTx(clientA, 0, {documentChange("u0", a0)}, QString("not the anchor"));
    const QString afterFirst = lib.previous;
    // Index 1: the body does not match its checksum.
    QByteArray broken = makeTransaction(lib.previous, {documentChange("u1", a0)});
    // The length stays the same, so the checksum is what fails. The file is then written directly
    // through storage, which leaves lib.previous at index 0.
    broken.replace("\"u1\"", "\"u9\"");
    lib.storage->write(lib.storage->numberedPath("transactions", clientA, 1), broken);
    // Index 2 continues the chain from index 0 (the broken file never counts).
    lib.writeTx(clientA, 2, {documentChange("u2", lib.storeAsset(2, "second"))}, afterFirst);
    // Index 3: sealed under another key.
    {
        // A second storage on the same folder with another key. What it writes is a well-formed
        // box that the library's own key cannot open.
        QzStorageSystem foreign(lib.root);
        foreign.setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'f')));
        foreign.write(foreign.numberedPath("transactions", clientA, 3), makeTransaction(lib.previous, {}));
    }
    // A referenced asset with other bytes, one that is missing, one orphan.
    const QString wrong = makeAssetUrl(clientA, 5, AssetContent("promised", {}, {}));
    // The reference was made for "promised" while the file holds "delivered", so the asset is
    // present but its checksum differs.
    lib.storage->write(lib.storage->numberedPath("assets", clientA, 5), "delivered");
    const QString missing = makeAssetUrl(clientA, 6, AssetContent("never stored", {}, {}));
    // The returned reference is dropped, so no transaction names asset 9 and it counts as
    // orphaned.
    lib.storeAsset(9, "orphan");
    // lib.previous is still the hash of index 2. Index 2 could name index 0 across the unparsable
    // file without a mismatch, but naming index 2 from behind the file that does not open counts
    // as one.
    lib.writeTx(clientA, 4, {documentChange("u4", wrong), documentChange("u5", missing)}, std::nullopt);

    LogCapture log;
    const auto r = verifyLibraryIntegrity(lib.storage);
    EXPECT_FALSE(r.passed());
    EXPECT_EQ(r.hashMismatches, 2) << "index 0 against the anchor, index 4 after the unopenable index 3";
    EXPECT_EQ(r.transactionErrors, 1);
    EXPECT_EQ(r.unreadableFiles, 1) << "the run goes on past a file that does not open";
    EXPECT_EQ(r.assetChecksumMismatches, 1);
    EXPECT_EQ(r.missingAssets, QSet<QString>{clientA + ".6"});
    EXPECT_EQ(r.orphanedAssets, QSet<QString>{clientA + ".9"});
    EXPECT_TRUE(log.contains("Verify: Hash mismatch at " + clientA + ".0"));
    EXPECT_TRUE(log.contains("Verify: Failed to parse transaction " + clientA + ".1: invalidChecksum"));
    EXPECT_TRUE(log.contains("Verify: Asset checksum mismatch at " + clientA + ".5 - expected "));
    EXPECT_FALSE(log.contains("integrity check passed"));
    EXPECT_TRUE(log.contains("Verify: \u274C Library integrity check found problems"));
}

TEST(Verification, ListsAtMostTwentyMissingAssetsInTextOrder)
{
    // 20 is the limit itself and must not produce a line about more; 25 lists 20 and reports the
    // other 5.
    for (int count : {20, 25}) {
        ChainLibrary lib;
        QList<QJsonObject> changes;
        // The references are made without storing anything, so every asset named here is missing.
        for (int i = 0; i < count; ++i)
            changes << documentChange(QString("u%1").arg(i), makeAssetUrl(clientA, i, AssetContent("x", {}, {})));
        lib.writeTx(clientA, 0, changes);
        LogCapture log;
        verifyLibraryIntegrity(lib.storage);
        const QStringList lines = log.messages();
        EXPECT_EQ(log.count("  Missing: "), 20);
        const qsizetype first = lines.indexOf("  Missing: " + clientA + ".0");
        ASSERT_GE(first, 0);
        EXPECT_EQ(lines[first + 1], "  Missing: " + clientA + ".1");
        // The numbers are compared as text, character by character, so .10 to .19 come directly
        // after .1.
        EXPECT_EQ(lines[first + 2], "  Missing: " + clientA + ".10") << "text order puts .10 before .2";
        EXPECT_EQ(log.contains("  ... and 5 more"), count == 25);
    }
}

TEST(Verification, GapsOfUpTo999AreSkippedAndTheLaterReferenceIsCompared)
{
    ChainLibrary lib;
    const QString a = lib.storeAsset(0, "content");
    const QString stale = makeAssetUrl(clientA, 0, AssetContent("older", {}, {}));
    // Both changes name asset 0. The file on disk has the content of the second, so comparing it
    // with the first reference would report a checksum mismatch.
    lib.writeTx(clientA, 0, {documentChange("u", stale), documentChange("u", a)});
    // The 998 indexes between 0 and 999 are absent. The header names index 0, so the chain holds
    // across them.
    lib.writeTx(clientA, 999, {});
    // Indexes 1000 to 1999 are absent, which is one more than the search bridges. The file is not
    // counted below, where two transactions are expected.
    lib.writeTx(clientA, 2000, {}); // beyond a gap of 1000: never reached
    // Assets of a client without a transaction folder are not visited.
    lib.storage->write(lib.storage->numberedPath("assets", clientB, 0), "unvisited");
    LogCapture log;
    const auto r = verifyLibraryIntegrity(lib.storage);
    EXPECT_EQ(r.transactionsChecked, 2);
    EXPECT_EQ(r.hashMismatches, 0) << "the chain bridges the gap";
    EXPECT_EQ(r.assetChecksumMismatches, 0) << "the file is checked against the later reference";
    // One file cannot hold both contents: an earlier document's file was replaced.
    EXPECT_EQ(r.conflictingReferences, QSet<QString>{clientA + ".0"});
    EXPECT_FALSE(r.passed());
    EXPECT_TRUE(log.contains("Verify: Asset " + clientA + ".0 is named with checksum "));
}

// An asset that two documents name with different contents, in one file or
// in files of different installations, is found whatever order they come in.
TEST(Verification, ReportsAnAssetNamedWithDifferentChecksums)
{
    // The rows cover both places where a conflict can arise: between lines of one file and between
    // files. The sealed row shows that the comparison works on the opened content.
    const struct
    {
        const char *name;
        bool sealed;
        bool sameFile;
    } rows[] = {
        {"plain, two files", false, false},
        {"sealed, two files", true, false},
        {"plain, one file", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ChainLibrary lib(row.sealed);
        // Names index 0 with content that is never stored. The next line stores the real content
        // at the same index, as if the first document's file had been replaced.
        const QString replaced = makeAssetUrl(clientA, 0, AssetContent("first document", QString("f.pdf"), QString("application/pdf")));
        const QString current = lib.storeAsset(0, "second document");
        const QString other = lib.storeAsset(1, "unrelated");
        if (row.sameFile) {
            // An unrelated reference stands between the two that conflict, so comparing
            // neighbouring lines would not be enough to find them.
            lib.writeTx(clientA, 0, {documentChange("u1", replaced), documentChange("u3", other), documentChange("u2", current)});
        } else {
            lib.writeTx(clientA, 0, {documentChange("u1", replaced), documentChange("u3", other)});
            lib.writeTx(clientA, 1, {documentChange("u2", current)});
            // Another installation naming the same file again is no conflict.
            const QString anchor = lib.anchor;
            // The first file of clientB starts a chain of its own. Without the anchor passed in,
            // it would name the last file of clientA.
            lib.writeTx(clientB, 0, {documentChange("u2", current)}, anchor);
        }
        LogCapture log;
        const auto r = verifyLibraryIntegrity(lib.storage);
        // Asset 0 alone is expected: asset 1 is named once, and the repeated reference from
        // clientB carries the same checksum.
        EXPECT_EQ(r.conflictingReferences, QSet<QString>{clientA + ".0"});
        EXPECT_FALSE(r.passed());
        EXPECT_TRUE(log.contains("Verify: \u26A0\uFE0F 1 asset(s) named with different checksums"));
        EXPECT_FALSE(log.contains("integrity check passed"));
    }
}

TEST(Verification, SealedLibraryWithoutKeyFailsInsteadOfPassing)
{
    ChainLibrary lib(true);
    lib.writeTx(clientA, 0, {});
    // A second storage on the same folder that knows the library is sealed but has no key, so
    // reading a transaction throws keyRequired.
    auto locked = std::make_shared<QzStorageSystem>(lib.root);
    locked->setSealed(true);
    LogCapture log;
    // The error has to come back as a failed result. An empty result would look like a library
    // without problems.
    EXPECT_FALSE(verifyLibraryIntegrity(locked).passed());
    EXPECT_TRUE(log.contains("Verify: Failed with error: keyRequired"));
    // A null storage is reported in the log and not dereferenced.
    verifyLibraryIntegrity(nullptr);
    EXPECT_TRUE(log.contains("Verify: Storage is not available"));
}

// One file of the chain was damaged after it was stored (plain: its body no
// longer matches its checksum; sealed: it no longer opens). Once a later file
// restates it, naming its index and the hash the file after it names, the
// check passes and names it as restated; otherwise it still fails.
TEST(Verification, ADamagedFileRestatedLaterCountsAsRepaired)
{
    // tied names the damaged index with its true hash, and otherHash names the index with a wrong
    // one. The underscore is needed because not is a reserved word in C++.
    enum class Restated { tied, otherHash, not_ };
    const struct
    {
        const char *name;
        bool sealed;
        Restated restated;
    } rows[] = {
        {"plain, restated", false, Restated::tied},
        {"sealed, restated", true, Restated::tied},
        {"plain, restatement names another hash", false, Restated::otherHash},
        {"sealed, not restated", true, Restated::not_},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ChainLibrary lib(row.sealed);
        lib.writeTx(clientA, 0, {});
        lib.writeTx(clientA, 1, {});
        // Taken before the damage. Index 2 names this same hash as its predecessor, which is what
        // a restatement can be checked against.
        const QString original = lib.previous;
        lib.writeTx(clientA, 2, {});
        // Index 1 is a single base-1000 group, hence the folder 1 and the file 1.dat.
        const QString damagedPath = lib.root + "/transactions/" + clientA + "/1/1.dat";
        QFile file(damagedPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The transaction has no changes, so the plain file ends with the header's closing brace
        // and a line feed, and the flip turns that brace into a vertical bar. In the sealed file
        // the same offset lies in the tag.
        bytes[bytes.size() - 2] = char(bytes[bytes.size() - 2] ^ 0x01);
        // Written with QFile and not through the storage, which would seal the damaged bytes
        // again.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (row.restated != Restated::not_) {
            QzTransactionHeader header;
            // The restating file has an empty body, so c is the checksum of no bytes.
            header.c = qzChecksumText({});
            // Index 3 also continues the chain as a normal file after index 2; r and rp come on
            // top of that.
            header.p = lib.previous;
            header.r = 1;
            // The index in r is not enough by itself: rp has to equal the hash that index 2 names,
            // or the damage still counts.
            header.rp = row.restated == Restated::tied ? original : QStringLiteral("other");
            lib.storage->write(lib.storage->numberedPath("transactions", clientA, 3), header.encode() + '\n');
        }
        LogCapture log;
        const auto r = verifyLibraryIntegrity(lib.storage);
        EXPECT_EQ(r.passed(), row.restated == Restated::tied);
        EXPECT_EQ(r.restatedFiles, row.restated == Restated::tied ? QSet<QString>{clientA + ".1"} : QSet<QString>{});
        EXPECT_EQ(log.contains("Verify: Transaction " + clientA + ".1 was damaged and is restated in " + clientA + ".3"),
                  row.restated == Restated::tied);
        // Plain damage is a parse error and sealed damage an unreadable file, so the sum covers
        // both kinds. A tied restatement takes it from 1 to 0.
        EXPECT_EQ(r.transactionErrors + r.unreadableFiles, row.restated == Restated::tied ? 0 : 1);
    }
}
