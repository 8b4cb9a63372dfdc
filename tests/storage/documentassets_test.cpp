/*
 * Checks how a document record and a library's asset store work together: bytes go into the
 * library, the resulting asset URL goes onto the record, and later reads start from that URL.
 * CurrentLibrary joins a store in a fresh folder to a fake index counter and a FakeRecord, which
 * keeps its URLs in memory and notes change notifications. Tests that need a library build their
 * own, so stored files and counters do not carry over. Where a read must reach the stored file,
 * the asset cache is cleared first, because cached bytes would answer it.
 */
#include "storage/assetinfo.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstoragesystem.h"

#include "common/testsupport.h"
#include "fakes.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using testsupport::LogCapture;

using namespace tavrel::storage;

using testsupport::fileBytes;

namespace {

// The setters store whatever they are given, so a URL refused in a test was stopped by
// QzDocumentAssets and not by the record.
class FakeRecord : public QzAssetRecord
{
public:
    std::optional<QString> asset() const override { return assetUrl; }
    std::optional<QString> assetOriginal() const override { return originalUrl; }
    void storeAsset(const std::optional<QString> &url) override { assetUrl = url; }
    void storeAssetOriginal(const std::optional<QString> &url) override { originalUrl = url; }
    std::optional<QString> uid() const override { return QString("doc1"); }
    QString promisedFileNameTorso() const override { return torso; }
    void willChangeValue(const QString &key) override { will << key; }
    void didChangeValue(const QString &key) override { did << key; }

    std::optional<QString> assetUrl, originalUrl;
    // Has a folder part, so a file name built from it must drop "2024/" and keep "Invoice".
    QString torso = "2024/Invoice";
    QStringList will, did;
};

struct CurrentLibrary
{
    CurrentLibrary()
        : root(testsupport::freshDir("doclib")), storage(std::make_shared<QzStorageSystem>(root)),
          source(std::make_shared<FakeIndexSource>()), assets(std::make_shared<QzLibraryAssets>(root)),
          doc(std::make_shared<FakeRecord>())
    {
        // Storing needs both the storage and the index source; an asset store lacking them returns
        // no URL.
        assets->setStorage(storage);
        assets->setIndexSource(source);
    }
    // Must stay the first member: members are initialised in declaration order, and storage and
    // assets are built from root.
    QString root;
    std::shared_ptr<QzStorageSystem> storage;
    std::shared_ptr<FakeIndexSource> source;
    std::shared_ptr<QzLibraryAssets> assets;
    std::shared_ptr<FakeRecord> doc;
};

} // namespace

TEST(DocumentAssets, UrlSettersAcceptOnlyAssetUrls)
{
    FakeRecord doc;
    QzDocumentAssets::setQzAsset(doc, QString("asset:///x"));
    LogCapture log;
    QzDocumentAssets::setQzAsset(doc, QString("file:///etc/passwd"));
    EXPECT_EQ(doc.assetUrl, "asset:///x");
    EXPECT_TRUE(log.contains("Invalid qzAsset URL: file:///etc/passwd"));
    QzDocumentAssets::setQzAssetOriginal(doc, QString("http://x"));
    EXPECT_TRUE(log.contains("Invalid qzAssetOriginal URL: http://x"));
    // No URL is a valid value and clears the property, whereas a URL with another scheme is logged
    // and leaves the old value in place.
    QzDocumentAssets::setQzAsset(doc, std::nullopt);
    EXPECT_FALSE(doc.assetUrl);
}

