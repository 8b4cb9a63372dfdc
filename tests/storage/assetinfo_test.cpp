/*
 * Pins down how an asset's description travels as a URL and as JSON, and how its bytes are checked
 * against a checksum. The URL tests build text from an AssetInfo, parse it back, and compare both
 * the result and the logged warning for malformed input. The checksum tests describe bytes in
 * memory and in files and expect the same digest either way. A LogCapture is opened for each
 * malformed URL, so a warning can be tied to the row that caused it.
 */
#include "storage/assetinfo.h"
#include "storage/qzstorageerror.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>

using testsupport::LogCapture;

using namespace tavrel::storage;

namespace {

// The checksum is the one DescribesAndVerifiesBytes expects for "abc", while the size is unrelated
// to it; building and parsing a URL involves no content to compare them with.
AssetInfo sample(const QString &name, const QString &type = "application/pdf")
{
    return AssetInfo{"C", 7, 48213, type, "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0", name};
}

} // namespace

TEST(AssetUrl, BuildsTheDocumentedText)
{
    EXPECT_EQ(sample("Scan 1.pdf").assetUrl(),
              "asset:///C/7/Scan%201.pdf?t=application%2Fpdf&s=48213&d=ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    // Escaping works on UTF-8 bytes, so "ä" becomes the two escapes %C3%A4. The slash is escaped
    // as well, while "~" stays.
    EXPECT_EQ(qzAssetUrlEncode("a/b %ä~"), "a%2Fb%20%25%C3%A4~");
    // The third argument is the type. Given but empty, it stays empty and yields "t="; only an
    // absent one becomes application/octet-stream, as the checksum test below shows.
    AssetContent c(QByteArray("abc"), std::nullopt, QString());
    EXPECT_EQ(makeAssetUrl("C", 7, c), "asset:///C/7/?t=&s=3&d=ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(AssetUrl, RoundTripsNamesAndTypes)
{
    for (const QString &name : {QString("Scan 1.pdf"), QString("what?#&%+.pdf"), QString("Rechnung Müller.pdf"),
                                QString("a/b.pdf"), QString(""), QString("x~y_z-1.tar.gz")}) {
        // The type holds "/", ";", "=" and a space, so it comes back whole only if the query value
        // is escaped as carefully as the name.
        const AssetInfo info = sample(name, "application/pdf; charset=x");
        const auto parsed = assetInfoFromAssetUrl(info.assetUrl());
        ASSERT_TRUE(parsed.has_value()) << name.toStdString();
        EXPECT_EQ(*parsed, info) << name.toStdString();
    }
    // Empty path parts are dropped in parsing, so doubled and trailing slashes in a name do not
    // survive the round trip.
    EXPECT_EQ(assetInfoFromAssetUrl(sample("a//b/").assetUrl())->name, "a/b");
}

TEST(AssetUrl, ParsesAndRejectsAsDocumented)
{
    struct Row
    {
        QString url;
        bool parses;
        // Left empty on a row that does not parse, it means the URL is refused without any log
        // message.
        QString warning; // expected log text when it does not parse
    };
    // The rows also fix the order of the checks: "C/x7/n" lacks size and checksum too, yet only
    // the index is reported. The scheme is compared with case, an index too large for 64 bits
    // counts as wrong, and a later bare "d" overrides "d=K" and leaves the checksum missing,
    // whereas "d=" is an accepted empty checksum.
    const Row rows[] = {
        {"asset:///C/7?s=3&d=K", true, {}},
        {"asset:///C?s=1&d=K", false, "only 1 parts found"},
        {"asset:///", false, "only 0 parts found"},
        {"file:///C/7/n", false, "Expected protocol 'asset', found 'file'"},
        {"C/7/n", false, "Expected protocol 'asset', found ''"},
        {"ASSET:///C/7/n?s=1&d=K", false, "Expected protocol 'asset', found 'ASSET'"},
        {"asset:///C/x7/n?s=1&d=K", false, "index is missing or wrong type"},
        {"asset:///C/x7/n", false, "index is missing or wrong type"},
        {"asset:///C/99999999999999999999/n?s=1&d=K", false, "index is missing or wrong type"},
        {"asset:///C/7/n?d=K", false, "Size is missing!"},
        {"asset:///C/7/n?s=&d=K", false, "Size is missing!"},
        {"asset:///C/7/n?s=12kb&d=K", false, "Size is missing!"},
        {"asset:///C/7/n?s=1", false, "Checksum is missing!"},
        {"asset:///C/7/n?s=1&d=K&d", false, "Checksum is missing!"},
        {"asset:///C/7/n?s=1&d=", true, {}},
        {"asset://host/C/7/n?s=1&d=K", true, {}},
        {"asset:///C/+7/n?s=1&d=K", true, {}},
        {"asset:///C/7/n with space?s=1&d=K", false, {}},
    };
    for (const Row &r : rows) {
        LogCapture log;
        const auto info = assetInfoFromAssetUrl(r.url);
        EXPECT_EQ(info.has_value(), r.parses) << r.url.toStdString();
        if (!r.warning.isEmpty()) {
            // Compares the whole list, so a second warning for the same URL would fail too.
            EXPECT_EQ(log.messages(), QStringList{r.warning}) << r.url.toStdString();
        } else if (!r.parses) {
            EXPECT_TRUE(log.messages().isEmpty()) << r.url.toStdString();
        }
    }
    const auto bare = assetInfoFromAssetUrl(QString("asset:///C/7?s=3&d=K"));
    EXPECT_EQ(bare->name, "");
    EXPECT_EQ(bare->type, "application/octet-stream");
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset://host/C/7/n?s=1&d=K"))->clientId, "C");
    // Everything after the index belongs to the name, so unescaped slashes are kept in it.
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset:///C/7/a/b.pdf?s=1&d=K"))->name, "a/b.pdf");
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset:///C/-1/n?s=1&d=K"))->index, -1);
    // Of a repeated key the last value counts: s=1 followed by s=2 gives 2.
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset:///C/7/n?s=1&s=2&d=K"))->size, 2);
    // A present but empty type stays empty; only a missing "t" falls back to
    // application/octet-stream, as for bare above.
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset:///C/7/n?s=1&t=&d=K"))->type, "");
    EXPECT_EQ(assetInfoFromAssetUrl(QString("asset:///C/7/%FF%FE?s=1&d=K"))->name, "") << "invalid UTF-8 name";
    EXPECT_FALSE(assetInfoFromAssetUrl(std::nullopt).has_value());
}

TEST(AssetChecksum, DescribesAndVerifiesBytes)
{
    const AssetContent c(QByteArray("abc"), std::nullopt, std::nullopt);
    EXPECT_EQ(c.size, 3);
    EXPECT_EQ(c.type, "application/octet-stream");
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.checksum, "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    struct Row { QByteArray data; QString checksum; bool ok; };
    // The digest has 43 characters without padding, and the same text with "=" added is accepted
    // too. Cut to 40 characters it must fail instead of matching as a prefix. Empty data is valid
    // content with a checksum of its own.
    const Row rows[] = {
        {"abc", c.checksum, true},
        {"abd", c.checksum, false},
        {"abc", c.checksum + "=", true},
        {"abc", QString(), false},
        {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU", true},
        {"abc", "not base64!", false},
        {"abc", c.checksum.left(40), false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(verifyAssetChecksum(r.data, r.checksum), r.ok) << r.checksum.toStdString();
}

TEST(AssetChecksum, FileChecksumMatchesWholeContentAcrossChunkBoundaries)
{
    const QString dir = testsupport::freshDir("chunks");
    // The sizes are nothing, exactly 1 MiB, one byte more, and three times that plus 5, so that a
    // read in blocks ends on a boundary, just past it, and after several blocks.
    for (qint64 size : {qint64(0), qint64(1048576), qint64(1048577), qint64(3 * 1048576 + 5)}) {
        QByteArray data(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide 1 MiB: byte 0 is 0 but byte
        // 1048576 is 192. Blocks that were swapped or read twice would therefore change the
        // checksum.
        for (qint64 i = 0; i < size; ++i)
            data[i] = char((i * 131) % 251);
        const QString path = dir + QStringLiteral("/f%1.bin").arg(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closing flushes the buffered bytes, so the checksum below reads the complete file.
        f.close();
        EXPECT_EQ(fileChecksum(path), AssetContent(data, {}, {}).checksum) << size;
        const AssetContent described = AssetContent::fromFile(path);
        EXPECT_EQ(described.size, size);
        EXPECT_EQ(described.name, QStringLiteral("f%1.bin").arg(size));
    }
    EXPECT_THROW(AssetContent::fromFile(dir + "/missing.pdf"), QzStorageException);
}

TEST(AssetRecords, KeyedFormsNeedEveryKey)
{
    const AssetInfo info = sample("n.pdf");
    EXPECT_EQ(AssetInfo::fromJson(info.toJson()), info);
    QJsonObject missing = info.toJson();
    missing.remove("name");
    EXPECT_FALSE(AssetInfo::fromJson(missing).has_value());
    QJsonObject wrong = info.toJson();
    // The index is a number in the JSON form; the text "7" is refused, not converted.
    wrong["index"] = "7";
    EXPECT_FALSE(AssetInfo::fromJson(wrong).has_value());
    const AssetContent c(QByteArray("x"), QString("a"), QString("b"));
    EXPECT_EQ(AssetContent::fromJson(c.toJson()), c);
}
