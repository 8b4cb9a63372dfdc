/*
 * Checks a map from file content, keyed by size and checksum, to the uid of the document holding
 * it. A lookup that misses records a reservation under the key and hands it to the caller, so a
 * later lookup of the same bytes finds that reservation as a uid. A reservation ends by release or
 * by a document taking over the key. Lookups thus change the cache, and the order of checks within
 * a test matters. The last two tests fill the cache from stored documents instead of by hand.
 */
#include "library/duplicatecache.h"

#include "support/libraryfixture.h"

#include "foundation/qzid.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "storage/assetinfo.h"

#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <thread>

using tavrel::library::DuplicateCache;

namespace {

const QString kClient = QStringLiteral("0123456789abcdefghjkmnpqrt");

// The URL carries the size and checksum of the bytes, which lets an entry set by URL be found
// again from the raw bytes. The file name is no part of the key: lookups here match without giving
// one.
QString assetUrl(const QByteArray &bytes, qint64 index = 1)
{
    return tavrel::storage::makeAssetUrl(kClient, index, tavrel::storage::AssetContent(bytes, QStringLiteral("a.pdf"), std::nullopt));
}

} // namespace

TEST(DuplicateCache, SameBytesAreFoundAfterTheirFirstLookup)
{
    DuplicateCache cache;
    const QByteArray bytes("%PDF-1.4 one");
    const DuplicateCache::Lookup first = cache.findDuplicate(bytes);
    EXPECT_FALSE(first.uid);
    // Must stop the test when empty, since two empty optionals would compare equal below.
    ASSERT_TRUE(first.reservation);
    const DuplicateCache::Lookup second = cache.findDuplicate(bytes);
    EXPECT_EQ(second.uid, first.reservation);
    EXPECT_FALSE(second.reservation);
}

TEST(DuplicateCache, SameChecksumOtherSizeIsNoDuplicate)
{
    DuplicateCache cache;
    EXPECT_FALSE(cache.findOrReserve(10, QStringLiteral("abc")).uid);
    // A key of the checksum alone would hit the reservation for size 10 here.
    EXPECT_FALSE(cache.findOrReserve(11, QStringLiteral("abc")).uid);
    EXPECT_TRUE(cache.findOrReserve(10, QStringLiteral("abc")).uid);
}

TEST(DuplicateCache, EmptyFilesAreNeverReserved)
{
    DuplicateCache cache;
    // Two rounds, because a reservation wrongly made in the first would show up as a uid in the
    // second.
    for (int i = 0; i < 2; ++i) {
        const DuplicateCache::Lookup lookup = cache.findDuplicate(QByteArray());
        EXPECT_FALSE(lookup.uid);
        EXPECT_FALSE(lookup.reservation);
    }
    EXPECT_EQ(cache.count(), 0);
}

TEST(DuplicateCache, ReleasedReservationMakesTheBytesNewAgain)
{
    DuplicateCache cache;
    const QByteArray bytes("%PDF-1.4 failed import");
    // Recomputes the key findDuplicate derived from the same bytes; release takes that key
    // together with the reservation.
    const tavrel::storage::AssetContent content(bytes, std::nullopt, std::nullopt);
    const DuplicateCache::Lookup lookup = cache.findDuplicate(bytes);
    ASSERT_TRUE(lookup.reservation);
    cache.release(content.size, content.checksum, *lookup.reservation);
    EXPECT_FALSE(cache.findDuplicate(bytes).uid);
}

TEST(DuplicateCache, ReleaseLeavesAKeyADocumentTookOver)
{
    DuplicateCache cache;
    const QByteArray bytes("%PDF-1.4 stored");
    const tavrel::storage::AssetContent content(bytes, std::nullopt, std::nullopt);
    const DuplicateCache::Lookup lookup = cache.findDuplicate(bytes);
    cache.setDuplicate(assetUrl(bytes), QStringLiteral("doc1"));
    // The key now holds doc1 and no longer this reservation, so release must compare before
    // erasing. Erasing by key alone would forget the stored document.
    cache.release(content.size, content.checksum, *lookup.reservation);
    EXPECT_EQ(cache.findDuplicate(bytes).uid, QStringLiteral("doc1"));
}

TEST(DuplicateCache, ConcurrentLookupsReserveOnce)
{
    DuplicateCache cache;
    std::atomic<int> fresh{0};
    std::vector<std::thread> threads;
    // Finding and reserving must be one step under the cache's own locking: with a gap between
    // them, two threads could both miss and fresh would pass 1. As it is, one thread reserves and
    // the other seven get its reservation as their uid.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            if (!cache.findDuplicate(QByteArray("%PDF same bytes")).uid)
                ++fresh;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(fresh.load(), 1);
}

