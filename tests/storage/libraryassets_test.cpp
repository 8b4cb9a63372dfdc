/*
 * Checks the asset store of a library from writing to temporary copies. Storing takes an index
 * from the index source, writes a numbered file through the storage and returns a URL that carries
 * client id, index, size and checksum; reading goes back from that URL, first to the cache and
 * then to the file, which is verified. Tests damage files, turn back the counter or block a folder
 * to show what the store then returns. The last ones cover the private plain copies and the
 * location hash that names their folder.
 */
#include "foundation/qzid.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstoragesystem.h"

#include "common/testsupport.h"
#include "fakes.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using testsupport::LogCapture;

using namespace tavrel::storage;

namespace {

// Starts without an encryption key; tests of a sealed library set one on the storage before they
// store anything.
struct Library
{
    Library()
        : root(testsupport::freshDir("lib")), storage(std::make_shared<QzStorageSystem>(root)),
          source(std::make_shared<FakeIndexSource>()), assets(std::make_shared<QzLibraryAssets>(root))
    {
        assets->setStorage(storage);
        assets->setIndexSource(source);
    }
    // Has to come before storage and assets, whose constructors use it, because members are
    // initialised in the order they are declared.
    QString root;
    std::shared_ptr<QzStorageSystem> storage;
    std::shared_ptr<FakeIndexSource> source;
    std::shared_ptr<QzLibraryAssets> assets;
};

// Puts raw bytes on disk without the storage, so nothing is encrypted even when the library has a
// key. The parent folder must exist already.
void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(AssetStore, GivesOutIndicesAndWritesNumberedFiles)
{
    Library lib;
    const QString c = lib.source->clientId;
    const auto first = lib.assets->qzAssetStoreInLibrary("pdf bytes", QString("Scan.pdf"), QString("application/pdf"), std::nullopt);
    ASSERT_TRUE(first);
    // The URL follows entirely from client id, index and content, so it can be built here
    // independently and compared.
    EXPECT_EQ(*first, makeAssetUrl(c, 0, AssetContent("pdf bytes", QString("Scan.pdf"), QString("application/pdf"))));
    EXPECT_TRUE(QFileInfo::exists(lib.root + "/assets/" + c + "/1/0.dat"));
    // Moves the counter to the first index with two parts: 1000 splits into 1 and 0, which gives
    // 2/1/0.dat, while index 0 gives 1/0.dat.
    lib.source->next = 1000;
    const auto later = lib.assets->qzAssetStoreInLibrary("other", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(assetInfoFromAssetUrl(later)->index, 1000);
    EXPECT_TRUE(QFileInfo::exists(lib.root + "/assets/" + c + "/2/1/0.dat"));
}

// The counter comes from the status file, which may be older than the files
// (the program ended in between): a stored asset is never replaced, the new
// one takes the next free index.
TEST(AssetStore, CounterBehindTheFilesNeverReplacesAStoredAsset)
{
    // Runs both ways because a taken index must be noticed whether or not the stored file is
    // encrypted.
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "plain");
        Library lib;
        if (sealed)
            lib.storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'k')));
        const auto first = lib.assets->qzAssetStoreInLibrary("first document", QString("a.pdf"), QString("application/pdf"), std::nullopt);
        const auto second = lib.assets->qzAssetStoreInLibrary("second document", QString("b.pdf"), QString("application/pdf"), std::nullopt);
        ASSERT_TRUE(first && second);
        // Files 0 and 1 exist, but the counter says 0 again. The store must pass over both, use 2
        // and leave the counter at 3; writing at 0 would destroy the first document.
        lib.source->next = 0;
        LogCapture log;
        const auto third = lib.assets->qzAssetStoreInLibrary("third document", QString("c.pdf"), QString("application/pdf"), std::nullopt);
        ASSERT_TRUE(third);
        EXPECT_EQ(assetInfoFromAssetUrl(third)->index, 2);
        EXPECT_EQ(lib.source->next, 3);
        // Read from the files, not from the cache of this session.
        QzLibraryAssets reader(lib.root);
        reader.setStorage(lib.storage);
        reader.setIndexSource(lib.source);
        for (const auto &[url, bytes] : {std::pair{*first, QByteArray("first document")}, std::pair{*second, QByteArray("second document")},
                                         std::pair{*third, QByteArray("third document")}})
            EXPECT_EQ(reader.qzAssetDataForUrl(url), bytes) << url.toStdString();
    }
}

TEST(AssetStore, SameBytesWithTheirCurrentUrlKeepTheUrl)
{
    Library lib;
    const auto url = lib.assets->qzAssetStoreInLibrary("bytes", QString("a.pdf"), std::nullopt, std::nullopt);
    const qint64 next = lib.source->next;
    EXPECT_EQ(lib.assets->qzAssetStoreInLibrary("bytes", QString("other.pdf"), QString("x/y"), url), url)
        << "name and type are not compared";
    EXPECT_EQ(lib.source->next, next);
    // Without a current URL the store does not look for equal bytes elsewhere in the library: the
    // same content is stored again under index 1.
    const auto again = lib.assets->qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(assetInfoFromAssetUrl(again)->index, next);
    LogCapture log;
    // A current URL that cannot be parsed counts as none, so the bytes are stored as new under
    // index 2 and the call does not fail.
    const auto withBadCurrent = lib.assets->qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, QString("asset:///x"));
    EXPECT_EQ(assetInfoFromAssetUrl(withBadCurrent)->index, next + 1);
}

