/*
 * Checks how the start of a document's text is reduced to a short key that can be compared between
 * documents. Each row gives a content and its key, and the checks after the table cover contents
 * that differ only in their third line and the joined text of the leading lines.
 */
#include "recognition/kvclassifier.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using namespace tavrel::recognition;
using testsupport::LogCapture;

TEST(ContentKey, Table)
{
    struct Row
    {
        const char *name;
        std::optional<QString> content;
        const char *key;
    };
    // "Müller GmbH" and "Hauptstraße 1" become "mller gmbh h": lower case, the umlaut dropped, the
    // lines joined by a space, then cut at 12 characters. The cut may leave a trailing space, as
    // in "acme office ".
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