// One edit of a document's asset, where nullopt means no asset. Each flag says whether those bytes
// still lead to the document afterwards, and is read only if its side has bytes: firstAsset's
// oldFound and cleared's newFound go unchecked.
struct AssetChange
{
    const char *name;
    std::optional<QByteArray> before;
    std::optional<QByteArray> after;
    bool oldFound;
    bool newFound;
};

class DuplicateCacheUpdate : public ::testing::TestWithParam<AssetChange>
{
};

TEST_P(DuplicateCacheUpdate, FollowsTheDocumentsAsset)
{
    DuplicateCache cache;
    const AssetChange &change = GetParam();
    const auto url = [](const std::optional<QByteArray> &bytes) {
        return bytes ? std::optional<QString>(assetUrl(*bytes)) : std::nullopt;
    };
    cache.setDuplicate(url(change.before), QStringLiteral("doc"));
    cache.updateDuplicate(url(change.before), url(change.after), QStringLiteral("doc"));
    if (change.before) {
        const tavrel::storage::AssetContent c(*change.before, std::nullopt, std::nullopt);
        const auto found = cache.findOrReserve(c.size, c.checksum).uid;
        // A free key gives no uid, which compares unequal to "doc", so the reservation this lookup
        // just made counts as not found.
        EXPECT_EQ(found == QStringLiteral("doc"), change.oldFound);
    }
    if (change.after) {
        const tavrel::storage::AssetContent c(*change.after, std::nullopt, std::nullopt);
        EXPECT_EQ(cache.findOrReserve(c.size, c.checksum).uid == QStringLiteral("doc"), change.newFound);
    }
}

// In "unchanged" both URLs give the same key, so an update that set the new entry and then erased
// the old one would lose the document.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateCacheUpdate,
    ::testing::Values(AssetChange{"moved", QByteArray("old bytes"), QByteArray("new bytes"), false, true},
                      AssetChange{"cleared", QByteArray("old bytes"), std::nullopt, false, false},
                      AssetChange{"unchanged", QByteArray("same"), QByteArray("same"), true, true},
                      AssetChange{"firstAsset", std::nullopt, QByteArray("first"), false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DuplicateCache, InvalidAssetTextsLeaveTheMapAlone)
{
    librarytest::LogScope log;
    DuplicateCache cache;
    cache.setDuplicate(std::nullopt, QStringLiteral("doc"));
    // Well formed as a URL, but its content has zero bytes, and empty files get no entry.
    cache.setDuplicate(tavrel::storage::makeAssetUrl(kClient, 1, tavrel::storage::AssetContent(QByteArray(), std::nullopt, std::nullopt)),
                       QStringLiteral("doc"));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_TRUE(log.log->contains(QStringLiteral("setDuplicate: Invalid asset info for ")));
}

TEST(DuplicateCache, RemovingADocumentDropsBothItsFiles)
{
    DuplicateCache cache;
    cache.setDuplicate(assetUrl("asset"), QStringLiteral("doc"));
    cache.setDuplicate(assetUrl("original", 2), QStringLiteral("doc"));
    cache.setDuplicate(assetUrl("other", 3), QStringLiteral("other"));
    // Removal goes by uid, not by key: of three entries, the two held by "doc" go and one stays.
    cache.removeDuplicates(QStringLiteral("doc"));
    EXPECT_EQ(cache.count(), 1);
}

TEST(DuplicateCache, UnreadableFileReservesNothing)
{
    DuplicateCache cache;
    // A QString argument is a path to read, while a QByteArray is the content itself.
    const DuplicateCache::Lookup lookup = cache.findDuplicate(QStringLiteral("/nonexistent/file.pdf"));
    EXPECT_FALSE(lookup.uid);
    EXPECT_FALSE(lookup.reservation);
    EXPECT_EQ(cache.count(), 0);
}

TEST(DuplicateCache, OpenLibraryFillsFromItsDocumentsAndEmptiesAtClose)
{
    librarytest::Device device(QStringLiteral("dup"));
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("dup-lib"));
    {
        librarytest::OpenedLibrary first = librarytest::openLibrary(device, root);
        ASSERT_TRUE(first.library->isReady());
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(first.library->moc().get());
        doc->setAsset(assetUrl("stored pdf"));
        doc->setAssetOriginal(assetUrl("original scan", 2));
        first.library->moc()->qzSaveAndHandleError();
    }
    librarytest::OpenedLibrary second = librarytest::openLibrary(device, root);
    ASSERT_TRUE(second.library->isReady());
    // Waits for the fill before any lookup, as looking up a key not yet filled would reserve it
    // and report no uid.
    EXPECT_TRUE(testsupport::spinUntil([&] { return second.library->duplicatesCache().count() == 2; }));
    EXPECT_TRUE(second.library->duplicatesCache().findDuplicate(QByteArray("original scan")).uid);
    second.library->close();
    EXPECT_EQ(second.library->duplicatesCache().count(), 0);
}

