/*
 * Exercises the JSON value type along its whole path: building it in code, writing it as text,
 * reading text back, and wrapping it in QzAnyCodable. The writer's output is compared character by
 * character, so entry order, number form and escapes are all part of the contract. The reader is
 * tried strictly and leniently, with numbers optionally kept as decimals. A last test mangles
 * input at random and demands that whatever is still accepted writes and reads back to the same
 * text.
 */
#include "foundation/qzanycodable.h"
#include "foundation/qzjson.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace tavrel::foundation;
using Object = QzJSONValue::Object;
using Array = QzJSONValue::Array;

namespace {

// Stands in for a domain object that supplies its own JSON. The rate goes out as a double, yet
// 19.0 is written as 19.
struct TaxRate : QzJSONEncodable
{
    explicit TaxRate(int r) : rate(r) {}
    int rate;
    QzJSONValue qzJSONObject() const override { return Object{{"rate", double(rate)}}; }
};

std::string text(const QzJSONValue &v, bool omit = false)
{
    return qzJSONStringify(v, omit).toStdString();
}

} // namespace

TEST(QzJSONStringify, SortsEntriesAndHonoursTheOmitFlag)
{
    // An absent value is written as null by default. With the omit flag it disappears, from arrays
    // as well: [true,null] becomes [true]. The key _id leads because '_' (0x5F) sorts before 'a'
    // (0x61).
    const QzJSONValue v = Object{{"b", 1}, {"a", Array{true, QzJSONValue()}}, {"_id", "x"}};
    EXPECT_EQ(text(v), R"({"_id":"x","a":[true,null],"b":1})");
    EXPECT_EQ(text(v, true), R"({"_id":"x","a":[true],"b":1})");
    EXPECT_EQ(text(Object{{"only", QzJSONValue()}}, true), "{}");
    EXPECT_EQ(text(Object{{"only", QzJSONValue()}}), R"({"only":null})");
    // A prefix comes first; the explicit null object is never omitted.
    EXPECT_EQ(text(Object{{"ab", 1}, {"a", QzJSONValue::Null{}}, {"a.b", 2}, {"a-b", 3}}, true),
              R"({"a":null,"a-b":3,"a.b":2,"ab":1})");
}

TEST(QzJSONStringify, WritesEachKind)
{
    // These three bytes split into the 6-bit values 62, 63, 63, 63, the two places where the
    // URL-safe base64 alphabet differs from the plain one. Hence "-___" and not "+///".
    const QByteArray fbffff = QByteArray::fromHex("fbffff");
    const struct
    {
        QzJSONValue value;
        const char *expected;
    } cases[] = {
        {QzJSONValue(), "null"},
        {QzJSONValue::Null{}, "null"},
        {Array{QzJSONValue::Null{}}, "[null]"},
        {Array{}, "[]"},
        {Object{}, "{}"},
        {true, "true"},
        {false, "false"},
        {-3, "-3"},
        {std::int64_t(9007199254740993), "9007199254740993"},
        {std::size_t(42), "42"},
        {std::numeric_limits<unsigned long long>::max(), "18446744073709551615"},
        {*Decimal::fromString(u"12.50"), "12.5"},
        {*Decimal::fromString(u"-0.000123"), "-0.000123"},
        {*Decimal::fromString(u"1.2e3"), "1200"},
        {19.0, "19"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {fbffff, R"("-___")"},
        {QByteArray(), R"("")"},
        {QUrl(QStringLiteral("https://example.org/a b?x=1")), R"("https://example.org/a%20b?x=1")"},
        {QzJSONValue(std::make_shared<TaxRate>(19)), R"({"rate":19})"},
        {"a/b\"c\nd", R"("a/b\"c\nd")"},
        {"Grüße €", "\"Grüße €\""},
        {QString(QChar(0x1F)) + QChar(0x08) + QChar(0x0C) + QChar('\r') + QChar('\t') + QChar('\\'),
         R"("\u001f\b\f\r\t\\")"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.value), c.expected);
}

TEST(QzJSONStringify, NeverWritesNaN)
{
    const QzJSONValue v = Object{{"a", Decimal::notANumber()},
                                 {"b", std::numeric_limits<double>::quiet_NaN()},
                                 {"c", std::numeric_limits<double>::infinity()},
                                 {"d", Decimal::fromStringOrNaN(u"n/a")}};
    EXPECT_EQ(text(v), R"({"a":null,"b":null,"c":null,"d":null})");
    // The writer puts null in place of a number JSON cannot express, the safe value drops the
    // entry, leaving an empty object here, and the string conversion refuses the whole value.
    EXPECT_TRUE(qzJSONSafeValue(v).toObject().empty());
    EXPECT_FALSE(qzJSONObjectToString(v));
}

TEST(QzJSONStringify, EscapesKeysLikeStrings)
{
    // Keys from outside (tag names, imported fields) must not break the text.
    const QzJSONValue v = Object{{"plain", 1}, {"qu\"ote", 2}, {"line\nbreak", 3}, {"back\\slash", 4}};
    const QString out = qzJSONStringify(v);
    EXPECT_EQ(out.toStdString(), R"({"back\\slash":4,"line\nbreak":3,"plain":1,"qu\"ote":2})");
    // Reading the text back shows that the escapes are undone as well as written.
    const auto parsed = qzJSONParse(out.toUtf8());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, v);
}

