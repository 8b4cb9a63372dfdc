/*
 * Checks the library's info file from both sides: the JSON that is written and decoded, and the
 * effect that reading it has on a QzStorageSystem, such as its file extension, its sealed state
 * and its key. For a sealed library the order is to read the info file first and then unlock with
 * the encryption block it returned. Most tests write an info file into a fresh folder, through the
 * storage or directly as raw JSON, and open it again with a new storage object, so that the state
 * must come from outside the first one.
 */
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::LogCapture;

using namespace tavrel::storage;

using testsupport::fileBytes;

namespace {

// Writes past the storage class, so the info file can hold content that the program would not
// write itself. A failed ASSERT leaves just this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an id that differs within a run by the counter and between runs by the time: the first
// call at 1700000000000 ms gives "ws11700000000000". What is remembered about one workspace can
// then not affect another test.
QString freshWorkspace()
{
    static int n = 0;
    return QStringLiteral("ws%1").arg(++n) + QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

TEST(InfoFile, WrittenFormIsSortedPrettyJsonAndBothCopiesMatch)
{
    const QString root = testsupport::freshDir("info");
    QzStorageSystem s(root);
    SyncInfoFile info;
    info.createClientId = "0123456789abcdefghjkmnpqrt";
    info.createDate = 1700000000;
    info.createDeviceId = "dev";
    info.workspaceId = "https://x/y";
    const QString checksum = writeInfoFile(info, s);
    const QByteArray bytes = fileBytes(root + "/info.json");
    EXPECT_EQ(bytes, fileBytes(root + "/.info.json"));
    // The returned checksum, the one the storage remembers and that of the bytes on disk must
    // agree, since the killwriter program starts its transaction chain from the remembered one.
    EXPECT_EQ(checksum, *s.infoFileChecksum());
    EXPECT_EQ(checksum, qzChecksumText(bytes));
    EXPECT_TRUE(bytes.contains("https://x/y")) << "slashes stay unescaped";
    const QList<QByteArray> keys = {"apiVersion", "createClientId", "createDate", "createDeviceId", "workspaceId", "workspaceType"};
    // Starting at -1 lets the first key stand anywhere, while a missing key fails too, because
    // indexOf then gives -1, which is not greater than last.
    qsizetype last = -1;
    for (const QByteArray &k : keys) {
        const qsizetype at = bytes.indexOf("\"" + k + "\"");
        EXPECT_GT(at, last) << k.constData();
        last = at;
    }
    // The test did not set apiVersion, so 5 is the default of a new SyncInfoFile.
    EXPECT_TRUE(bytes.contains("\n    \"apiVersion\": 5,\n"));
    EXPECT_EQ(readInfoFile(s), info);
}

TEST(InfoFile, DecodingNeedsTheRequiredKeysOnly)
{
    struct Row { const char *name; QByteArray json; bool decodes; };
    // The client and device ids may be absent, and the text of workspaceType is not checked ("t"
    // decodes). A wrong JSON type is an error even for the optional encryption key, and 1.5 is
    // refused rather than cut to 1.
    const Row rows[] = {
        {"minimal", R"({"apiVersion":5,"createDate":1,"workspaceId":"w","workspaceType":"tavrel2"})", true},
        {"unknown keys ignored", R"({"apiVersion":5,"createDate":1,"workspaceId":"w","workspaceType":"t","x":[1]})", true},
        {"no workspaceType", R"({"apiVersion":5,"createDate":1,"workspaceId":"w"})", false},
        {"no createDate", R"({"apiVersion":5,"workspaceId":"w","workspaceType":"tavrel2"})", false},
        {"text apiVersion", R"({"apiVersion":"5","createDate":1,"workspaceId":"w","workspaceType":"t"})", false},
        {"fraction createDate", R"({"apiVersion":5,"createDate":1.5,"workspaceId":"w","workspaceType":"t"})", false},
        {"encryption not an object", R"({"apiVersion":5,"createDate":1,"workspaceId":"w","workspaceType":"t","encryption":3})", false},
        {"not JSON", "apiVersion=5", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(SyncInfoFile::decode(r.json).has_value(), r.decodes) << r.name;
}

TEST(InfoFile, ReadingByPathAppendsInfoJsonUnlessNamedSo)
{
    const QString root = testsupport::freshDir("infopath");
    writeFile(root + "/info.json", R"({"apiVersion":5,"createDate":1,"workspaceId":"w","workspaceType":"tavrel2"})");
    LogCapture log;
    EXPECT_TRUE(readInfoFile(root).has_value());
    EXPECT_TRUE(readInfoFile(root + "/info.json").has_value());
    EXPECT_FALSE(readInfoFile(root + "/Info.json").has_value());
    EXPECT_TRUE(log.contains("Error reading file: " + root + "/Info.json "));
    EXPECT_FALSE(readInfoFile(std::nullopt).has_value());
}

TEST(InfoFile, OldLibrariesSwitchToExtensionlessNumberedFiles)
{
    // Version 2 has numbered files without an extension, while version 3 already uses ".dat".
    for (const auto &[api, extension] : {std::pair{2, QString()}, std::pair{3, QString(".dat")}}) {
        const QString root = testsupport::freshDir("oldapi");
        writeFile(root + "/info.json", QStringLiteral(R"({"apiVersion":%1,"createDate":1,"workspaceId":"%2","workspaceType":"tavrel2"})")
                                           .arg(api).arg(freshWorkspace()).toUtf8());
        QzStorageSystem s(root);
        // The returned info is not needed: reading also sets the file extension on the storage.
        readInfoFile(s);
        EXPECT_EQ(s.fileExtension(), extension) << api;
    }
}

TEST(InfoFile, EncryptionBlockHasTheDocumentedShapeAndUnlocks)
{
    const QString root = testsupport::freshDir("enc");
    QzStorageSystem s(root);
    const QString ws = freshWorkspace();
    createInfoFile(ws, "0123456789abcdefghjkmnpqrt", QString("pässwörd"), s, QString("dev"));
    ASSERT_TRUE(s.encryptionKey());
    const QByteArray bytes = fileBytes(root + "/info.json");
    EXPECT_TRUE(QJsonDocument::fromJson(bytes).isObject()) << "the info file is plain JSON even with a key";
    const SyncInfoFile info = *SyncInfoFile::decode(bytes);
    ASSERT_TRUE(info.encryption);
    const SyncEncryptionInfo &e = *info.encryption;
    EXPECT_EQ(e.algorithm, "aes-256-gcm");
    EXPECT_EQ(e.kdf, "pbkdf2");
    EXPECT_EQ(e.kdfHash, "sha256");
    EXPECT_EQ(e.kdfIterations, 100000);
    // Both texts are base64 without padding: 22 characters hold 16 bytes (16 * 8 / 6, rounded up)
    // and 50 hold 37. With padding they would be 24 and 52 long.
    EXPECT_EQ(e.salt->size(), 22);
    EXPECT_EQ(e.verify->size(), 50);
    EXPECT_FALSE(e.salt->contains('=') || e.verify->contains('='));
    EXPECT_EQ(info.createDeviceId, "dev");

    // A new storage object has no key in memory. Reading the info file marks it as sealed, but the
    // key appears just after a successful unlock.
    QzStorageSystem reopened(root);
    const SyncInfoFile read = readInfoFile(reopened);
    EXPECT_TRUE(reopened.isSealed());
    EXPECT_FALSE(reopened.encryptionKey());
    LogCapture log;
    EXPECT_FALSE(reopened.tryUnlock("wrong", *read.encryption));
    EXPECT_FALSE(reopened.encryptionKey());
    EXPECT_TRUE(log.contains("Unlock error: "));
    EXPECT_TRUE(reopened.tryUnlock("pässwörd", *read.encryption));
    EXPECT_TRUE(log.contains("Unlock successful"));
    // The same password, salt and iteration count must give the same key again, or files written
    // earlier could not be read.
    EXPECT_EQ(*reopened.encryptionKey(), *s.encryptionKey());
}

TEST(InfoFile, EmptyPasswordStillSealsAndBlocksDiffer)
{
    QzStorageSystem a(testsupport::freshDir("e1")), b(testsupport::freshDir("e2"));
    const SyncEncryptionInfo first = createEncryptionInfo(QString(), a);
    const SyncEncryptionInfo second = createEncryptionInfo(QString(), b);
    // Each block gets its own salt, so libraries with the same password, here an empty one, do not
    // share a key.
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.verify, second.verify);
    EXPECT_TRUE(a.tryUnlock(QString(), first));
}

TEST(InfoFile, RestoreKeyCases)
{
    QzStorageSystem s(testsupport::freshDir("restore"));
    const SyncEncryptionInfo block = createEncryptionInfo("pw", s);
    LogCapture log;
    SyncEncryptionInfo noSalt = block;
    // An incomplete block gives no value and a log line, while a wrong password or a bad iteration
    // count throws. Callers of qzRestoreKey must handle both ways of failing.
    noSalt.salt.reset();
    EXPECT_FALSE(s.qzRestoreKey("pw", noSalt).has_value());
    EXPECT_TRUE(log.contains("Encryption info creation salt failed"));
    SyncEncryptionInfo noVerify = block;
    noVerify.verify.reset();
    EXPECT_FALSE(s.qzRestoreKey("pw", noVerify).has_value());
    EXPECT_TRUE(log.contains("Encryption info creation verify missing"));
    EXPECT_THROW(s.qzRestoreKey("other", block), QzCryptoError);
    // The base64url spelling of salt and verify is accepted too.
    SyncEncryptionInfo urlForm = block;
    // '+' and '/' are the two characters in which the base64 alphabets differ.
    urlForm.salt = QString(*urlForm.salt).replace('+', '-').replace('/', '_');
    urlForm.verify = QString(*urlForm.verify).replace('+', '-').replace('/', '_');
    EXPECT_TRUE(s.qzRestoreKey("pw", urlForm).has_value());
    // Absent iterations mean 100000; nonsense counts are an error, not a hang.
    SyncEncryptionInfo noIterations = block;
    noIterations.kdfIterations.reset();
    EXPECT_TRUE(s.qzRestoreKey("pw", noIterations).has_value());
    // The last count is 8589934592, which does not fit in 32 bits and would become 0 if it were
    // cut to that size.
    for (qint64 bad : {qint64(0), qint64(-5), qint64(1) << 33}) {
        SyncEncryptionInfo b = block;
        b.kdfIterations = bad;
        EXPECT_THROW(s.qzRestoreKey("pw", b), QzCryptoError) << bad;
    }
}

TEST(InfoFile, VanishedEncryptionBlockOfAKnownSealedLibraryIsAnError)
{
    const QString root = testsupport::freshDir("strip");
    const QString ws = freshWorkspace();
    {
        // The scope destroys the first storage object, so the later refusal cannot rest on its
        // memory.
        QzStorageSystem s(root);
        createInfoFile(ws, "0123456789abcdefghjkmnpqrt", QString("pw"), s);
    }
    // Someone with write access to the shared folder removes the block.
    QJsonObject o = QJsonDocument::fromJson(fileBytes(root + "/info.json")).object();
    o.remove("encryption");
    // Changes info.json alone; the second copy, .info.json, stays as createInfoFile left it.
    writeFile(root + "/info.json", QJsonDocument(o).toJson());
    QzStorageSystem s(root);
    try {
        readInfoFile(s);
        FAIL() << "an unsealed info file of a sealed library must not open";
    } catch (const QzStorageException &e) {
        EXPECT_EQ(e.error(), QzStorageError::encryptionRemoved);
    }
    // The refused read leaves the extension for numbered files at ".dat".
    EXPECT_EQ(s.fileExtension(), ".dat");
}