TEST(AssetStore, FailedWriteUsesUpItsIndexAndReturnsNothing)
{
    Library lib;
    const QString c = lib.source->clientId;
    // A file where the client folder should be makes the write fail.
    QDir().mkpath(lib.root + "/assets");
    // The client id is now a plain file, so the numbered folders below it cannot be created.
    overwrite(lib.root + "/assets/" + c, "in the way");
    LogCapture log;
    EXPECT_FALSE(lib.assets->qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.contains("Error storing asset "));
    QFile::remove(lib.root + "/assets/" + c);
    // Index 0 was taken by the failed write and is not given out again, so the first success has
    // index 1.
    EXPECT_EQ(assetInfoFromAssetUrl(lib.assets->qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, std::nullopt))->index, 1);

    // This store has neither storage nor index source, and the next one has just the index source.
    // Both must return nothing instead of failing on the missing part.
    QzLibraryAssets noSync(lib.root);
    EXPECT_FALSE(noSync.qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.contains("Error storing"));
    QzLibraryAssets noStorage(lib.root);
    noStorage.setIndexSource(lib.source);
    EXPECT_FALSE(noStorage.qzAssetStoreInLibrary("bytes", std::nullopt, std::nullopt, std::nullopt));
}

TEST(AssetStore, ReadingUsesTheCacheThenVerifiesTheStoredFile)
{
    Library lib;
    lib.storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'z')));
    const auto url = lib.assets->qzAssetStoreInLibrary("document", std::nullopt, std::nullopt, std::nullopt);
    const QString file = lib.root + "/assets/" + lib.source->clientId + "/1/0.dat";
    // The raw text was not sealed with the library's key, so a read of the file cannot decrypt it.
    // As long as the bytes are cached this goes unnoticed.
    overwrite(file, "tampered");
    EXPECT_EQ(lib.assets->qzAssetDataForUrl(*url), QByteArray("document")) << "cached bytes win";

    // From here on reads have to go to the file.
    lib.assets->assetCache().clear();
    LogCapture log;
    EXPECT_FALSE(lib.assets->qzAssetDataForUrl(*url));
    EXPECT_TRUE(log.contains("qzAssetDataForUrl: Error reading asset data for: " + *url));

    // Other bytes sealed under the right key: the checksum catches it.
    lib.storage->write(lib.storage->numberedPath("assets", lib.source->clientId, 0), "forged");
    EXPECT_FALSE(lib.assets->qzAssetDataForUrl(*url));
    EXPECT_TRUE(log.contains("qzAssetDataForUrl: Checksum mismatch for: " + *url));

    // With the right bytes back in place the same URL works again, so a failed read leaves nothing
    // behind that blocks later ones.
    lib.storage->write(lib.storage->numberedPath("assets", lib.source->clientId, 0), "document");
    EXPECT_EQ(lib.assets->qzAssetDataForUrl(*url), QByteArray("document"));
    EXPECT_FALSE(lib.assets->qzAssetDataForUrl("asset:///" + lib.source->clientId + "/9/x?s=1&d=K"));
    EXPECT_FALSE(lib.assets->qzAssetDataForUrl("nonsense"));
    EXPECT_TRUE(log.contains("qzAssetDataForUrl: Invalid asset URL: nonsense"));
}

TEST(AssetStore, RefusesClientIdsThatWouldLeaveTheAssetsFolder)
{
    Library lib;
    QDir().mkpath(lib.root + "/secret");
    overwrite(lib.root + "/secret/1", "not an asset");
    const AssetContent c("not an asset", {}, {});
    // The percent forms decode to "../secret" and "..", so the client id has to be checked after
    // decoding, not as it stands in the URL.
    for (const QString &client : {QString(".."), QString("..%2Fsecret"), QString("%2E%2E")}) {
        // Size 12 and the checksum are those of the planted text, so neither gives a reason to
        // refuse the URL.
        const QString url = "asset:///" + client + "/1/x?s=12&d=" + c.checksum;
        EXPECT_FALSE(lib.assets->qzAssetDataForUrl(url)) << client.toStdString();
        EXPECT_FALSE(lib.assets->qzAssetLocalFileUrl(url)) << client.toStdString();
    }
}