TEST(QzJSONStringify, OrdersByEntryTextNotByKey)
{
    // '"' (0x22) sorts above a blank and '!', so "a b" precedes "a".
    EXPECT_EQ(text(Object{{"a", 1}, {"a b", 2}, {"a!", 3}, {"b", 4}}), R"({"a b":2,"a!":3,"a":1,"b":4})");
    // Code point order: U+FFFD sorts before U+1F600 although its UTF-16 form is larger.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // In UTF-16 the emoji begins with the unit D83D, which is below FFFD. Comparing 16-bit units
    // would therefore put it first, the reverse of the order expected here.
    const QString replacement(QChar(0xFFFD));
    EXPECT_EQ(qzJSONStringify(Object{{emoji, 1}, {replacement, 2}}),
              QStringLiteral("{\"") + replacement + QStringLiteral("\":2,\"") + emoji + QStringLiteral("\":1}"));
    // Composed and decomposed forms compare alike: "é" (decomposed) sorts with "é".
    const QString decomposed = QStringLiteral("e") + QChar(0x0301);
    // Compared raw, the key would start with a plain "e" and precede "f". Compared as the composed
    // U+00E9 it comes after. Only the comparison uses that form; the key is written as it was
    // given.
    EXPECT_EQ(qzJSONStringify(Object{{decomposed, 1}, {QStringLiteral("f"), 2}}),
              QStringLiteral("{\"f\":2,\"") + decomposed + QStringLiteral("\":1}"));
}

TEST(QzJSONStringify, EncodableMayUseTheWriterItself)
{
    // Calls the writer while an outer write is still running. State shared between the two calls
    // would mix their output; here the inner text must arrive as one escaped string between 1 and
    // 2.
    struct Nested : QzJSONEncodable
    {
        QzJSONValue qzJSONObject() const override
        {
            return Object{{"inner", qzJSONStringify(Object{{"k", 1}})}};
        }
    };
    EXPECT_EQ(text(Array{1, QzJSONValue(std::make_shared<Nested>()), 2}), R"([1,{"inner":"{\"k\":1}"},2])");
}

TEST(QzJSONSafeValue, DropsNullsAndConvertsData)
{
    const QzJSONValue v = Object{{"a", QzJSONValue::Null{}},
                                 {"b", Array{1, QzJSONValue::Null{}}},
                                 {"d", QByteArray::fromHex("fbffff")},
                                 {"u", QUrl(QStringLiteral("file:///tmp/x"))},
                                 {"t", QzJSONValue(std::make_shared<TaxRate>(7))}};
    // Entry "a" is gone, and so is the null inside "b". Data and URL have become text, and the
    // encodable object has been replaced by the object it returns.
    const QzJSONValue expected = Object{
        {"b", Array{1}}, {"d", "-___"}, {"u", "file:///tmp/x"}, {"t", Object{{"rate", 7.0}}}};
    EXPECT_EQ(qzJSONSafeValue(v), expected);
    // A null with nothing around it leaves an absent value, not a null.
    EXPECT_TRUE(qzJSONSafeValue(QzJSONValue::Null{}).isAbsent());
}

TEST(QzJSONObjectToString, RefusesWhatASerializerRefuses)
{
    EXPECT_EQ(qzJSONObjectToString(Object{{"b", 2}, {"a", "x/y"}}), QStringLiteral(R"({"a":"x/y","b":2})"));
    EXPECT_EQ(qzJSONObjectToString(Array{1, 2}), QStringLiteral("[1,2]"));
    EXPECT_FALSE(qzJSONObjectToString(QzJSONValue()));
    // Only an object or an array is accepted at the top level, so a lone string gives nothing.
    EXPECT_FALSE(qzJSONObjectToString(QzJSONValue("top-level text")));
    // One value of a foreign kind inside is enough to refuse the whole object.
    EXPECT_FALSE(qzJSONObjectToString(Object{{"when", QzJSONValue::other(QDateTime::currentDateTime())}}));
}

