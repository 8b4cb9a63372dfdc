/*
 * Looks for readable secrets in two places: the files of a sealed library and memory that has been
 * freed. The first test fills a library with assets and chained transactions, searches the bytes
 * of its files for the texts that went in, and then opens it again with the password. The second
 * runs the password through sealing and restoring, in success and in failure, while a
 * FreedMemoryWatch counts copies left behind.
 */
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/syncinfofile.h"

#include "common/freedmemory.h"
#include "common/testsupport.h"
#include "fakes.h"
#include "txfixture.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <future>

using namespace tavrel::storage;

// Everything a sealed library holds about its documents is unreadable in the
// folder that sync clients copy around: no content, no title, no file name.
TEST(Sealing, NoDocumentTextReachesAnyFileOfTheLibraryFolder)
{
    const QByteArray secretText = "Rechnung 4711 Schreinerei Holzwurm GmbH 1.234,56 EUR";
    const QString secretName = "Holzwurm-Rechnung-4711.pdf";
    const QString secretTitle = "Holzwurm Schreinerei";

    auto library = std::make_shared<FakeLibrary>(testsupport::freshDir("sealedlib"));
    auto storage = std::make_shared<QzStorageFileCoordinator>();
    storage->setLibrary(library);
    auto source = std::make_shared<FakeIndexSource>();
    auto assets = std::make_shared<QzLibraryAssets>(library->root);
    assets->setStorage(storage);
    assets->setIndexSource(source);

    // The library is filled on another thread; get() waits for it and passes on an exception. An
    // ASSERT inside the lambda leaves only the lambda, so the test goes on after it.
    std::async(std::launch::async, [&] {
        storage->writeReadme();
        QString previous = createInfoFile("secretworkspace", source->clientId, QString("correct horse"), *storage);
        for (int i = 0; i < 3; ++i) {
            const auto url = assets->qzAssetStoreInLibrary(secretText + QByteArray::number(i), secretName,
                                                           QString("application/pdf"), std::nullopt);
            ASSERT_TRUE(url);
            QJsonObject change = documentChange(QString("doc%1").arg(i), *url);
            change.insert("title", secretTitle);
            const QByteArray stored = storage->write(storage->numberedPath("transactions", source->clientId, i),
                                                     makeTransaction(previous, {change}));
            // Each transaction is made with the checksum of the one before, taken over the stored
            // bytes that write returned and not over the plain input; the first one builds on what
            // createInfoFile returned.
            previous = qzChecksumText(stored);
        }
    }).get();

    // Handing out a plain copy must not put it into the library folder.
    const auto extra = std::async(std::launch::async, [&] { return assets->qzAssetStoreInLibrary("x", secretName, {}, {}); }).get();
    ASSERT_TRUE(assets->qzAssetLocalFileUrl(extra));

    // The 16-byte prefix, Rechnung 4711 Sc, also finds a file that holds only the beginning of the
    // text.
    const QList<QByteArray> needles = {secretText, secretText.left(16), secretName.toUtf8(), secretTitle.toUtf8(),
                                       QByteArray("Holzwurm")};
    int files = 0;
    QDirIterator it(library->root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ++files;
        for (const QByteArray &needle : needles)
            EXPECT_FALSE(bytes.contains(needle)) << it.filePath().toStdString() << " holds " << needle.toStdString();
    }
    // Ten files in all. The count also guards the search itself: with an empty listing the loop
    // above would pass without looking at anything.
    EXPECT_EQ(files, 3 + 4 + 3) << "info, copy, readme, four assets, three transactions";

    // And the key that opens it all comes back from the password alone.
    QzStorageFileCoordinator reopened;
    // This coordinator has not been given the key, so the info file has to be readable before the
    // unlock.
    reopened.setLibrary(library);
    const SyncInfoFile info = readInfoFile(reopened);
    ASSERT_TRUE(reopened.tryUnlock("correct horse", *info.encryption));
    const auto tx = reopened.readTransactionFile(source->clientId, 0);
    ASSERT_TRUE(tx);
    // The title is there once the file is opened, so the search missed it because it was sealed
    // and not because it was never written.
    EXPECT_TRUE(tx->first.contains(secretTitle.toUtf8()));
}

// A password typed to seal or open a library reaches the key derivation as
// UTF-8; that copy is wiped before its memory goes back to the heap, on the
// roads that succeed and on those that fail or throw.
TEST(Sealing, NoUnwipedCopyOfThePasswordIsLeftInFreedMemory)
{
    if (!testsupport::FreedMemoryWatch::available())
        GTEST_SKIP() << "needs the address sanitizer's free hook";
    const QString password = QString::fromUtf8("Zaunk\xC3\xB6nig-Passwort 7391");
    auto library = std::make_shared<FakeLibrary>(testsupport::freshDir("wipedpassword"));
    QzStorageFileCoordinator storage;
    storage.setLibrary(library);
    const SyncEncryptionInfo info = createEncryptionInfo(password, storage);
    SyncEncryptionInfo outOfRange = info;
    outOfRange.kdfIterations = 0;

    enum class Road { seal, restore };
    const struct
    {
        const char *name;
        Road road;
        QString typed;
        const SyncEncryptionInfo *info;
        bool opens;
    } rows[] = {
        {"sealing a new library", Road::seal, password, &info, true},
        {"the right password", Road::restore, password, &info, true},
        {"a wrong password", Road::restore, QString::fromUtf8("Zaunk\xC3\xB6nig-Passwort 7392"), &info, false},
        {"an iteration count the derivation refuses", Road::restore, password, &outOfRange, false},
    };
    for (const auto &row : rows) {
        bool opened = false;
        int unwiped = 0;
        {
            // Watches for the password typed in this row, so a wrong one must be wiped as well.
            testsupport::FreedMemoryWatch watch(row.typed.toUtf8());
            try {
                if (row.road == Road::seal)
                    opened = !createEncryptionInfo(row.typed, storage).verify->isEmpty();
                else
                    opened = storage.qzRestoreKey(row.typed, *row.info).has_value();
            } catch (const QzCryptoError &) {
                // A throw counts as not opened, and the test goes on to count copies on that road
                // too.
                opened = false;
            }
            // Read while watch still exists, and after the try block, when the called functions
            // have released their local copies.
            unwiped = watch.found();
        }
        EXPECT_EQ(opened, row.opens) << row.name;
        EXPECT_EQ(unwiped, 0) << row.name;
    }
}
