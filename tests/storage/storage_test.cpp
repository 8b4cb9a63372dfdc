/*
 * Exercises the storage layer from the naming of files up to sealed reads and writes, mostly on
 * folders made for the test. A typical test gets path components from numberedPath, hands them to
 * write, and compares three things: the bytes write returned, the bytes on disk, and what read
 * gives back. Where the format matters, the expected bytes come from outside the code under test:
 * OpenSSL called directly, or checksum texts written out in full. writeRaw and fileBytes go around
 * sealing, so a test can plant or inspect the exact stored bytes. The last test changes
 * process-wide user defaults and has to clear them again.
 */
#include "foundation/helplink.h"
#include "foundation/userdefaults.h"
#include "storage/qzstorage.h"
#include "storage/qzstoragesystem.h"

#include "fakes.h"
#include "storage/syncinfofile.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

using testsupport::LogCapture;

using namespace tavrel::storage;

using testsupport::fileBytes;

namespace {

const QString clientA = QStringLiteral("0123456789abcdefghjkmnpqrt");

// AES-256 takes a 32-byte key. The same fill character gives an equal key on each call, so sealing
// and a direct OpenSSL call can share it.
std::shared_ptr<const QzSymmetricKey> testKey(char fill = 'k')
{
    return std::make_shared<const QzSymmetricKey>(QByteArray(32, fill));
}

// A box as sealing has always written it (nonce, ciphertext, tag), made with
// OpenSSL directly so that it does not depend on the code under test.
QByteArray rawAesGcmBox(const QByteArray &content, const QzSymmetricKey &key, const QByteArray &nonce)
{
    // GCM does not pad, so the ciphertext buffer is exactly as long as the content; the tag has 16
    // bytes.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray ct(content.size(), 0), tag(16, 0);
    int len = 0;
    // No nonce length is set on the context, so the GCM default of 12 bytes applies and the nonce
    // passed in must have that size.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), reinterpret_cast<const unsigned char *>(nonce.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(ct.data()), &len,
                      reinterpret_cast<const unsigned char *>(content.constData()), int(content.size()));
    // Finishing adds no ciphertext in GCM, so this len is not needed, but the tag can be fetched
    // only after this call.
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return nonce + ct + tag;
}

// Gives the same bytes for the same size without a random source. Moving on by 64 KiB changes the
// value by 136 modulo 256, so neighbouring chunks differ in every byte and a swapped or repeated
// chunk shows up in a comparison.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    return bytes;
}

} // namespace

// The first folder is the number of base-1000 groups, followed by the groups without zero padding:
// 1234567 splits into 1, 234, 567 and becomes 3/1/234/567, while 1005 becomes 2/1/5. The leading
// count keeps files and folders apart: with no extension, index 1 is the file 1/1, and the folder
// 1 of index 1000 lies under 2.
TEST(StorageLayout, NumberedPathsWriteTheIndexInBase1000Groups)
{
    struct Row { qint64 index; QString extension; QString expected; };
    const Row rows[] = {
        {0, ".dat", "1/0.dat"},      {5, ".dat", "1/5.dat"},           {999, ".dat", "1/999.dat"},
        {1000, ".dat", "2/1/0.dat"}, {1005, ".dat", "2/1/5.dat"},      {1234, ".dat", "2/1/234.dat"},
        {1234567, ".dat", "3/1/234/567.dat"}, {5, "", "1/5"},
    };
    QzStorageSystem s(testsupport::freshDir("layout"));
    for (const Row &r : rows) {
        // The extension is read when a path is built, so one storage object can serve all the
        // rows.
        s.setFileExtension(r.extension);
        EXPECT_EQ(s.numberedPath("transactions", clientA, r.index).join('/'),
                  "transactions/" + clientA + "/" + r.expected)
            << r.index;
    }
}