TEST(DocumentAssets, SetAssetNamesThePdfAndKeepsTheUrlOfEqualBytes)
{
    CurrentLibrary lib;
    struct Row { std::optional<QString> name; QString stored; };
    // A missing name becomes "unnamed.pdf". "Scan" gains the extension of its type, while "A.Pdf"
    // already has it, since case does not matter, and is kept as spelled.
    const Row rows[] = {{std::nullopt, "unnamed.pdf"}, {QString("A.Pdf"), "A.Pdf"}, {QString("Scan"), "Scan.pdf"}};
    int i = 0;
    for (const Row &r : rows) {
        // The digit makes the bytes differ per row ("bytes 0" to "bytes 2"). Equal bytes would
        // keep the previous URL, and with it the previous name.
        QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, QByteArray("bytes ") + char('0' + i++), r.name, QString("application/pdf"));
        EXPECT_EQ(assetInfoFromAssetUrl(lib.doc->assetUrl)->name, r.stored);
    }
    const auto url = lib.doc->assetUrl;
    const qint64 next = lib.source->next;
    // These are the bytes of the last row, so the URL with "Scan.pdf" stays, the new name is
    // ignored and no index is taken.
    QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, "bytes 2", QString("other"), std::nullopt);
    EXPECT_EQ(lib.doc->assetUrl, url);
    EXPECT_EQ(lib.source->next, next);
}

TEST(DocumentAssets, ReadsAreVerifiedAndWarnTheUser)
{
    const testsupport::ProductSite site;
    CurrentLibrary lib;
    QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, "%PDF real", QString("a.pdf"), std::nullopt);
    EXPECT_EQ(QzDocumentAssets::qzAssetData(lib.assets.get(), lib.doc), QByteArray("%PDF real"));
    lib.assets->assetCache().clear();
    // The counter starts at 0, so this replaces the file of the asset just stored. The write goes
    // through the storage, so the file reads normally and just its checksum differs from the one
    // in the URL.
    lib.storage->write(lib.storage->numberedPath("assets", lib.source->clientId, 0), "%PDF forged");
    LogCapture log;
    EXPECT_FALSE(QzDocumentAssets::qzAssetData(lib.assets.get(), lib.doc));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 0x07);
    EXPECT_EQ(log.lines()[0].message, "Checksum mismatch for asset: " + *lib.doc->assetUrl);
    EXPECT_TRUE(log.lines()[0].userInfo.toString().endsWith("/help#errchecksum"));

    log.clear();
    // Well formed, but index 5 was not stored in this library, so the failure comes from reading
    // the file and not from parsing the URL.
    lib.doc->assetUrl = "asset:///" + lib.source->clientId + "/5/x?s=1&d=K";
    EXPECT_FALSE(QzDocumentAssets::qzAssetDataLazy(lib.assets.get(), lib.doc));
    EXPECT_TRUE(log.contains("Error reading data for asset: "));
    EXPECT_TRUE(log.lines().back().userInfo.toString().endsWith("/help#errnotfound"));
    // Has the right scheme but no client id or index, so it fails before a file can be looked for.
    lib.doc->assetUrl = "asset:///nothing";
    EXPECT_FALSE(QzDocumentAssets::qzAssetData(lib.assets.get(), lib.doc));
    EXPECT_TRUE(log.contains("Invalid asset info for asset: asset:///nothing"));
}

TEST(DocumentAssets, SuccessfulReadClearsAFailedLoadingState)
{
    CurrentLibrary lib;
    QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, "%PDF", std::nullopt, std::nullopt);
    lib.assets->assetCache().clear();
    QzAssetLoading::setStateOf(*lib.doc, QzAssetLoadingState::failed);
    // Drops the keys noted while storing and setting the state, so the last check sees just what
    // the read announced.
    lib.doc->will.clear();
    EXPECT_TRUE(QzDocumentAssets::qzAssetDataLazy(lib.assets.get(), lib.doc));
    EXPECT_EQ(QzAssetLoading::stateOf(*lib.doc), QzAssetLoadingState::idle);
    EXPECT_EQ(lib.doc->will, QStringList{"qzAssetLoadingState"});
}