// The fill reads the store itself: what a fault in that read would lose or
// add shows as a file found for the wrong document, or not found at all.
TEST(DuplicateCache, FillTakesTheFilesOfEveryDocumentNotDeleted)
{
    librarytest::LogScope log;
    const QString path = testsupport::freshDir(QStringLiteral("dup-fill")) + QStringLiteral("/store/records.sqlite");
    const tavrel::model::CoreDataSetupResult setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path);
    ASSERT_TRUE(setup);
    tavrel::model::ManagedObjectContext *moc = setup.context.get();
    // The original takes index + 1, so callers step by two (1, 3, 5, 7, 9) to keep every URL's
    // index distinct.
    const auto add = [&](const QString &uid, const std::optional<QByteArray> &asset,
                         const std::optional<QByteArray> &original, qint64 index, bool deleted = false) {
        tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzInsert(moc, uid, uid);
        if (asset)
            doc->setAsset(assetUrl(*asset, index));
        if (original)
            doc->setAssetOriginal(assetUrl(*original, index + 1));
        doc->setQzIsDeleted(deleted);
    };
    add(QStringLiteral("doc-live"), QByteArray("live asset"), QByteArray("live original"), 1);
    add(QStringLiteral("doc-gone"), QByteArray("deleted asset"), std::nullopt, 3, true);
    add(QStringLiteral("doc-bare"), std::nullopt, QByteArray("only an original"), 5);
    add(QStringLiteral("doc-nouid"), QByteArray("asset of a document without uid"), std::nullopt, 7);
    // An asset text that is no asset URL; the fill must pass over it and carry on.
    tavrel::model::DocumentSchema::qzInsert(moc, QStringLiteral("doc-odd"), QString())
        ->setAsset(QStringLiteral("not an asset address"));
    ASSERT_TRUE(moc->save());
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // Written past the context, after its save, so only a reader of the store sees the missing
        // uid. A failure here does not end the test, so the connection still gets closed.
        EXPECT_EQ(sqlite3_exec(db, "UPDATE records SET uid = NULL WHERE uid = 'doc-nouid'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Not saved, so not in the store the fill reads.
    add(QStringLiteral("doc-unsaved"), QByteArray("unsaved asset"), std::nullopt, 9);

    // A fill told to stop (the library closes) ends before its first row.
    DuplicateCache stopped;
    stopped.fillCache(*moc, [] { return true; });
    EXPECT_EQ(stopped.count(), 0);
    // Has to come before the second fill, which writes this text to the same log.
    EXPECT_FALSE(log.log->contains(QStringLiteral("Duplicates cache filled with")));

    DuplicateCache cache;
    cache.fillCache(*moc);
    // Two files of doc-live, the original of doc-bare and the asset without uid make 4; the
    // deleted, odd and unsaved documents add nothing.
    EXPECT_EQ(cache.count(), 4);
    EXPECT_TRUE(log.log->contains(QStringLiteral("Duplicates cache filled with 4 items")));
    EXPECT_TRUE(log.log->contains(QStringLiteral("Document without UID found, still adding with random UID")));
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *uid;  // nullptr: no document holds them; "": some document
    } rows[] = {
        {"asset", "live asset", "doc-live"},
        {"original asset", "live original", "doc-live"},
        {"original alone", "only an original", "doc-bare"},
        {"deleted document", "deleted asset", nullptr},
        {"document without uid", "asset of a document without uid", ""},
        {"unsaved document", "unsaved asset", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const tavrel::storage::AssetContent content(row.bytes, std::nullopt, std::nullopt);
        // Rows expecting no document reserve their key here, which is harmless to the others
        // because each row has different bytes.
        const DuplicateCache::Lookup lookup = cache.findOrReserve(content.size, content.checksum);
        if (!row.uid) {
            EXPECT_FALSE(lookup.uid);
        } else {
            ASSERT_TRUE(lookup.uid);
            EXPECT_FALSE(lookup.uid->isEmpty());
            // An empty string starts with its terminator, so that row accepts any non-empty uid,
            // the real one being random.
            if (*row.uid) {
                EXPECT_EQ(*lookup.uid, QString::fromLatin1(row.uid));
            }
        }
    }
    setup.context->persistentStoreCoordinator()->close();
}