TEST(QzJSONObjectFromString, AcceptsLenientObjectsOnly)
{
    // Bare and single-quoted keys, both comment styles and trailing commas are accepted. The line
    // break is needed, since it ends the // comment; without it the rest of the text would be
    // swallowed.
    const auto lenient = qzJSONObjectFromString(QStringLiteral("{ unquoted: 1, // note\n 'single': 'x', /* c */ \"n\": [1,2,], }"));
    ASSERT_TRUE(lenient);
    const QzJSONValue expected = Object{{"unquoted", 1}, {"single", "x"}, {"n", Array{1, 2}}};
    EXPECT_EQ(QzJSONValue(*lenient), expected);
    EXPECT_FALSE(qzJSONObjectFromString(QStringLiteral("[1,2]")));
    EXPECT_FALSE(qzJSONObjectFromString(QStringLiteral("{\"a\":")));
    EXPECT_FALSE(qzJSONObjectFromString(QString()));
}

TEST(QzJSONParse, NumbersStringsAndErrors)
{
    const struct
    {
        const char *input;
        QzJSONValue expected;
    } cases[] = {
        {"2", 2},
        {"2.0", 2},
        {"1e3", 1000},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"2.5", 2.5},
        {"\"123\"", "123"},
        {"\"true\"", "true"},
        {R"("\u00e4\ud83d\ude00\/")", QString::fromUtf8("ä\xF0\x9F\x98\x80/")},
        {"null", QzJSONValue::Null{}},
        {" [true , false] ", Array{true, false}},
    };
    for (const auto &c : cases) {
        const auto v = qzJSONParse(QByteArray(c.input));
        ASSERT_TRUE(v) << c.input;
        EXPECT_EQ(*v, c.expected) << c.input;
    }
    // Some of these, such as [1,] and {a:1}, are fine in lenient reading and must fail without the
    // option. Others are plainly broken: cut short, followed by a second value, holding a raw tab
    // in a string, or numbers with a leading zero or a bare point.
    for (const char *bad : {"", "[1,]", "{a:1}", "'x'", "tru", "\"open", "1 2", "{\"a\" 1}", "\"\t\"", "// c\n1", "01", "-", ".5", "-.5", "1.", "+1"})
        EXPECT_FALSE(qzJSONParse(QByteArray(bad))) << bad;
}

TEST(QzJSONParse, DecimalsComeFromTheText)
{
    QzJSONReadOptions options;
    // Numbers are built from their digits and not from a double, which keeps only about 17 of them
    // and would shorten the 29 digits of "big".
    options.decimals = true;
    const auto v = qzJSONParse(QByteArray(R"({"amount":0.1,"big":12345678901234567890.123456789})"), options);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[QStringLiteral("amount")].toDecimal().toString(), QStringLiteral("0.1"));
    EXPECT_EQ((*v)[QStringLiteral("big")].toDecimal().toString(), QStringLiteral("12345678901234567890.123456789"));
    EXPECT_EQ(qzJSONStringify(*v), QStringLiteral(R"({"amount":0.1,"big":12345678901234567890.123456789})"));
}

