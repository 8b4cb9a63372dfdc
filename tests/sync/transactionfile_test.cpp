/*
 * Checks the format of transaction files from both sides: a header line of JSON, a line feed, then
 * one change per line. The header's s and c give the length and checksum of everything after its
 * line feed, so the tests that put files together by hand compute both from the same bytes. The
 * flag given to parseTransactionFile decides whether a mismatch is an error or is let pass. The
 * tests of the line writer fix the exact bytes of keys and values, on which length and checksum
 * depend.
 */
#include "storage/qzcrypto.h"
#include "sync/changeline.h"
#include "sync/synctransaction.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// Cuts at the first line feed, so it suits built files, whose header is the first line, but not
// input that begins with line feeds.
QByteArray body(const QByteArray &file)
{
    return file.mid(file.indexOf('\n') + 1);
}

QByteArray header(const QByteArray &file)
{
    return file.left(file.indexOf('\n'));
}

} // namespace

TEST(TransactionFile, HeaderKeysInOrderAndAbsentOptionalKeysLeftOut)
{
    struct Row
    {
        const char *name;
        std::optional<QString> p;
        std::optional<QString> did;
        // The header from the comma after the checksum on. The checksum itself is computed in the
        // loop.
        QByteArray expectedTail;
        std::optional<DamagedFile> restates = std::nullopt;
    };
    const Row rows[] = {
        {"no optional keys", std::nullopt, std::nullopt, ",\"s\":0,\"t\":7,\"v\":1}"},
        {"previous hash only", QStringLiteral("P"), std::nullopt, ",\"p\":\"P\",\"s\":0,\"t\":7,\"v\":1}"},
        {"both", QStringLiteral("P"), QStringLiteral("D"), ",\"did\":\"D\",\"p\":\"P\",\"s\":0,\"t\":7,\"v\":1}"},
        // Sorted in among the others, as every header key is.
        {"restating a damaged file", QStringLiteral("P"), std::nullopt,
         ",\"p\":\"P\",\"r\":12,\"rp\":\"H\",\"s\":0,\"t\":7,\"v\":1}", DamagedFile{12, QStringLiteral("H")}},
    };
    for (const Row &row : rows) {
        // Without any change lines the body is empty, so s is 0 and c is the checksum of no bytes
        // in every row.
        const QByteArray file = buildTransactionData({}, 7, row.p, row.did, row.restates);
        const QByteArray expected = "{\"c\":\"" + tavrel::storage::qzChecksumText({}).toUtf8() + "\"" + row.expectedTail;
        EXPECT_EQ(header(file), expected) << row.name;
        EXPECT_FALSE(header(file).contains("null")) << row.name;
        const auto parsed = tavrel::storage::parseTransactionFile(file, true);
        EXPECT_EQ(parsed.header.p, row.p) << row.name;
        EXPECT_EQ(parsed.header.did, row.did) << row.name;
        // Compares optionals, so a row that restates nothing also requires that the parsed r and
        // rp are unset.
        EXPECT_EQ(parsed.header.r, row.restates ? std::optional<qint64>(row.restates->index) : std::nullopt) << row.name;
        EXPECT_EQ(parsed.header.rp, row.restates ? std::optional(row.restates->originalHash) : std::nullopt) << row.name;
        EXPECT_TRUE(parsed.lines.empty());
    }
}

// A file stands in for a damaged one only when it names both the index and
// the hash; half of it, or either of the wrong kind, is no claim at all, and
// never makes the file unreadable.
TEST(TransactionFile, RestatementKeysCountOnlyTogether)
{
    // In the rows that fail, the key that is well formed must be dropped along with the other:
    // with "r":3 alone, r itself comes back unset.
    const struct
    {
        const char *name;
        QByteArray keys;
        bool restates;
    } rows[] = {
        {"index and hash", ",\"r\":3,\"rp\":\"H\"", true},
        {"index only", ",\"r\":3", false},
        {"hash only", ",\"rp\":\"H\"", false},
        {"index as text", ",\"r\":\"3\",\"rp\":\"H\"", false},
        {"hash as number", ",\"r\":3,\"rp\":5", false},
        {"negative index", ",\"r\":-1,\"rp\":\"H\"", false},
    };
    for (const auto &row : rows) {
        // The length and checksum are right for the empty body, so strict reading accepts each
        // file and only r and rp are put to the test.
        const QByteArray file = "{\"c\":\"" + tavrel::storage::qzChecksumText({}).toUtf8() + "\"" + row.keys
                                + ",\"s\":0,\"t\":7,\"v\":1}\n";
        const auto parsed = tavrel::storage::parseTransactionFile(file, true);
        EXPECT_EQ(parsed.header.r.has_value(), row.restates) << row.name;
        EXPECT_EQ(parsed.header.rp.has_value(), row.restates) << row.name;
    }
}

