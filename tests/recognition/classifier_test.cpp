#include "recognition/kvclassifier.h"
#include "recognition/recordjson.h"

#include "logcapture.h"

#include <gtest/gtest.h>

using namespace recognition;
using recognition::test::LogCapture;

TEST(ContentKey, Table)
{
    struct Row
    {
        const char *name;
        std::optional<QString> content;
        const char *key;
    };
    const Row rows[] = {
        {"NoContent", std::nullopt, ""},
        {"NothingLeft", QStringLiteral("12 34\n-- ..\nAB 7"), ""},
        {"TwoLines", QStringLiteral("ACME Office Supplies Ltd.\n12 High Street\nInvoice 58"), "acme office "},
        {"ThreeLetters", QStringLiteral("Abc\n\n"), "abc"},
        {"SkippedBeginnings", QStringLiteral("INVOICE 2023\nBestellnummer 5\nOrders\nMüller GmbH\nHauptstraße 1"), "mller gmbh h"},
        {"ShortWordsAndDigitsVanish", QStringLiteral("AB 12 Shop\nXY Road"), "shop road"},
        {"CarriageReturns", QStringLiteral("ACME Office Supplies Ltd.\r\n12 High Street\r\n"), "acme office "},
        {"OnlyTwoLinesCount", QStringLiteral("Alpha Beta\nGamma Delta\nSomething else"), "alpha beta g"},
    };
    for (const Row &r : rows) {
        const QString key = KVClassifier::matchingKey(r.content);
        EXPECT_EQ(key, QString::fromUtf8(r.key)) << r.name;
        EXPECT_LE(key.size(), 12) << r.name;
    }
    EXPECT_EQ(KVClassifier::matchingKey(QStringLiteral("Alpha Beta\nGamma Delta\nOne")),
              KVClassifier::matchingKey(QStringLiteral("Alpha Beta\nGamma Delta\nTwo")));
    EXPECT_EQ(KVClassifier::leadingTextLines(QStringLiteral("Shop Name\nRoad Name")), QStringList{QStringLiteral("shop name road name")});
    EXPECT_TRUE(KVClassifier::leadingTextLines(std::nullopt).isEmpty());
}

TEST(RecordJson, Tags)
{
    EXPECT_EQ(RecordJson::tags(QStringLiteral(R"({"a1":true,"b2":true})")).size(), 2);
    EXPECT_TRUE(RecordJson::tags(QStringLiteral(R"(["a1"])")).isEmpty());
    EXPECT_TRUE(RecordJson::tags(QStringLiteral(R"({"a1":true,"b2":5})")).isEmpty());
    EXPECT_TRUE(RecordJson::tags(QStringLiteral("not json")).isEmpty());
    EXPECT_TRUE(RecordJson::tags(std::nullopt).isEmpty());
    const auto relaxed = RecordJson::tags(QStringLiteral("{a1: true, 'b2': false, /* note */ c3: true,}"));
    EXPECT_EQ(relaxed, (QMap<QString, bool>{{QStringLiteral("a1"), true}, {QStringLiteral("b2"), false}, {QStringLiteral("c3"), true}}));
}

TEST(RecordJson, TaxDetailsAndRates)
{
    const auto details = RecordJson::taxDetails(QStringLiteral(R"({"19":1.9,"7":0.7})"));
    EXPECT_DOUBLE_EQ(details.value(QStringLiteral("19")), 1.9);
    EXPECT_DOUBLE_EQ(details.value(QStringLiteral("7")), 0.7);
    {
        LogCapture log;
        EXPECT_TRUE(RecordJson::taxDetails(QStringLiteral(R"({"19":"1.9"})")).isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Error decoding tax details: ")));
    }
    {
        LogCapture log;
        EXPECT_TRUE(RecordJson::taxRates(std::nullopt).isEmpty());
        EXPECT_TRUE(log.lines().empty());
        EXPECT_DOUBLE_EQ(RecordJson::taxRates(QStringLiteral(R"({"std":{"rate":19}})")).value(QStringLiteral("std")), 19.0);
        EXPECT_TRUE(RecordJson::taxRates(QStringLiteral(R"({"std":{"r":19}})")).isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Error decoding tax rates: ")));
    }
}