TEST(AssetTemporaryCopies, PlainCopyIsNamedByAssetAndPrivate)
{
    Library lib;
    lib.storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'z')));
    // With no name the copy is called after its index and type, so index 0 as application/pdf
    // becomes 0.pdf.
    const auto pdf = lib.assets->qzAssetStoreInLibrary("%PDF-1.4", QString(), QString("application/pdf"), std::nullopt);
    // The folder part of the name is dropped and an unknown type gives ".bin", so the copy is
    // Note.bin.
    const auto odd = lib.assets->qzAssetStoreInLibrary("zz", QString("dir/Note"), QString("x-unknown/thing"), std::nullopt);
    const auto copy = lib.assets->qzAssetLocalFileUrl(pdf);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "0.pdf");
    EXPECT_EQ(QFileInfo(*copy).dir().dirName(), lib.source->clientId + "-0");
    QFile f(*copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4")) << "the copy is plain even in a sealed library";
    EXPECT_EQ(QFileInfo(*lib.assets->qzAssetLocalFileUrl(odd)).fileName(), "Note.bin");

    // The mask 0777 keeps just the permission bits. Both the asset's own folder and the library's
    // temporary folder must be open to the owner alone, because the copies are not encrypted.
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(*copy).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(*lib.assets->getTmpFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second call reuses the copy as it is.
    overwrite(*copy, "changed by someone");
    lib.assets->assetCache().clear();
    EXPECT_EQ(lib.assets->qzAssetLocalFileUrl(pdf), copy);

    lib.assets->removeTemporaryCopies();
    EXPECT_FALSE(QFileInfo::exists(*copy));
    // computeTmpFolderUrl just works out the path and still gives it after the folder is gone,
    // which makes it usable for this check.
    EXPECT_FALSE(QFileInfo::exists(*lib.assets->computeTmpFolderUrl()));
}

TEST(AssetTemporaryCopies, StartUpCleanupRemovesCopiesOfEveryLibrary)
{
    Library a, b;
    const auto ca = a.assets->qzAssetLocalFileUrl(a.assets->qzAssetStoreInLibrary("a", {}, {}, {}));
    // Set before the copy is made, because the workspace id is part of the temporary folder's
    // name. The two libraries then have separate folders, and the static cleanup must find both
    // without an instance.
    b.source->workspace = "other";
    const auto cb = b.assets->qzAssetLocalFileUrl(b.assets->qzAssetStoreInLibrary("b", {}, {}, {}));
    ASSERT_TRUE(ca && cb);
    QzLibraryAssets::removeAllTemporaryCopies();
    EXPECT_FALSE(QFileInfo::exists(*ca));
    EXPECT_FALSE(QFileInfo::exists(*cb));
}

TEST(AssetTemporaryCopies, NoLocationGivesNoFolder)
{
    // The index source is set, so the missing location alone is the reason that no folder is
    // given.
    QzLibraryAssets noPath(std::nullopt);
    noPath.setIndexSource(std::make_shared<FakeIndexSource>());
    EXPECT_FALSE(noPath.getTmpFolder());
    EXPECT_FALSE(noPath.computeTmpFolderUrl());
    Library lib;
    // Each asset has a folder of its own, named by client id and index. Nothing was stored under
    // 12, so the name does not depend on a file.
    EXPECT_EQ(lib.assets->tmpAssetFolderUrl(lib.source->clientId, 12)->section('/', -1), lib.source->clientId + "-12");
}

// The sync data folder and the temporary folder of a library carry this one
// name, whichever form of the location's URL reached them.
TEST(LocationHash, OneNamePerLocationWithOrWithoutTrailingSlash)
{
    // Builds the expected name by hand: the workspace id, a dot, then the base32 text of the
    // SHA-256 of the encoded URL, with the space as %20 and a slash at the end. Hashing any other
    // spelling would give another name, and the library's folders would not be found again.
    const QString slashed = "ws." + tavrel::foundation::qzBase32String(QCryptographicHash::hash(
                                        "file:///Users/x/My%20Lib.tavrelhub/", QCryptographicHash::Sha256));
    struct Row { const char *name; QUrl url; };
    const Row rows[] = {
        {"with slash", QUrl("file:///Users/x/My Lib.tavrelhub/")},
        {"without slash", QUrl("file:///Users/x/My Lib.tavrelhub")},
        {"from a path", QUrl::fromLocalFile("/Users/x/My Lib.tavrelhub")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qzLocationHash("ws", row.url), slashed) << row.name;
    EXPECT_NE(qzLocationHash("ws", QUrl("file:///Users/x/Other.tavrelhub")), slashed);
    // The workspace id stands in front as plain text and is not hidden in the hash.
    EXPECT_TRUE(qzLocationHash("other", rows[0].url).startsWith("other."));

    // Given as a plain path without a slash, the location must still lead to the same name as the
    // URL forms above.
    QzLibraryAssets assets(QStringLiteral("/Users/x/My Lib.tavrelhub"));
    auto source = std::make_shared<FakeIndexSource>();
    assets.setIndexSource(source);
    EXPECT_EQ(assets.computeTmpFolderUrl()->section('/', -1), qzLocationHash(source->workspaceId(), rows[1].url));
}
