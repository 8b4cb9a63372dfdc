/*
 * Covers the tax amounts a document keeps per rate, as a JSON object with the rate as key. The
 * document's tax field holds their sum, which qzTaxUpdateSum recomputes and setTaxForRate
 * refreshes as part of its own write. The list and the sum give amounts rounded to two places,
 * while a lookup by rate returns the stored value.
 */
#include "model/records/documenttaxdetails.h"

#include "docstorefixture.h"
#include "common/logcapture.h"
#include "common/testsupport.h"

using testsupport::LogCapture;

using tavrel::foundation::Decimal;
using namespace tavrel::model;

using testsupport::dec;

namespace {
class DocumentTaxDetailsTest : public DocStoreTest
{
};
} // namespace

TEST_F(DocumentTaxDetailsTest, SplitOverRatesKeepsTheTotal)
{
    DocumentSchema *doc = newDocument();
    EXPECT_TRUE(qzTaxDetailsList(*doc).empty());
    EXPECT_FALSE(taxForRate(*doc, 19));
    qzSetTaxDetail(*doc, 19, dec("3.8"));
    qzSetTaxDetail(*doc, 7, dec("0.7"));
    qzTaxUpdateSum(*doc);
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{\"19\":3.8,\"7\":0.7}"));
    EXPECT_EQ(doc->tax(), std::optional<Decimal>(dec("4.5")));

    qzSetTaxDetail(*doc, 19.0, dec("4")); // 19 and 19.0 share one key
    // An empty amount removes the entry for that rate.
    qzSetTaxDetail(*doc, 7, std::nullopt);
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{\"19\":4}"));

    // Removing the last rate leaves an empty object and a tax of 0, not an unset tax. The sum was
    // 4.5 before, so this call updates it by itself.
    setTaxForRate(*doc, std::nullopt, 19);
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{}"));
    EXPECT_EQ(doc->tax(), std::optional<Decimal>(dec("0")));
}

TEST_F(DocumentTaxDetailsTest, ARateIsFoundUnderTheKeyItWasStoredWith)
{
    DocumentSchema *doc = newDocument();
    // Keys carry at most four decimals, so 7.123456 is stored as 7.1235. A lookup that formatted
    // the rate in another way would miss the entry.
    qzSetTaxDetail(*doc, 7.123456, dec("1"));
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{\"7.1235\":1}"));
    // Reading builds its key with the same function as writing.
    EXPECT_EQ(taxForRate(*doc, 7.123456), std::optional<Decimal>(dec("1")));
    qzSetTaxDetail(*doc, 7.7, dec("2"));
    EXPECT_EQ(taxForRate(*doc, 7.70), std::optional<Decimal>(dec("2")));
}

TEST_F(DocumentTaxDetailsTest, ListRoundsWhileLookupKeepsTheStoredValue)
{
    DocumentSchema *doc = newDocument();
    doc->setTaxDetailsJson(QStringLiteral("{\"19\":1.005}"));
    ASSERT_EQ(qzTaxDetailsList(*doc).size(), 1u);
    // The half is rounded up in decimal: 1.005 gives 1.01. As a binary double the value lies just
    // below the half and would give 1.00.
    EXPECT_EQ(qzTaxDetailsList(*doc)[0].amount(), dec("1.01"));
    qzTaxUpdateSum(*doc);
    EXPECT_EQ(doc->tax(), std::optional<Decimal>(dec("1.01")));
    EXPECT_EQ(taxForRate(*doc, 19), std::optional<Decimal>(dec("1.005")));
}

TEST_F(DocumentTaxDetailsTest, SignedTaxOfExpensesIsNegative)
{
    DocumentSchema *doc = newDocument();
    setTaxForRate(*doc, dec("3.8"), 19);
    // The third argument asks for the sign. The document is not a credit yet, so 3.8 comes back as
    // -3.8.
    EXPECT_EQ(taxForRate(*doc, 19, true), std::optional<Decimal>(dec("-3.8")));
    doc->setCredit(true);
    EXPECT_EQ(taxForRate(*doc, 19, true), std::optional<Decimal>(dec("3.8")));
}

TEST_F(DocumentTaxDetailsTest, UnreadableDetailsAreReplacedOnWrite)
{
    DocumentSchema *doc = newDocument();
    doc->setTaxDetailsJson(QStringLiteral("[1]"));
    LogCapture log;
    EXPECT_TRUE(qzTaxDetailsObject(*doc).empty());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Error decoding tax details: ")), 1);
    // The write starts from the empty object that the failed read gave, so the old array is lost.
    qzSetTaxDetail(*doc, 19, dec("1"));
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{\"19\":1}"));
}