TEST(DocumentAssets, CopiesReportWhetherAFileWasWritten)
{
    CurrentLibrary lib;
    const QString out = testsupport::freshDir("copies");
    // The record has no asset URL yet, which gives false.
    EXPECT_FALSE(QzDocumentAssets::qzAssetCopyTo(lib.assets.get(), lib.doc, out + "/none.pdf"));
    QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, "%PDF copy", std::nullopt, std::nullopt);
    EXPECT_TRUE(QzDocumentAssets::qzAssetCopyTo(lib.assets.get(), lib.doc, out + "/a.pdf"));
    EXPECT_EQ(fileBytes(out + "/a.pdf"), QByteArray("%PDF copy"));
    LogCapture log;
    EXPECT_FALSE(QzDocumentAssets::qzAssetCopyTo(lib.assets.get(), lib.doc, out)) << "a folder is in the way";
    EXPECT_TRUE(log.contains("copyFile Error copying file (copyFile): "));
}

TEST(DocumentAssets, TemporaryCopiesUseTheDocumentNameAndExistOrAreNotHandedOut)
{
    CurrentLibrary lib;
    QzDocumentAssets::qzSetAsset(lib.assets.get(), *lib.doc, "%PDF temp", std::nullopt, std::nullopt);
    // The promised URL is just a name: no file exists there until qzAssetTemporaryFileUrl writes
    // one at the same path.
    const auto promised = QzDocumentAssets::qzAssetPromisedFileUrl(*lib.assets, *lib.doc);
    ASSERT_TRUE(promised);
    EXPECT_EQ(QFileInfo(*promised).fileName(), "Invoice.pdf");
    EXPECT_FALSE(QFileInfo::exists(*promised));
    const auto copy = QzDocumentAssets::qzAssetTemporaryFileUrl(*lib.assets, lib.doc);
    EXPECT_EQ(copy, promised);
    EXPECT_EQ(fileBytes(*copy), QByteArray("%PDF temp"));

    // An original whose bytes cannot be read gives no URL rather than a name without file.
    lib.doc->originalUrl = "asset:///" + lib.source->clientId + "/77/x.bin?t=image%2Fpng&s=1&d=K";
    LogCapture log;
    EXPECT_FALSE(QzDocumentAssets::qzAssetOriginalTemporaryFileUrl(*lib.assets, lib.doc));
    // The extension follows the type in the URL, image/png, and not the stored name x.bin. The
    // promise is still given although index 77 has no file.
    EXPECT_EQ(QFileInfo(*QzDocumentAssets::qzAssetOriginalPromisedFileUrl(*lib.assets, *lib.doc)).fileName(), "Invoice.png");
    lib.doc->originalUrl.reset();
    EXPECT_EQ(QzDocumentAssets::qzAssetOriginalFileExtension(*lib.doc), "bin");
    // An unknown type and a name without an extension give nothing, unlike a record with no
    // original at all, which gives "bin".
    lib.doc->originalUrl = "asset:///c/1/x?t=x-unknown%2Fthing&s=1&d=K";
    EXPECT_FALSE(QzDocumentAssets::qzAssetOriginalFileExtension(*lib.doc));
}

TEST(DocumentAssets, FileUrlOfTheStoredAsset)
{
    EXPECT_FALSE(assetFileUrl(nullptr, QString("asset:///x/1/n?s=1&d=K"))) << "no current library";
    CurrentLibrary lib;
    // Nothing has been stored here, so the path is worked out from the URL without needing the
    // file. Index 1234 splits into 1 and 234, and the leading folder 2 is the number of parts.
    EXPECT_EQ(assetFileUrl(lib.assets.get(), "asset:///" + lib.source->clientId + "/1234/n?s=1&d=K"),
              lib.root + "/assets/" + lib.source->clientId + "/2/1/234.dat");
    // A negative index, a client id of ".." and an empty URL give no path; ".." would otherwise
    // lead out of the assets folder.
    EXPECT_FALSE(assetFileUrl(lib.assets.get(), "asset:///" + lib.source->clientId + "/-1/n?s=1&d=K"));
    EXPECT_FALSE(assetFileUrl(lib.assets.get(), QString("asset:///../1/n?s=1&d=K")));
    EXPECT_FALSE(assetFileUrl(lib.assets.get(), QString()));
}
