/*
 * Runs the sync engine over files kept through the library storage, once with the test's own key
 * and in other tests through the shared helpers of the test suite. A writer installation saves
 * records as numbered transaction files in the library folder, and a reader applies those files to
 * its own store. The tests compare what lies on disk with what the reader gets: stored bytes, the
 * link from one file to the one before, download requests, and files that arrive incomplete. Data
 * passes between writer and reader through the folder alone, so both sides must use the same key
 * and file extension.
 */
#include "storage/qzassetloadingstate.h"
#include "storage/qzcrypto.h"
#include "storage/qzstoragesystem.h"
#include "sync/storagefilestore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include "model/records/tagschema.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel::sync;

// The engine over the library storage with a key: files are sealed boxes,
// the chain runs over the boxes, and the reader opens them.
TEST(StorageFileStore, SealedLibraryWritesAndReadsAlongTheChain)
{
    const QString root = synctest::makeLibrary(testsupport::freshDir("storagestore"));
    tavrel::storage::QzStorageSystem storage(root);
    storage.setFileExtension(".dat");
    storage.setEncryptionKey(std::make_shared<tavrel::storage::QzSymmetricKey>(QByteArray(32, '\x07')));
    StorageFileStore files(storage);

    // The writer's store and `files` wrap the same `storage`, so both use the key and the ".dat"
    // extension set above. `storage` has to outlive them.
    synctest::Installation writer(root, testsupport::freshDir("storagestore-dev"), "devW",
                                  std::make_unique<StorageFileStore>(storage));
    writer.open();
    writer.sync();
    writer.store->insert("TagSchema", "t1")->setValue("title", "sealed", true);
    writer.save();
    writer.store->set("t1", "title", "sealed twice");
    writer.save();

    // The first save made file 0 with the insert, the second made file 1 with the changed title.
    // readStored gives the bytes as they lie on disk, so the plain title must not show up in them.
    const auto stored0 = files.readStored(transactionPath(writer.clientId(), 0, ".dat"));
    ASSERT_TRUE(stored0);
    EXPECT_FALSE(stored0->contains("sealed")) << "stored as a box";
    const auto file1 = files.readTransactionFile(writer.clientId(), 1);
    ASSERT_TRUE(file1);
    // The second half of the pair read for file 0 is what file 1 must carry in its header as `p`.
    // If reading and writing took this value from different bytes, the chain would break here.
    EXPECT_EQ(tavrel::storage::parseTransactionFile(file1->first, true).header.p, files.readTransactionFile(writer.clientId(), 0)->second);

    SyncState state;
    state.files = &files;
    // The id differs from the writer's, so the writer's folder counts as a remote one and its
    // files are applied.
    state.config.localClientId = "reader";
    state.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(root), 5));
    MemoryRecordStore store;
    TransactionReader reader(state, store);
    // Two saves gave two files, hence 2. The order matters too: file 1 has to be applied after
    // file 0 for "sealed twice" to be the final title.
    EXPECT_EQ(reader.applyRemoteChanges(), 2);
    EXPECT_EQ(store.find("t1")->value("title").toString(), "sealed twice");
    writer.close();
}

namespace {

class RecordingDrive : public tavrel::storage::QzCloudDownloadState
{
public:
    std::optional<Answer> query(const QString &, QString *) override { return Answer{}; }
    bool startDownload(const QString &path, QString *) override
    {
        // The path is noted before the answer is given, so a refused request is recorded as well.
        asked << path;
        return !refuse;
    }
    QStringList asked;
    bool refuse = false;
};

} // namespace

// A transaction file the drive has not fetched yet is asked for by its place
// in the library folder; whether the drive takes the request is passed on.
TEST(StorageFileStore, DownloadRequestsReachTheCloudDrive)
{
    const QString root = synctest::makeLibrary(testsupport::freshDir("storagestore-download"));
    tavrel::storage::QzStorageSystem storage(root);
    storage.setFileExtension(".dat");
    StorageFileStore files(storage);
    const QStringList path = transactionPath("peer", 3, ".dat");

    for (const bool refuse : {false, true}) {
        // A new drive for each pass keeps `asked` to the one path of that pass.
        auto drive = std::make_shared<RecordingDrive>();
        drive->refuse = refuse;
        tavrel::storage::QzAssetLoading::setCloudDownloadState(drive);
        EXPECT_EQ(files.startDownloading(path), !refuse);
        EXPECT_EQ(drive->asked, QStringList{storage.fileUrl(path)});
    }
    // The drive is set through a static call and would stay in place for later tests, so it is
    // taken out at the end.
    tavrel::storage::QzAssetLoading::setCloudDownloadState(nullptr);
}

// A sealed file the sync client has delivered only in part, or damaged, does
// not open; the reader takes it for a file still on its way, applies what
// comes before it and reads it once it is whole.
TEST(StorageFileStore, SealedFileThatDoesNotOpenIsReadOnceItIsWhole)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    const std::vector<Case> cases{
        {"one byte", [](const QByteArray &box) { return box.left(1); }},
        {"the nonce alone", [](const QByteArray &box) { return box.left(12); }},
        {"all but the last byte", [](const QByteArray &box) { return box.chopped(1); }},
        {"a flipped byte", [](const QByteArray &box) {
             QByteArray out = box;
             // The XOR changes a single bit in the middle and leaves the length as it was: in a
             // box of 101 bytes, byte 50 changes. This case therefore can't be told by size.
             out[out.size() / 2] = char(out[out.size() / 2] ^ 0x20);
             return out;
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QString dir = testsupport::freshDir("sealed-partial");
        const QString root = synctest::makeLibrary(dir + "/lib", synctest::LibraryAccess::sealed);
        synctest::ModelInstallation writer(root, dir + "/devW", "devW",
                                           synctest::openLibraryFiles(root, synctest::LibraryAccess::sealed));
        synctest::ModelInstallation reader(root, dir + "/devR", "devR",
                                           synctest::openLibraryFiles(root, synctest::LibraryAccess::sealed));
        writer.open();
        writer.sync();
        // The reader has a finished first sync before any record exists, so what it applies later
        // comes from the two files saved next.
        reader.open();
        reader.sync();
        tavrel::model::TagSchema::qzInsert(writer.moc(), "t1", QStringLiteral("first"));
        ASSERT_TRUE(writer.save());
        tavrel::model::TagSchema::qzInsert(writer.moc(), "t2", QStringLiteral("second"));
        ASSERT_TRUE(writer.save());

        // The two saves gave files 0 and 1. Damaging file 1 leaves t1 readable and affects t2
        // alone.
        const QString second = root + "/" + transactionPath(writer.clientId(), 1, ".dat").join('/');
        QFile file(second);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        file.resize(0);
        // readAll left the position at the end, and the damaged bytes have to begin at offset 0.
        file.seek(0);
        file.write(each.damage(whole));
        file.close();

        EXPECT_NO_THROW(reader.sync());
        EXPECT_TRUE(tavrel::model::TagSchema::qzGetRecord(reader.moc(), "t1"));
        EXPECT_FALSE(tavrel::model::TagSchema::qzGetRecord(reader.moc(), "t2"));

        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();
        // The same reader syncs again without reopening. This works only if the failed attempt did
        // not count file 1 as already read.
        reader.sync();
        auto *arrived = tavrel::model::TagSchema::qzGetRecord(reader.moc(), "t2");
        ASSERT_TRUE(arrived);
        EXPECT_EQ(arrived->title(), "second");
    }
}