// The client id becomes a folder name, so it is checked before any path is built from it. Two of
// the bad ids have the right length of 26 characters and fail on their characters alone: one is in
// upper case, the other ends in a slash.
TEST(StorageLayout, RefusesPathsThatWouldLeaveTheClientFolder)
{
    QzStorageSystem s(testsupport::freshDir("layout"));
    for (const QString &bad : {QString("C"), QString(".."), QString("../../etc/passwdxxxxxxxxxxxx"),
                               QString("0123456789ABCDEFGHJKMNPQRT"), QString("0123456789abcdefghjkmnpqr/")})
        EXPECT_EQ(errorOf([&] { s.numberedPath("assets", bad, 1); }), QzStorageError::invalidPath) << bad.toStdString();
    EXPECT_EQ(errorOf([&] { s.numberedPath("assets", clientA, -1); }), QzStorageError::invalidPath);
}

TEST(StorageLayout, FileUrlJoinsComponentsBelowTheRoot)
{
    const QString root = testsupport::freshDir("fileurl");
    QzStorageSystem s(root);
    EXPECT_EQ(s.fileUrl({"a", "b", "c.dat"}), root + "/a/b/c.dat");
    // An empty list would otherwise name the root folder itself.
    EXPECT_EQ(errorOf([&] { s.fileUrl({}); }), QzStorageError::pathEmpty);

    // A storage without a root. Its empty path reports storageNotAvailable, not pathEmpty, which
    // pins the order of the two checks.
    class Rootless : public QzStorageSystem
    {
    public:
        Rootless() : QzStorageSystem(QString()) {}
        std::optional<QString> url() const override { return std::nullopt; }
    } rootless;
    EXPECT_EQ(errorOf([&] { rootless.fileUrl({}); }), QzStorageError::storageNotAvailable);
    EXPECT_EQ(errorOf([&] { rootless.fileUrl({"a"}); }), QzStorageError::storageNotAvailable);
}

// Sealing normally picks its own nonce; passing one in makes the result repeatable, so it can be
// compared byte for byte with OpenSSL's.
TEST(SealedBox, LayoutIsNonceCiphertextTagOfRawAesGcm)
{
    const QzSymmetricKey key(QByteArray(32, '\x11'));
    const QByteArray nonce = QByteArray::fromHex("000102030405060708090a0b");
    const QByteArray content("invoice 2024-17: 119.00 EUR");
    const QByteArray box = qzSealBoxWithNonce(content, key, nonce);
    // The 28 extra bytes are the 12-byte nonce and the 16-byte tag, so 27 bytes of content give a
    // box of 55.
    ASSERT_EQ(box.size(), content.size() + 28);
    EXPECT_EQ(box.left(12), nonce);

    // The same content through OpenSSL directly must give the same bytes.
    EXPECT_EQ(box, rawAesGcmBox(content, key, nonce));
    EXPECT_EQ(qzOpenBox(box, key), content);
    // Empty content still carries nonce and tag, which makes 28 bytes the shortest possible box.
    EXPECT_EQ(qzSealBox(QByteArray(), key).size(), 28);
}

TEST(SealedBox, OpeningRefusesShortDamagedAndForeignBoxes)
{
    const QzSymmetricKey key(QByteArray(32, 'a'));
    const QzSymmetricKey other(QByteArray(32, 'b'));
    const QByteArray box = qzSealBox("content", key);
    QByteArray flipped = box;
    // Byte 14 is the third ciphertext byte, as the nonce takes up 0 to 11.
    flipped[14] = char(flipped[14] ^ 1);
    // 27 bytes is one short of the smallest box. The unsealed text has 35 bytes, long enough to be
    // split like a box, so it has to fail on the tag.
    for (const QByteArray &bad : {box.left(27), flipped, QByteArray("plain content that was never sealed")})
        EXPECT_THROW(qzOpenBox(bad, key), QzCryptoError);
    EXPECT_THROW(qzOpenBox(box, other), QzCryptoError);
}