TEST(TransactionFile, BodyIsLinesJoinedByLineFeedWithMatchingLengthAndChecksum)
{
    const QByteArray file = buildTransactionData({QJsonObject{{"_id", "a"}}, QJsonObject{{"_id", "b"}}}, 1, {}, {});
    // The line feed stands between the lines and not after the last one. Each line has 11 bytes,
    // which makes s 11 + 1 + 11 = 23.
    EXPECT_EQ(body(file), QByteArray("{\"_id\":\"a\"}\n{\"_id\":\"b\"}"));
    const auto parsed = tavrel::storage::parseTransactionFile(file, true);
    EXPECT_EQ(parsed.header.s, body(file).size());
    EXPECT_EQ(parsed.header.c, tavrel::storage::qzChecksumText(body(file)));
    EXPECT_EQ(parsed.header.c.size(), 43);
    ASSERT_EQ(parsed.lines.size(), 2u);
}

TEST(TransactionFile, DistributedPaths)
{
    struct Row
    {
        qint64 index;
        QStringList expected;
    };
    // The index is split into groups of three decimal digits, and the number of groups comes
    // first. 1234 has the groups 1 and 234, hence 2, 1, 234.dat. Groups lose their leading zeros:
    // 1000 ends in 0.dat, not 000.dat.
    const Row rows[] = {
        {0, {"transactions", "c", "1", "0.dat"}},
        {5, {"transactions", "c", "1", "5.dat"}},
        {999, {"transactions", "c", "1", "999.dat"}},
        {1000, {"transactions", "c", "2", "1", "0.dat"}},
        {1234, {"transactions", "c", "2", "1", "234.dat"}},
        {1000000, {"transactions", "c", "3", "1", "0", "0.dat"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(transactionPath(QStringLiteral("c"), row.index, QStringLiteral(".dat")), row.expected) << row.index;
    // A negative index has no path; the empty list says so without an exception.
    EXPECT_TRUE(transactionPath(QStringLiteral("c"), -1, QStringLiteral(".dat")).isEmpty());
}

TEST(TransactionFile, ReaderRejectsMalformedFiles)
{
    const QByteArray good = buildTransactionData({QJsonObject{{"_id", "a"}}}, 1, {}, {});
    QByteArray wrongLength = good;
    // The body is the single line {"_id":"a"} of 11 bytes. The replacement depends on that number:
    // with another line it would find nothing and leave the file valid.
    wrongLength.replace("\"s\":11", "\"s\":12");
    QByteArray wrongBoth = wrongLength;
    // One more character in front of the checksum keeps the header readable but makes the checksum
    // wrong.
    wrongBoth.replace("\"c\":\"", "\"c\":\"x");
    QByteArray wrongChecksum = good;
    wrongChecksum.replace("\"c\":\"", "\"c\":\"x");
    struct Row
    {
        const char *name;
        QByteArray data;
        SyncTransactionError expected;
    };
    // The rows follow the order of the checks: no data, header, length, checksum. A header without
    // its line feed is refused even though its JSON is complete. The file that is cut short still
    // promises 11 bytes but has 8, so it fails by its length before any line is read.
    const Row rows[] = {
        {"empty", {}, SyncTransactionError::missingData},
        {"only line feeds", "\n\n", SyncTransactionError::invalidHeader},
        {"no line feed at all", header(good), SyncTransactionError::invalidHeader},
        {"header not JSON", "{c:\n{}", SyncTransactionError::invalidHeader},
        {"header without s", "{\"c\":\"x\",\"t\":1,\"v\":1}\n", SyncTransactionError::invalidHeader},
        {"s is text", "{\"c\":\"x\",\"s\":\"0\",\"t\":1,\"v\":1}\n", SyncTransactionError::invalidHeader},
        {"cut short after a line", good.left(good.size() - 3), SyncTransactionError::dataCorruption},
        {"wrong length wins over wrong checksum", wrongBoth, SyncTransactionError::dataCorruption},
        {"wrong checksum", wrongChecksum, SyncTransactionError::invalidChecksum},
    };
    for (const Row &row : rows) {
        try {
            tavrel::storage::parseTransactionFile(row.data, true);
            // Reached only when the reader did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const tavrel::storage::QzTransactionException &e) {
            EXPECT_EQ(e.error(), row.expected) << row.name;
        }
    }
}

TEST(TransactionFile, LeadingLineFeedsBlankLinesExtraKeysAndOtherVersionsAreAccepted)
{
    // The blank line and the last line feed count in length and checksum, 11 + 1 + 1 + 11 + 1 = 25
    // bytes, although they add no entry to the parsed lines.
    const QByteArray lines = "{\"_id\":\"a\"}\n\n{\"_id\":\"b\"}\n";
    const QByteArray file = "\n\n{\"c\":\"" + tavrel::storage::qzChecksumText(lines).toUtf8() + "\",\"s\":"
                            + QByteArray::number(lines.size()) + ",\"t\":3,\"v\":9,\"x\":true}\n" + lines;
    const auto parsed = tavrel::storage::parseTransactionFile(file, true);
    EXPECT_EQ(parsed.header.v, 9);
    EXPECT_EQ(parsed.lines.size(), 2u);
}

TEST(TransactionFile, UnreadableLineIsSkippedNotTheFile)
{
    const QByteArray lines = "{\"_id\":\"a\"}\nnot json\n{\"_id\":\"b\"}";
    const QByteArray file = "{\"c\":\"" + tavrel::storage::qzChecksumText(lines).toUtf8() + "\",\"s\":" + QByteArray::number(lines.size())
                            + ",\"t\":3,\"v\":1}\n" + lines;
    const auto parsed = tavrel::storage::parseTransactionFile(file, true);
    ASSERT_EQ(parsed.lines.size(), 2u);
    // Line numbers start at 1 with the first line after the header, so the second of the three
    // lines is reported as 2.
    EXPECT_EQ(parsed.unreadableLines, QList<int>{2});

    // Lenient reading also passes a wrong length and checksum.
    QByteArray broken = file;
    // Puts a 9 in front of the length, so 32 becomes 932, and an x in front of the checksum. The
    // result is the same two lines as before.
    broken.replace("\"s\":", "\"s\":9");
    broken.replace("\"c\":\"", "\"c\":\"x");
    EXPECT_EQ(tavrel::storage::parseTransactionFile(broken, false).lines.size(), 2u);
}

TEST(ChangeLineWriter, MembersSortedByCodePointAndValuesByJsonKind)
{
    // The values show the less obvious rules: whole doubles lose their fraction, so 1.0 is written
    // as 1; 2^53 + 1 keeps its last digit, which a detour through a double would lose; a slash is
    // not escaped. Among the keys the underscore sorts before the letters, "a" before "ab", and
    // "äpfel" last. Nested objects are sorted in the same way.
    const QJsonObject line{{"title", "Rechnung \"A\"/B\n"},
                           {"_v", qint64(9007199254740993LL)},
                           {"_id", "x"},
                           {"_deleted", false},
                           {"_type", "doc"},
                           {"gross", 1.0},
                           {"tax", 0.0},
                           {"net", 12.5},
                           {"star", true},
                           {"tags", QJsonObject{{"b", true}, {"a", QJsonValue::Null}}},
                           {"list", QJsonArray{1, "x"}},
                           {"ab", 1},
                           {"a", 2},
                           {"äpfel", "ü"}};
    EXPECT_EQ(writeChangeLine(line),
              QByteArray("{\"_deleted\":false,\"_id\":\"x\",\"_type\":\"doc\",\"_v\":9007199254740993,\"a\":2,\"ab\":1,"
                         "\"gross\":1,\"list\":[1,\"x\"],\"net\":12.5,\"star\":true,\"tags\":{\"a\":null,\"b\":true},"
                         "\"tax\":0,\"title\":\"Rechnung \\\"A\\\"/B\\n\",\"äpfel\":\"ü\"}"));
}

TEST(ChangeLineWriter, KeysAboveTheSurrogatesSortBeforeAstralKeys)
{
    // UTF-16 order puts the surrogate pair of U+1F600 before U+FB01; code
    // points put it after.
    const QJsonObject line{{QString::fromUtf8("\xF0\x9F\x98\x80"), 1}, {QString::fromUtf8("\xEF\xAC\x81"), 2}, {"z", 3}};
    EXPECT_EQ(writeChangeLine(line), QByteArray("{\"z\":3,\"\xEF\xAC\x81\":2,\"\xF0\x9F\x98\x80\":1}"));
}

TEST(ChangeLineWriter, StringsEscapeAlikeBeforeAndAfterNonAscii)
{
    struct Case
    {
        const char *utf8;
        const char *written;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"a\x01" "b\x1f", "\"a\\u0001b\\u001f\""},
        {"\xE2\x82\xAC\n\"\\\t", "\"\xE2\x82\xAC\\n\\\"\\\\\\t\""},
        {"ab\xC3\xBC\x02", "\"ab\xC3\xBC\\u0002\""},
        {"\xF0\x9F\x98\x80/\r", "\"\xF0\x9F\x98\x80/\\r\""},
        {"plain text", "\"plain text\""},
        {"ab\"c\\", "\"ab\\\"c\\\\\""},
        {"x\x7f", "\"x\x7f\""},
    };
    for (const Case &c : cases) {
        // Appended after what the buffer holds already.
        QByteArray out = "k:";
        appendJsonString(out, QString::fromUtf8(c.utf8));
        EXPECT_EQ(out, "k:" + QByteArray(c.written)) << c.utf8;
    }
}

// A lone surrogate has no UTF-8 form; the change lines and the system's JSON
// writer put U+FFFD for it alike (the line writer once put "?", Qt's choice).
TEST(ChangeLineWriter, LoneSurrogatesBecomeTheReplacementCharacter)
{
    // Covers a high half followed by a letter, a low half at the end, and two high halves in a
    // row. The last two do not form a pair, so each becomes a replacement character of its own.
    const struct { QString text; QByteArray written; } rows[] = {
        {QString(QChar(0xD800)) + "a", "\"\xEF\xBF\xBD" "a\""},
        {"a" + QString(QChar(0xDC00)), "\"a\xEF\xBF\xBD\""},
        {QString(QChar(0xDBFF)) + QString(QChar(0xD800)) + "\n", "\"\xEF\xBF\xBD\xEF\xBF\xBD\\n\""},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(writeJsonValue(row.text), row.written);
        EXPECT_EQ(tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(row.text)), row.written);
    }
}

TEST(TransactionFile, FirstTransactionFillsMissingControlKeys)
{
    // The first record has only its type and values, the second has no type, and the third brings
    // its own control keys, which must be kept.
    const QByteArray file = transactionInitalChanges(
        {QJsonObject{{"_type", "doc"}, {"title", "T"}, {"notes", QJsonValue::Null}},
         QJsonObject{{"title", "no type"}},
         QJsonObject{{"_type", "tag"}, {"_id", "t1"}, {"_v", 4}, {"_deleted", true}, {"created", 12.75}}},
        QStringLiteral("INFO"), QStringLiteral("DEV"));
    const auto parsed = tavrel::storage::parseTransactionFile(file, true);
    EXPECT_EQ(parsed.header.p, QStringLiteral("INFO"));
    EXPECT_EQ(parsed.header.did, QStringLiteral("DEV"));
    // Two lines from three records: the one without a type is left out.
    ASSERT_EQ(parsed.lines.size(), 2u);
    const QJsonObject doc = parsed.lines[0].toObject();
    EXPECT_EQ(doc.value("_v").toInteger(), 0);
    // The default of true makes a missing key fail the check, where a default of false would hide
    // it.
    EXPECT_EQ(doc.value("_deleted").toBool(true), false);
    // The record came without an id, so one was made for it, 26 characters long like the client id
    // of a new status.
    EXPECT_EQ(doc.value("_id").toString().size(), 26);
    EXPECT_TRUE(doc.value("created").isDouble());
    // A null value is dropped here, not written as null.
    EXPECT_FALSE(doc.contains("notes"));
    const QJsonObject tag = parsed.lines[1].toObject();
    EXPECT_EQ(tag.value("_v").toInteger(), 4);
    EXPECT_EQ(tag.value("_id").toString(), QStringLiteral("t1"));
}
