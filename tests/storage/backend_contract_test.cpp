/*
 * Runs one set of expectations against the plain folder and the coordinated storage, so that
 * callers can swap one for the other. Each test gets a fresh root folder and a storage made by the
 * row's factory, and then uses it only through QzStorage. Writes go through background(), which
 * runs them on another thread and waits for the result. Files are also inspected directly on disk,
 * to see that neither replacing nor refusing a write leaves extra files behind.
 */
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzstoragesystem.h"

#include "common/testsupport.h"
#include "fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <future>

using namespace tavrel::storage;

namespace {

// Every back-end, reached only through the base class. Work runs off the main
// thread because the coordinated back-end refuses writes there.
struct Backend
{
    // The first letter chooses the test suffix at the end: 'p' gives PlainFolder, anything else
    // Coordinated. The name itself contains a space, which gtest does not accept in a test name.
    const char *name;
    // keepAlive receives whatever must live as long as the storage but is not owned by it; a
    // factory with nothing of that kind leaves it empty.
    std::function<std::shared_ptr<QzStorage>(const QString &root, std::shared_ptr<void> &keepAlive)> make;
};

const Backend backends[] = {
    {"plain folder", [](const QString &root, std::shared_ptr<void> &) { return std::make_shared<QzStorageSystem>(root); }},
    {"coordinated",
     [](const QString &root, std::shared_ptr<void> &keepAlive) {
         auto library = std::make_shared<FakeLibrary>(root);
         // The storage does not keep its library alive. Without this reference the library would
         // be gone once the factory returns, and later calls would find none.
         keepAlive = library;
         auto s = std::make_shared<QzStorageFileCoordinator>();
         s->setLibrary(library);
         return std::static_pointer_cast<QzStorage>(s);
     }},
};

class BackendContract : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        root = testsupport::freshDir("contract");
        storage = GetParam().make(root, keepAlive);
    }
    // std::launch::async forces a thread of its own, and get() waits for it and rethrows its
    // exception here, so EXPECT_THROW and catch blocks work around the call.
    template <typename F>
    auto background(F f)
    {
        return std::async(std::launch::async, f).get();
    }
    QString root;
    // Declared before storage and so destroyed after it: the library outlives the storage that
    // uses it.
    std::shared_ptr<void> keepAlive;
    std::shared_ptr<QzStorage> storage;
};

const QString clientA = QStringLiteral("0123456789abcdefghjkmnpqrt");

} // namespace

TEST_P(BackendContract, StoresReplacesAndReadsWholeFiles)
{
    const QStringList path = storage->numberedPath("assets", clientA, 1005);
    background([&] { storage->writeRaw(path, "old"); });
    background([&] { storage->writeRaw(path, "new content"); });
    // Index 1005 splits into thousands and remainder, which gives the folder 1 and the file 5.dat.
    EXPECT_EQ(storage->fileUrl(path), root + "/assets/" + clientA + "/2/1/5.dat");
    EXPECT_EQ(*background([&] { return storage->readRaw(path, false, true); }), QByteArray("new content"));
    // Hidden files are listed too, so a temporary file left by either write would show up.
    EXPECT_EQ(QDir(QFileInfo(storage->fileUrl(path)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"5.dat"});
}

TEST_P(BackendContract, RelaxedReadsOfMissingFilesAndFoldersGiveNothing)
{
    // Writing f.dat also creates the folder assets/x, which the second read below then names as if
    // it were a file.
    background([&] { storage->writeRaw({"assets", "x", "f.dat"}, "x"); });
    EXPECT_FALSE(background([&] { return storage->readRaw({"assets", "missing.dat"}, true); }));
    EXPECT_FALSE(background([&] { return storage->readRaw({"assets", "x"}, true); }));
    EXPECT_THROW(background([&] { return storage->readRaw({"assets", "missing.dat"}); }), QzStorageException);
}

TEST_P(BackendContract, ListsTheClientFoldersOfTransactions)
{
    background([&] {
        storage->write(storage->numberedPath("transactions", clientA, 0), "t");
        // A file lying directly in the transactions folder must not be taken for a client.
        storage->writeRaw({"transactions", "loose.dat"}, "x");
    });
    EXPECT_EQ(storage->qzStorageClientIdList(), QStringList{clientA});
}

TEST_P(BackendContract, SealsThroughTheBaseOperations)
{
    storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'c')));
    const QStringList path = storage->numberedPath("transactions", clientA, 2);
    const QByteArray stored = background([&] { return storage->write(path, "body"); });
    // write returns the bytes as they went to disk, here the sealed ones, and readRaw gives them
    // back unopened.
    EXPECT_EQ(*storage->readRaw(path), stored);
    const auto tx = background([&] { return storage->readTransactionFile(clientA, 2); });
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->first, QByteArray("body"));
    // The checksum covers the stored, sealed bytes, while the first half of the pair is the opened
    // body.
    EXPECT_EQ(tx->second, qzChecksumText(stored));
}