// Sizes around the chunks opening moves through, up to a large scan: every
// size seals to the one box layout and opens where it lies, whether this code
// sealed it or the box was made the way sealed files have always been made.
TEST(SealedBox, AssetsOfEverySizeRoundTripThroughTheStorage)
{
    constexpr qsizetype chunk = 64 * 1024;
    // At chunk - 12 the nonce and ciphertext together fill exactly one chunk, and at chunk - 13
    // they fall one byte short. 15, 16 and 17 lie around the AES block size.
    const qsizetype sizes[] = {0, 1, 15, 16, 17, chunk - 13, chunk - 12, chunk, chunk + 1, 3 * chunk + 5,
                               64 * 1024 * 1024 + 3};
    const QString root = testsupport::freshDir("largeasset");
    QzStorageSystem s(root);
    const auto key = testKey();
    s.setEncryptionKey(key);
    qint64 index = 0;
    QByteArray previous;
    QStringList previousPath;
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QByteArray content = patterned(size);

        // Each size uses two indexes, an even one for the file sealed here and the odd one after
        // it for the box made with OpenSSL.
        const QStringList ours = s.numberedPath("assets", clientA, index++);
        const QByteArray stored = s.write(ours, content);
        ASSERT_EQ(stored.size(), size + qzBoxOverhead);
        // The nonce differs on each write, so it is taken from the stored box and OpenSSL then
        // repeats the sealing with it.
        EXPECT_EQ(stored, rawAesGcmBox(content, *key, stored.left(qzBoxNonceSize)));
        EXPECT_EQ(fileBytes(s.fileUrl(ours)), stored);
        EXPECT_EQ(s.read(ours), content);
        // By now the storage has opened other boxes and written a new one. Had it worked inside
        // the buffer that previous still holds, the bytes would no longer match the earlier file.
        if (!previousPath.isEmpty()) {
            EXPECT_EQ(fileBytes(s.fileUrl(previousPath)), previous) << "a result the caller kept stays as it was";
        }

        const QStringList old = s.numberedPath("assets", clientA, index++);
        s.writeRaw(old, rawAesGcmBox(content, *key, QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab")));
        EXPECT_EQ(s.read(old), content);
        previous = stored;
        previousPath = ours;
    }
}

// A box that fails anywhere (a flipped bit in the first chunk, the last one,
// or the tag; the wrong key) leaves no unverified content behind.
TEST(SealedBox, OpeningInPlaceWipesTheBufferOfABoxThatFails)
{
    const QzSymmetricKey key(QByteArray(32, 'a'));
    // 204807 bytes span three full 64 KiB chunks and part of a fourth. The tag can be judged only
    // after the whole ciphertext, so earlier chunks may already be decrypted in the buffer when
    // the failure shows.
    const QByteArray content = patterned(200 * 1024 + 7);
    const QByteArray box = rawAesGcmBox(content, key, QByteArray(12, '\x07'));
    struct Row { const char *what; qsizetype flip; char keyFill; };
    // Offset 12 is the first ciphertext byte, size - 17 the last one before the 16-byte tag, and
    // size - 1 the end of the tag. A flip of -1 leaves the box intact, so that row fails because
    // of its key.
    const Row rows[] = {
        {"first chunk", 12, 'a'}, {"last chunk", box.size() - 17, 'a'}, {"tag", box.size() - 1, 'a'},
        {"nonce", 0, 'a'}, {"wrong key", -1, 'b'},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QByteArray bytes = box;
        if (r.flip >= 0)
            bytes[r.flip] = char(bytes[r.flip] ^ 1);
        EXPECT_THROW(qzOpenBoxInPlace(bytes, QzSymmetricKey(QByteArray(32, r.keyFill))), QzCryptoError);
        EXPECT_TRUE(bytes.isEmpty());
    }
    QByteArray shortBox = box.left(27);
    EXPECT_THROW(qzOpenBoxInPlace(shortBox, key), QzCryptoError);
    // The wrong-key row passed in a copy that still shared its memory with box. Opening another
    // copy here also shows that the wipe did not reach box itself.
    QByteArray whole = box;
    qzOpenBoxInPlace(whole, key);
    EXPECT_EQ(whole, content);
}

TEST(StorageIo, WriteWithoutKeyStoresTheContentAsIs)
{
    const QString root = testsupport::freshDir("plain");
    QzStorageSystem s(root);
    const QStringList path = s.numberedPath("assets", clientA, 1234);
    EXPECT_EQ(s.write(path, "abc"), QByteArray("abc"));
    EXPECT_EQ(fileBytes(root + "/assets/" + clientA + "/2/1/234.dat"), QByteArray("abc"));
    s.write(path, "second");
    EXPECT_EQ(*s.read(path), QByteArray("second"));
    // The second argument selects relaxed reading, where an absent file gives an empty optional.
    // Without it the same path throws ioFailed, as the last line checks.
    EXPECT_FALSE(s.read(s.numberedPath("assets", clientA, 5), true).has_value());
    EXPECT_FALSE(s.readRaw({"assets"}, true).has_value()) << "a folder reads as absent under relaxed";
    EXPECT_EQ(errorOf([&] { s.read(s.numberedPath("assets", clientA, 5)); }), QzStorageError::ioFailed);
}

TEST(StorageIo, WriteWithKeySealsWithAFreshNonceEveryTime)
{
    const QString root = testsupport::freshDir("sealed");
    QzStorageSystem s(root);
    s.setEncryptionKey(testKey());
    const QStringList p1 = s.numberedPath("transactions", clientA, 0);
    const QStringList p2 = s.numberedPath("transactions", clientA, 1);
    const QByteArray stored1 = s.write(p1, "same content");
    const QByteArray stored2 = s.write(p2, "same content");
    // The content has 12 characters, so the box has 40 bytes.
    EXPECT_EQ(stored1.size(), 12 + 28);
    // Equal content must not give equal boxes: GCM loses its protection when a nonce repeats under
    // one key.
    EXPECT_NE(stored1, stored2);
    EXPECT_EQ(fileBytes(s.fileUrl(p1)), stored1);
    EXPECT_EQ(*s.read(p1), QByteArray("same content"));
    EXPECT_EQ(*s.read(p2), QByteArray("same content"));

    // A file stored in the clear does not open in a keyed library...
    s.writeRaw(p2, "plain");
    EXPECT_THROW(s.read(p2), QzCryptoError);
    // ...and a storage that knows of no key hands sealed bytes back unchanged.
    QzStorageSystem unkeyed(root);
    // This storage was told neither a key nor that the library is sealed, so it cannot tell a box
    // from ordinary content. setSealed is what turns this case into an error.
    EXPECT_EQ(*unkeyed.read(p1), stored1);
}

TEST(StorageIo, SealedLibraryWithoutKeyRefusesNumberedFiles)
{
    const QString root = testsupport::freshDir("nokey");
    QzStorageSystem s(root);
    // Marks the library as sealed without supplying a key, the state of a library that is still
    // locked.
    s.setSealed(true);
    const QStringList path = s.numberedPath("assets", clientA, 0);
    EXPECT_EQ(errorOf([&] { s.write(path, "secret document"); }), QzStorageError::keyRequired);
    // The refusal must come before the file is created, so that no clear text reaches the disk.
    EXPECT_FALSE(QFileInfo::exists(s.fileUrl(path)));
    EXPECT_EQ(errorOf([&] { s.read(path); }), QzStorageError::keyRequired);
    // No such file exists, yet the answer is keyRequired and not an empty optional: the key is
    // checked before the file is looked for.
    EXPECT_EQ(errorOf([&] { s.readTransactionFile(clientA, 0); }), QzStorageError::keyRequired);
    EXPECT_EQ(errorOf([&] { s.sealForStorage("x"); }), QzStorageError::keyRequired);
    EXPECT_EQ(errorOf([&] { s.openStored("x"); }), QzStorageError::keyRequired);
    // The files that must be readable before unlocking still are.
    s.writeReadme();
    EXPECT_NO_THROW(s.write({"info.json"}, "{}"));
}

TEST(StorageIo, TransactionChecksumCoversTheStoredBytes)
{
    QzStorageSystem s(testsupport::freshDir("txsum"));
    EXPECT_FALSE(s.readTransactionFile(clientA, 3).has_value());
    s.setEncryptionKey(testKey());
    const QByteArray stored = s.write(s.numberedPath("transactions", clientA, 3), "body");
    const auto tx = s.readTransactionFile(clientA, 3);
    ASSERT_TRUE(tx.has_value());
    EXPECT_EQ(tx->first, QByteArray("body"));
    // The checksum covers nonce, ciphertext and tag, so it can be compared with the file on disk
    // without the key. Sealing the same body again gives another checksum.
    EXPECT_EQ(tx->second, qzChecksumText(stored));
    EXPECT_NE(tx->second, qzChecksumText("body"));
}

TEST(StorageIo, ClientListNamesTransactionSubfoldersOnly)
{
    const QString root = testsupport::freshDir("clients");
    QzStorageSystem s(root);
    // The transactions folder does not exist yet, which counts as no clients and is not an error.
    EXPECT_TRUE(s.qzStorageClientIdList().isEmpty());
    QDir().mkpath(root + "/transactions/" + clientA);
    // Hidden folders are listed too, and names are not checked against the form of a client id, so
    // callers can receive ids that numberedPath refuses.
    QDir().mkpath(root + "/transactions/.hidden");
    s.writeRaw({"transactions", "stray.txt"}, "x");
    QStringList ids = s.qzStorageClientIdList();
    ids.sort();
    EXPECT_EQ(ids, QStringList({".hidden", clientA}));
}

TEST(StorageIo, ChecksumTextIsBase64UrlWithoutPadding)
{
    // This is the SHA-256 of empty input, so empty data has a checksum like any other.
    EXPECT_EQ(qzChecksumText(QByteArray()), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(qzChecksumText("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    const QString root = testsupport::freshDir("infosum");
    QzStorageSystem s(root);
    EXPECT_FALSE(s.infoFileChecksum().has_value());
    s.writeRaw({"info.json"}, "{\"a\": 1}");
    const auto sum = s.infoFileChecksum();
    ASSERT_TRUE(sum.has_value());
    // A 32-byte digest has 256 bits; at 6 bits per character that takes 43 characters once the
    // padding is dropped.
    EXPECT_EQ(sum->size(), 43);
    EXPECT_FALSE(sum->contains('=') || sum->contains('+') || sum->contains('/'));
}

TEST(StorageIo, ReadmeHasFourteenLinesAndNoTrailingNewline)
{
    const QString root = testsupport::freshDir("readme");
    QzStorageSystem s(root);
    s.writeReadme();
    // The second call must replace the file, not append to it or fail because it exists.
    s.writeReadme();
    EXPECT_EQ(QzStorage::readmeFileName().toUtf8().size(), 17);
    const QByteArray text = fileBytes(root + "/" + QzStorage::readmeFileName());
    EXPECT_EQ(text, QzStorage::readmeText());
    EXPECT_EQ(text.split('\n').size(), 14);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.startsWith(QByteArray(52, '*') + "\n*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***\n"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file stays behind";
}

// Each row changes the help site setting and renders the text again. The line count must stay at
// 14, so a line without an address is left empty or reworded but not dropped.
TEST(StorageIo, ReadmeLinksFollowTheHelpSiteAndKeepTheirLinesWithoutOne)
{
    struct Row
    {
        const char *name;
        QVariant site;
        QString expectedSite; // empty: the address lines name the help's sections
    };
    const Row rows[] = {
        {"not set", QVariant(), ""},
        {"own site", QString("https://help.example.org/"), "https://help.example.org"},
        {"unusable setting", QString("not a site"), ""},
    };
    // These defaults are shared by the whole process, so a value left by one row would still apply
    // in the next unless it is removed.
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    for (const Row &row : rows) {
        if (row.site.isValid())
            defaults.setValue(tavrel::foundation::kHelpSiteURLKey, row.site);
        else
            defaults.removeObject(tavrel::foundation::kHelpSiteURLKey);
        const QList<QByteArray> lines = QzStorage::readmeText().split('\n');
        ASSERT_EQ(lines.size(), 14) << row.name;
        // The slash at the end of the configured site is dropped before "/help#..." is added, so
        // the address gets no double slash. A setting that is not a usable address gives the same
        // text as no setting.
        const bool named = !row.expectedSite.isEmpty();
        EXPECT_EQ(lines[5], named ? (row.expectedSite + " ").toUtf8() : QByteArray()) << row.name;
        EXPECT_EQ(lines[10], named ? (row.expectedSite + "/help#library-format").toUtf8()
                                   : QString("Tavrel Help, section \u201Clibrary-format\u201D").toUtf8())
            << row.name;
        EXPECT_EQ(lines[13], named ? (row.expectedSite + "/help#gobd").toUtf8() : QString("Tavrel Help, section \u201Cgobd\u201D").toUtf8())
            << row.name;
    }
    // The last row leaves its unusable value behind; later tests in this process should find no
    // setting.
    defaults.removeObject(tavrel::foundation::kHelpSiteURLKey);
}
