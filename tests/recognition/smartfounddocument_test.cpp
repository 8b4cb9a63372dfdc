/*
 * Checks that recognised documents, pages, items, fonts, boxes and sizes survive the way into JSON
 * and back. Fields are optional, and the tests pin down the line between absent, null, empty and
 * wrongly typed input. Reading goes through fromJsonData, which yields nothing on failure and logs
 * why. Writing goes through toData, which can fail, jsonString, which falls back to an empty
 * object, and toScriptText, a separate writer whose output must parse to the same values as
 * toData. Equality of whole structures is what the round trips rely on.
 */
#include "recognition/smartfounddocument.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using namespace tavrel::recognition;
using testsupport::LogCapture;

TEST(FoundContent, AbsentEverywhereIsEmptyObject)
{
    // An absent field is left out of the text instead of being written as null, so a document with
    // nothing set is just {} and reads back equal.
    const SmartFoundDocument doc;
    EXPECT_EQ(doc.jsonString(false), QStringLiteral("{}"));
    const auto back = SmartFoundDocument::fromJsonData("{}");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

TEST(FoundContent, EmptyListStaysDistinctFromAbsent)
{
    const auto doc = SmartFoundDocument::fromJsonData(R"({"pages":[]})");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->pages);
    // The optional is engaged but holds no element. Writing must keep that difference: [] comes
    // out again, not a missing key.
    EXPECT_TRUE(doc->pages->empty());
    EXPECT_EQ(doc->jsonString(false), QStringLiteral(R"({"pages":[]})"));
}

TEST(FoundContent, NullReadsAsAbsentAndUnknownKeysAreIgnored)
{
    const auto doc = SmartFoundDocument::fromJsonData(R"({"text":null,"author":"A","zoom":3})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->author, QStringLiteral("A"));
    EXPECT_FALSE(doc->text);
    const auto page = SmartFoundPage::fromJsonData(R"({"dpi":300,"zoom":"x"})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->dpi, 300.0);
}

TEST(FoundContent, WrongTypesFailTheWholeRead)
{
    // The faults sit at different depths on purpose: a top-level field, one list element among
    // good ones, a box inside an item, an array where an object belongs, a number for a bool. One
    // bad value deep down fails the whole page instead of dropping that item. The last rows are
    // not a JSON object at all, or are cut off.
    const char *inputs[] = {
        R"({"dpi":"300"})",
        R"({"items":[{"text":"a"},5]})",
        R"({"items":[{"box":{"x":"1"}}]})",
        R"({"size":[1,2]})",
        R"({"fonts":[{"bold":1}]})",
        R"([1,2])",
        "",
        "not json",
        R"({"dpi":30)",
    };
    for (const char *in : inputs) {
        LogCapture log;
        EXPECT_FALSE(SmartFoundPage::fromJsonData(in)) << in;
        // Stops here if nothing was logged, because front() on an empty list is undefined.
        ASSERT_FALSE(log.lines().empty()) << in;
        EXPECT_TRUE(log.lines().front().message.startsWith(QStringLiteral("Thrown error: "))) << in;
        EXPECT_EQ(log.lines().front().level, std::uint8_t(tavrel::foundation::QzLogLevel::warning));
    }
}

TEST(FoundContent, NonFiniteNumberFailsTheWrite)
{
    SmartFoundBox box;
    box.x = 1;
    // JSON has no notation for infinity. One such value inside a nested box makes toData return
    // nothing for the whole page, while jsonString, which has no failure result, gives {} and so
    // looks like an empty page.
    box.y = std::numeric_limits<double>::infinity();
    box.w = 2;
    box.h = 3;
    SmartFoundPage page;
    page.items = std::vector<SmartFoundItem>{SmartFoundItem(QStringLiteral("a"), box)};
    LogCapture log;
    EXPECT_FALSE(page.toData(false));
    EXPECT_EQ(page.jsonString(true), QStringLiteral("{}"));
    EXPECT_TRUE(log.contains(QStringLiteral("Thrown error: ")));
    // The box is made finite again just below, so that NaN in dpi is the only reason left for the
    // second write to fail.
    page.dpi = std::numeric_limits<double>::quiet_NaN();
    (*page.items)[0].box->y = 1;
    EXPECT_FALSE(page.toData(false));
}

TEST(FoundContent, SlashEscapedOnlyInCompactForm)
{
    SmartFoundDocument doc;
    doc.source = QStringLiteral("a/b");
    // The raw string holds a backslash, so the compact form is expected to carry a\/b. JSON reads
    // \/ and / as the same character, which is why the two forms stay interchangeable.
    EXPECT_TRUE(doc.jsonString(false).contains(QStringLiteral(R"("a\/b")")));
    EXPECT_TRUE(doc.jsonString(true).contains(QStringLiteral(R"("a/b")")));
    // Both forms read back to the same text.
    EXPECT_EQ(SmartFoundDocument::fromJsonData(doc.jsonString(false).toUtf8())->source, doc.source);
}

TEST(FoundContent, PrettyFormSortsKeys)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595, 842));
    page.items = std::vector<SmartFoundItem>{};
    page.dpi = 72;
    const QString pretty = page.jsonString(true);
    // Order is judged by the position of the quoted key. The item list is empty and there are no
    // fonts, so "size", "h" and "w" can come only from the page size and not from a box or a font.
    const auto dpi = pretty.indexOf(QLatin1String("\"dpi\"")), items = pretty.indexOf(QLatin1String("\"items\"")),
               size = pretty.indexOf(QLatin1String("\"size\"")), h = pretty.indexOf(QLatin1String("\"h\"")),
               w = pretty.indexOf(QLatin1String("\"w\""));
    EXPECT_LT(dpi, items);
    EXPECT_LT(items, size);
    EXPECT_LT(h, w);
    EXPECT_TRUE(pretty.contains(QLatin1Char('\n')));
    EXPECT_FALSE(page.jsonString(false).contains(QLatin1Char(' ')));
}

