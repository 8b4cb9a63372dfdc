/*
 * Turns text typed by a user into amounts and taxes and checks what ends up in the document. A
 * table feeds readTypedAmount with text and a locale and compares the decimal it returns, or
 * expects none. The other tests edit a new document in an empty store of their own and read the
 * result back from the record, both as the JSON of the tax details and as the total tax.
 */
#include <gtest/gtest.h>

#include "barestore.h"
#include "inspector/inspectoredits.h"

#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"

#include <optional>

using tavrel::foundation::Decimal;

namespace {

// The expected amount is written with a decimal point whatever the language of the row, since it
// is parsed without a locale.
struct AmountRow
{
    const char *name;
    QLocale::Language language;
    const char *typed;
    const char *amount;  // nullptr: unreadable
};

class TypedAmounts : public ::testing::TestWithParam<AmountRow>
{
};

} // namespace

TEST_P(TypedAmounts, AreReadInTheUsersLocale)
{
    const AmountRow &row = GetParam();
    // Any language other than German is paired with the United States, so a row in a third
    // language needs its own territory here.
    const QLocale locale(row.language, row.language == QLocale::German ? QLocale::Germany : QLocale::UnitedStates);
    const std::optional<Decimal> amount = tavrel::inspector::readTypedAmount(QString::fromUtf8(row.typed), locale);
    if (row.amount)
        EXPECT_EQ(amount, Decimal::fromString(QString::fromLatin1(row.amount))) << row.typed;
    else
        EXPECT_FALSE(amount) << row.typed;
}

// In German a point groups digits in "1.234,50" but is the decimal point in "12.50", so the reader
// cannot simply drop points. A currency sign or code around the number is skipped, while letters
// between digits make the text unreadable.
INSTANTIATE_TEST_SUITE_P(
    Inspector, TypedAmounts,
    ::testing::Values(AmountRow{"englishGrouped", QLocale::English, "1,234.50", "1234.50"},
                      AmountRow{"germanGrouped", QLocale::German, "1.234,50", "1234.50"},
                      AmountRow{"germanComma", QLocale::German, "12,5", "12.5"},
                      AmountRow{"plainPointInGerman", QLocale::German, "12.50", "12.50"},
                      AmountRow{"withCurrency", QLocale::German, "€ 1.234,50", "1234.50"},
                      AmountRow{"negative", QLocale::English, "-3.20", "-3.20"},
                      AmountRow{"currencyCodeAfter", QLocale::English, "12.50 USD", "12.50"},
                      AmountRow{"words", QLocale::English, "twelve", nullptr},
                      AmountRow{"lettersBetween", QLocale::English, "12a50", nullptr},
                      AmountRow{"twoPoints", QLocale::English, "1.2.3", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InspectorEdits, TaxValuesAreStoredAsTheirDecimalDigits)
{
    inspectortest::BareStore store;
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(store.moc.get());
    ASSERT_EQ(tavrel::inspector::editTaxValue(*doc, 19, QStringLiteral("0.10"), QLocale::c()), tavrel::inspector::EditResult::done);
    ASSERT_EQ(tavrel::inspector::editTaxValue(*doc, 7, QStringLiteral("0.20"), QLocale::c()), tavrel::inspector::EditResult::done);
    // A tenth that passed through a binary double can show up as 0.1000000000000000055, and the
    // run of zeros would give it away.
    EXPECT_FALSE(doc->taxDetailsJson().contains(QStringLiteral("0000"))) << doc->taxDetailsJson().toStdString();
    EXPECT_TRUE(doc->taxDetailsJson().contains(QStringLiteral("0.1"))) << doc->taxDetailsJson().toStdString();
    // The total follows the two rates: 0.10 + 0.20 gives 0.3 exactly, where doubles would give
    // 0.30000000000000004.
    EXPECT_EQ(doc->tax(), Decimal::fromString(u"0.3"));
    EXPECT_EQ(tavrel::inspector::editTaxValue(*doc, 19, QStringLiteral("zero"), QLocale::c()),
              tavrel::inspector::EditResult::unreadable);
    EXPECT_EQ(tavrel::model::taxForRate(*doc, 19), Decimal::fromString(u"0.10")) << "an unreadable value changes nothing";
}

TEST(InspectorEdits, TheRateButtonSetsTheTaxTheGrossContains)
{
    inspectortest::BareStore store;
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(store.moc.get());
    doc->setGross(Decimal::fromString(u"119.00"));
    // The tax at 7 percent is there beforehand so that its removal by the button can be seen.
    tavrel::model::qzSetTaxDetail(*doc, 7, Decimal::fromString(u"1.00"));
    ASSERT_EQ(tavrel::inspector::editTaxFromGross(*doc, 19), tavrel::inspector::EditResult::done);
    // The gross already contains the tax: 119.00 * 19 / 119 = 19.00, not 19 percent of 119.00.
    EXPECT_EQ(tavrel::model::taxForRate(*doc, 19), Decimal::fromString(u"19.00"));
    EXPECT_FALSE(tavrel::model::taxForRate(*doc, 7)) << "the one rate's tax replaces the others";
    EXPECT_EQ(doc->tax(), Decimal::fromString(u"19.00"));
    doc->setGross(Decimal::fromString(u"10.00"));
    ASSERT_EQ(tavrel::inspector::editTaxFromGross(*doc, 7.7), tavrel::inspector::EditResult::done);
    // A rate may have a fraction: 10.00 * 7.7 / 107.7 = 0.7149, rounded to 0.71.
    EXPECT_EQ(tavrel::model::taxForRate(*doc, 7.7), Decimal::fromString(u"0.71"));
}