// A numbered file named by a transaction must keep its bytes: a second
// writer under the same name is refused, plain or sealed, and leaves nothing
// behind.
TEST_P(BackendContract, CreatesANumberedFileOnlyWhereNoneIsYet)
{
    const struct
    {
        const char *name;
        bool sealed;
    } rows[] = {{"plain", false}, {"sealed", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        storage->setEncryptionKey(row.sealed ? std::make_shared<const QzSymmetricKey>(QByteArray(32, 'k')) : nullptr);
        // Both rows share one root, so they need different indices. 3 and 1007 also fall into
        // different folders, which lets the count of files below be 1 for each row.
        const QStringList path = storage->numberedPath("assets", clientA, row.sealed ? 1007 : 3);
        background([&] { storage->create(path, "first document"); });
        try {
            background([&] { storage->create(path, "second document"); });
            // Reached only when the second create returned normally, which means the first
            // document was overwritten.
            ADD_FAILURE() << "replaced";
        } catch (const QzStorageException &e) {
            EXPECT_EQ(e.error(), QzStorageError::fileExists);
        }
        // read opens sealed content, so the same comparison serves both rows.
        EXPECT_EQ(*background([&] { return storage->read(path); }), QByteArray("first document"));
        EXPECT_EQ(QDir(QFileInfo(storage->fileUrl(path)).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "a temporary file was left";
    }
}

TEST_P(BackendContract, FindsTheLastNumberedIndexPresent)
{
    EXPECT_FALSE(storage->lastNumberedIndex("assets", clientA)) << "no folder yet";
    background([&] {
        // Written out of order, and 999 sorts after 1234 as text, so only a comparison by number
        // finds 1234.
        for (qint64 index : {0, 5, 1234, 999})
            storage->writeRaw(storage->numberedPath("assets", clientA, index), "x");
        // Names no index is written under, and another client's file.
        storage->writeRaw({"assets", clientA, "3", "9", "0", "01.dat"}, "x");
        // Would count as 1500 and beat 1234 if the suffix were ignored.
        storage->writeRaw({"assets", clientA, "2", "1", "500.txt"}, "x");
        // Would count as 1999 if a file name could exceed the three digits of a remainder.
        storage->writeRaw({"assets", clientA, "2", "1999.dat"}, "x");
        storage->writeRaw(storage->numberedPath("assets", QStringLiteral("zyxwvutrqpnmkjhgfedcba9876"), 5000), "x");
    });
    EXPECT_EQ(storage->lastNumberedIndex("assets", clientA), 1234);
    EXPECT_FALSE(storage->lastNumberedIndex("transactions", clientA));
    // Text that is no client id yields no index, even when it forms a path leading out of the
    // folder.
    EXPECT_FALSE(storage->lastNumberedIndex("assets", QStringLiteral("../x")));
}

INSTANTIATE_TEST_SUITE_P(AllBackends, BackendContract, ::testing::ValuesIn(backends),
                         [](const auto &info) { return std::string(info.param.name[0] == 'p' ? "PlainFolder" : "Coordinated"); });