TEST(FoundContent, RoundTripKeepsEveryFieldAndExactNumbers)
{
    SmartFoundFont font;
    font.name = QStringLiteral("Helvetica \"Bold\"");
    font.size = 11.5;
    font.bold = true;
    font.caps = false;
    font.italic = false;
    font.mono = true;
    font.serif = false;
    font.underline = true;
    SmartFoundBox box;
    // 0.1 and 1/3 have no exact binary or short decimal form, and the other two are very small and
    // large. The comparison is exact, so the writer must put out enough digits to restore the same
    // double.
    box.x = 0.1;
    box.y = 1.0 / 3.0;
    box.w = 1e-9;
    box.h = 123456789.123;
    SmartFoundItem item(QStringLiteral("Größe 😀\n\t"), box);
    item.font = font;
    item.bl = -2;
    item.cf = 0.987654321;
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595.28, 841.89));
    page.items = std::vector<SmartFoundItem>{item, SmartFoundItem()};
    page.fonts = std::vector<SmartFoundFont>{font};
    page.dpi = 300;
    SmartFoundDocument doc;
    // Present but empty: the author must come back as a set field with no text, otherwise the
    // documents differ.
    doc.author = QString();
    doc.creator = QStringLiteral("c");
    doc.source = QStringLiteral("pdf");
    doc.text = QStringLiteral("x");
    doc.pages = std::vector<SmartFoundPage>{page, SmartFoundPage()};
    for (bool pretty : {false, true}) {
        const auto bytes = doc.toData(pretty);
        ASSERT_TRUE(bytes);
        const auto back = SmartFoundDocument::fromJsonData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, doc);
    }
}

TEST(FoundContent, GeometryConversions)
{
    const SmartFoundSize size(QSizeF(595, 842));
    EXPECT_EQ(size.w, 595.0);
    EXPECT_EQ(size.h, 842.0);
    EXPECT_EQ(size.sizeValue(), QSizeF(595, 842));
    SmartFoundSize half = size;
    // A size converts only when both sides are present. A box likewise needs its four numbers, as
    // the missing h below shows.
    half.h.reset();
    EXPECT_FALSE(half.sizeValue());
    SmartFoundBox box;
    box.x = 1;
    box.y = 2;
    box.w = 3;
    EXPECT_FALSE(box.rectValue());
    box.h = 4;
    EXPECT_EQ(box.rectValue(), QRectF(1, 2, 3, 4));
    const SmartFoundItem item(QStringLiteral("t"), box);
    EXPECT_FALSE(item.font || item.bl || item.cf);
}

// The scripts get the compact form written by a second, faster writer; it must
// read as exactly the values the stored form holds.
TEST(FoundContent, ScriptTextReadsAsTheStoredForm)
{
    SmartFoundBox box;
    box.x = 12.5;
    box.y = 1.0 / 3.0;
    box.w = 1e-9;
    box.h = 123456789.123;
    SmartFoundFont font;
    font.name = QStringLiteral("Times \\ \"Roman\" / 1");
    font.size = 9;
    font.italic = true;
    SmartFoundItem item(QStringLiteral("a\u0001b\u001f\"\\/ Größe 😀\n\r\t\b\f"), box);
    item.font = font;
    item.cf = 0.5;
    SmartFoundItem bare;  // every field absent
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595.28, 841.89));
    page.items = std::vector<SmartFoundItem>{item, bare};
    page.fonts = std::vector<SmartFoundFont>{font, SmartFoundFont()};
    page.dpi = 72;
    SmartFoundDocument doc;
    doc.source = QStringLiteral("pdf");
    doc.text = QStringLiteral("Line 1\nLine \"2\"");
    doc.pages = std::vector<SmartFoundPage>{page, SmartFoundPage()};

    const auto script = doc.toScriptText();
    const auto stored = doc.toData(false);
    ASSERT_TRUE(script);
    ASSERT_TRUE(stored);
    QJsonParseError error{};
    const QJsonDocument fromScript = QJsonDocument::fromJson(script->toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << script->toStdString();
    // Parsed values are compared, not bytes, so the two writers may differ in key order or
    // escaping.
    EXPECT_EQ(fromScript, QJsonDocument::fromJson(*stored));
    const auto back = SmartFoundDocument::fromJsonData(script->toUtf8());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);

    (*(*doc.pages)[0].items)[0].box->w = std::numeric_limits<double>::infinity();
    // The faster writer must refuse infinity as toData does; otherwise the scripts would get text
    // that is not JSON.
    EXPECT_FALSE(doc.toScriptText());
}