TEST(QzJSONParse, RefusesDeepNesting)
{
    QString error;
    // Such depth could exhaust the stack of a recursive reader, so it has to end in an ordinary
    // error. The next check keeps the limit from being too tight: 100 levels must still pass.
    EXPECT_FALSE(qzJSONParse(QByteArray(100000, '['), {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nesting")));
    EXPECT_TRUE(qzJSONParse(QByteArray(100, '[') + QByteArray(100, ']')));
}

TEST(QzQueryParameters, LaterItemsWinAndBareNamesRemove)
{
    // Items apply from left to right: a=1 then a=3 leaves 3, and a bare "a" takes the earlier
    // entry away. "x=" is different from a bare name and keeps an empty string.
    const struct
    {
        const char *url;
        QHash<QString, QString> expected;
    } cases[] = {
        {"tavrel://asset?a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}},
        {"tavrel://asset?a=1&a", {}},
        {"tavrel://asset?name=J%C3%BCrgen%20M&x=", {{"name", QString::fromUtf8("Jürgen M")}, {"x", ""}}},
        {"tavrel://asset", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qzQueryParameters(QUrl(QString::fromLatin1(c.url))), c.expected) << c.url;
}

TEST(QzAnyCodable, ReadsKindsAsTheFilesHoldThem)
{
    const auto v = QzAnyCodable::decodeFromString(
        QStringLiteral(R"({"s":"true","i":2,"d":2.5,"b":true,"n":null,"nested":[{"x":[1]}]})"));
    const QzJSONValue expected = Object{{"s", "true"}, {"i", 2}, {"d", 2.5}, {"b", true}, {"n", QzJSONValue::Null{}},
                                        {"nested", Array{Object{{"x", Array{1}}}}}};
    EXPECT_EQ(v.value, expected);
    // Wrapping turns an absent value into an explicit null, which is why "n" is still written in
    // the next test.
    EXPECT_EQ(QzAnyCodable(QzJSONValue()).value.kind(), QzJSONValue::Kind::null);
    EXPECT_THROW(QzAnyCodable::decodeFromString(QStringLiteral("{")), QzCodingError);
    // Booleans stay booleans through Qt's reader too.
    EXPECT_EQ(QzAnyCodable::decode(QJsonDocument::fromJson("[true,7]").array()).value, QzJSONValue(Array{true, 7}));
}

TEST(QzAnyCodable, WritesKindsBackAndRefusesOthers)
{
    const QzAnyCodable v(Object{{"n", QzJSONValue()}, {"i", std::int64_t(7)}, {"list", Array{}}});
    EXPECT_EQ(v.encodeToString(), QStringLiteral(R"({"i":7,"list":[],"n":null})"));
    EXPECT_EQ(QJsonDocument(v.encode().toObject()).toJson(QJsonDocument::Compact), QByteArray(R"({"i":7,"list":[],"n":null})"));
    // Building the wrapper around a date succeeds; the refusal comes only on encoding, and from
    // both encoders.
    const QzAnyCodable date(Object{{"when", QzJSONValue::other(QDateTime::currentDateTime())}});
    try {
        date.encodeToString();
        FAIL() << "no error";
    } catch (const QzCodingError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Unsupported type: Date"));
    }
    EXPECT_THROW(date.encode(), QzCodingError);
}

// Peers' transaction files are outside input: mangled text must give an error,
// never a crash, and whatever parses must come back the same after writing.
TEST(QzJSONParse, SurvivesMangledInputAndRoundTrips)
{
    // Mixes strict JSON with forms only the lenient reader takes, such as single quotes, a bare
    // key, a trailing comma and a comment. "big" has 21 digits, more than a 64-bit integer can
    // hold.
    const QByteArray seed = R"({"_id":"000g40r40m30e209185gr38e1w","amount":12.5,"tags":{"a":true,"b":[1,-2,3.25e2]},)"
                            R"("note":"Gr\u00fc\u00dfe \"x\"\n","n":null,'s':'q', k: [1,], /* c */ "big":123456789012345678901})";
    // A fixed start gives the same inputs on each run, so a failure can be repeated. It must not
    // be zero, because shifting and xoring zero yields zero for good.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Mostly characters with a meaning in JSON, plus a control character and bytes that are
    // invalid UTF-8 on their own. The index below uses sizeof minus 1 to leave out the closing
    // zero byte.
    const char alphabet[] = "{}[]\",:'\\/*-+.eE0123456789 \ntrufalsn\x01\xc3\xa4\xff";
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = seed;
        const int edits = 1 + int(next() % 6);
        for (int e = 0; e < edits; ++e) {
            // The + 1 allows a position right at the end and keeps the divisor above zero once an
            // earlier edit has emptied the input.
            const qsizetype at = qsizetype(next() % std::uint64_t(input.size() + 1));
            switch (next() % 3) {
            case 0:
                input.insert(at, alphabet[next() % (sizeof alphabet - 1)]);
                break;
            case 1:
                input.remove(at, 1 + qsizetype(next() % 4));
                break;
            default:
                input = input.left(at);
            }
        }
        for (const bool json5 : {false, true}) {
            QzJSONReadOptions options;
            options.json5 = json5;
            // Odd rounds read numbers as decimals, even rounds do not, so both number paths get
            // mangled input.
            options.decimals = (round & 1) != 0;
            const auto parsed = qzJSONParse(input, options);
            if (!parsed)
                continue;
            // The input itself is no yardstick, as its spacing, order and quoting may differ from
            // what the writer produces. Its output, however, must be readable under the same
            // options and come out unchanged when written again.
            const QByteArray written = qzJSONStringifyUtf8(*parsed);
            const auto again = qzJSONParse(written, options);
            ASSERT_TRUE(again) << written.constData();
            EXPECT_EQ(qzJSONStringifyUtf8(*again), written);
        }
    }
}
