// The detail's core without widgets: page space onto the drawn page, the
// script's answers read into found values, their highlights and checks.
#include "detail/foundvalues.h"
#include "detail/kvvalueactions.h"
#include "detail/pagegeometry.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

using namespace tavrel::detail;
using testsupport::dec;

namespace {

struct GeometryRow
{
    const char *name;
    // Clockwise degrees. Negative quarter turns are allowed, and -90 must act like 270.
    int rotation;
    double scale;
    QRectF page; // page space, y up
    QRectF view; // expected
};

class Geometry : public ::testing::TestWithParam<GeometryRow>
{
};

// A 200 x 100 point page drawn with its top left at (10, 20).
TEST_P(Geometry, MapsPageSpaceOntoTheDrawnPageAndBack)
{
    const GeometryRow &row = GetParam();
    // The size is that of the unturned page. At 90 and 270 degrees the drawn page is 100 points
    // wide and 200 high before scaling.
    const PageGeometry g{QSizeF(200, 100), row.rotation, row.scale, QPointF(10, 20)};
    const QRectF view = g.toView(row.page);
    EXPECT_NEAR(view.x(), row.view.x(), 1e-9);
    EXPECT_NEAR(view.y(), row.view.y(), 1e-9);
    EXPECT_NEAR(view.width(), row.view.width(), 1e-9);
    EXPECT_NEAR(view.height(), row.view.height(), 1e-9);
    // The centre is compared because it stays the centre under every quarter turn and flip,
    // whereas a box's top left corner becomes another corner.
    const QPointF back = g.toPage(view.center());
    EXPECT_NEAR(back.x(), row.page.center().x(), 1e-9);
    EXPECT_NEAR(back.y(), row.page.center().y(), 1e-9);
    EXPECT_TRUE(g.viewRect().contains(view)) << "a box on the page stays on the drawn page";
}

// Upright at scale 2, the box spans y 80 to 90, so its top lies 10 points below the page's top: y
// = 20 + 10 * 2 = 40 and x = 10 + 10 * 2 = 30. Turned right, page y runs to the right and page x
// downwards: x = 10 + 80 = 90, y = 20 + 10 = 30, and width and height swap.
INSTANTIATE_TEST_SUITE_P(
    Rotations, Geometry,
    ::testing::Values(GeometryRow{"upright_at_200_percent", 0, 2.0, QRectF(10, 80, 30, 10), QRectF(30, 40, 60, 20)},
                      GeometryRow{"turned_right", 90, 1.0, QRectF(10, 80, 30, 10), QRectF(90, 30, 10, 30)},
                      GeometryRow{"upside_down", 180, 1.0, QRectF(10, 80, 30, 10), QRectF(170, 100, 30, 10)},
                      GeometryRow{"turned_left_at_half", 270, 0.5, QRectF(10, 80, 30, 10), QRectF(15, 100, 5, 15)},
                      GeometryRow{"minus_a_quarter_is_turned_left", -90, 0.5, QRectF(10, 80, 30, 10),
                                  QRectF(15, 100, 5, 15)}),
    [](const auto &info) { return std::string(info.param.name); });

QVariantMap entry(const QString &type, const QVariant &value, QVariantMap box = {})
{
    // An empty map means the default box, so a row that tests a malformed box has to pass at least
    // one key.
    if (box.isEmpty())
        box = {{"x", 10.0}, {"y", 20.0}, {"w", 30.0}, {"h", 8.0}};
    return {{"type", type}, {"value", value}, {"box", box}};
}

// Builds the nesting the reader expects: the list sits under "found" inside "info", next to the
// "success" flag.
QVariantMap answerOf(const QVariantList &found, bool success = true)
{
    return {{"success", success}, {"info", QVariantMap{{"found", found}}}};
}

struct AnswerRow
{
    const char *name;
    QVariantMap answer;
    int count;
    const char *firstKind; // "number", "date", "iban", "vatid", "identifier" or ""
};

// Names the element's dynamic type so that rows can state it as text. "identifier" is the fallback
// for whatever matches none of the casts, so a new kind of element needs its own branch here.
const char *kindOf(const KVFoundElement &e)
{
    if (dynamic_cast<const KVFoundNumber *>(&e))
        return "number";
    if (dynamic_cast<const KVFoundDate *>(&e))
        return "date";
    if (dynamic_cast<const KVFoundIBAN *>(&e))
        return "iban";
    if (dynamic_cast<const KVFoundVatId *>(&e))
        return "vatid";
    return "identifier";
}

class ScriptAnswer : public ::testing::TestWithParam<AnswerRow>
{
};

TEST_P(ScriptAnswer, GivesOneValuePerWellFormedEntry)
{
    const AnswerRow &row = GetParam();
    const std::vector<FoundValue> values = foundValuesOfAnswer(row.answer, 2);
    // Fatal on a mismatch, because front() below needs a value to be there.
    ASSERT_EQ(int(values.size()), row.count);
    if (row.count > 0) {
        EXPECT_STREQ(kindOf(*values.front().element), row.firstKind);
        // The page index is not part of the answer; it is the 2 passed in by the caller, stamped
        // on the value.
        EXPECT_EQ(values.front().pageIndex, 2);
        EXPECT_EQ(values.front().pageBox, QRectF(10, 20, 30, 8));
    }
}

// A bad entry is dropped without spoiling its neighbours: of "total" and "amount" only the amount
// remains. Types are strict: a day must be a whole number, so 1.5 and the text "19794" give
// nothing, and a box needs all four sides as numbers. A missing success flag or a list of the
// wrong type gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Entries, ScriptAnswer,
    ::testing::Values(
        AnswerRow{"amount", answerOf({entry("amount", 119.0)}), 1, "number"},
        AnswerRow{"day", answerOf({entry("day", 19794)}), 1, "date"},
        AnswerRow{"iban_vatid_identifier", answerOf({entry("iban", "DE89370400440532013000"), entry("vatid", "DE136695976"),
                                                     entry("identifier", "RE-2024-17")}),
                  3, "iban"},
        AnswerRow{"day_of_one_and_a_half", answerOf({entry("day", 1.5)}), 0, ""},
        AnswerRow{"day_as_text", answerOf({entry("day", "19794")}), 0, ""},
        AnswerRow{"amount_as_text", answerOf({entry("amount", "119.00")}), 0, ""},
        AnswerRow{"type_total_left_out_others_kept", answerOf({entry("total", 5.0), entry("amount", 5.0)}), 1, "number"},
        AnswerRow{"box_without_height", answerOf({entry("amount", 5.0, {{"x", 1.0}, {"y", 1.0}, {"w", 1.0}})}), 0, ""},
        AnswerRow{"box_with_a_text", answerOf({entry("amount", 5.0, {{"x", "1"}, {"y", 1.0}, {"w", 1.0}, {"h", 1.0}})}), 0, ""},
        AnswerRow{"no_success", answerOf({entry("amount", 5.0)}, false), 0, ""},
        AnswerRow{"found_not_a_list", QVariantMap{{"success", true}, {"info", QVariantMap{{"found", "x"}}}}, 0, ""},
        AnswerRow{"empty", QVariantMap{}, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptAnswerAmounts, AreRoundedToCents)
{
    // The values are kept in a local since they own the element that the pointer below refers to.
    const auto values = foundValuesOfAnswer(answerOf({entry("amount", 19.004)}), 0);
    ASSERT_EQ(values.size(), 1u);
    const auto *number = dynamic_cast<const KVFoundNumber *>(values.front().element.get());
    ASSERT_TRUE(number && number->decimalNumber());
    // 19.004 arrives as a double and must leave as exactly 19.00, so that it can equal a
    // document's amount.
    EXPECT_EQ(*number->decimalNumber(), dec("19.00"));
}

struct HighlightRow
{
    const char *name;
    // Shared ownership lets the rows be copied, as GoogleTest does with parameters, without
    // copying the element.
    std::shared_ptr<const KVFoundElement> element;
    FoundComparison document;
    bool taxKey;
    bool highlighted;
    QColor color;
};

class Highlight : public ::testing::TestWithParam<HighlightRow>
{
};

TEST_P(Highlight, MarksWhatTheDocumentHoldsInItsKindsColour)
{
    const HighlightRow &row = GetParam();
    const FoundHighlight h = highlightOf(*row.element, row.document, row.taxKey);
    EXPECT_EQ(h.highlighted, row.highlighted);
    // The colour is checked even when nothing is highlighted, so it has to be set in that case
    // too.
    EXPECT_EQ(h.color, row.color);
}

FoundComparison withGross(const char *gross, std::vector<tavrel::foundation::Decimal> taxes = {})
{
    FoundComparison c;
    c.gross = dec(gross);
    c.taxes = std::move(taxes);
    return c;
}

FoundComparison withContact(const QString &iban, const QString &vat, const QString &docIban = {})
{
    FoundComparison c;
    c.hasContact = true;
    c.contactIban = iban;
    c.contactVatId = vat;
    c.iban = docIban;
    return c;
}

// A match decides the colour first: 119.00 equals the gross 119 and keeps the amount colour even
// with the tax key. Without a match the key decides, so 5 gets the tax colour but no highlight.
// Zero never matches a gross of zero, yet it does match a zero listed among the taxes. A VAT ID
// counts only if the contact has the same one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Highlight,
    ::testing::Values(
        HighlightRow{"gross", std::make_shared<KVFoundNumber>(dec("119.00")), withGross("119"), false, true, foundcolor::amount()},
        HighlightRow{"gross_with_tax_key_keeps_amount_colour", std::make_shared<KVFoundNumber>(dec("119.00")), withGross("119"),
                     true, true, foundcolor::amount()},
        HighlightRow{"tax", std::make_shared<KVFoundNumber>(dec("19.00")), withGross("119", {dec("19")}), false, true,
                     foundcolor::tax()},
        HighlightRow{"zero_is_no_gross", std::make_shared<KVFoundNumber>(dec("0")), withGross("0"), false, false,
                     foundcolor::amount()},
        HighlightRow{"zero_tax_counts", std::make_shared<KVFoundNumber>(dec("0")), withGross("0", {dec("0")}), false, true,
                     foundcolor::tax()},
        HighlightRow{"neither_with_tax_key", std::make_shared<KVFoundNumber>(dec("5")), withGross("119"), true, false,
                     foundcolor::tax()},
        HighlightRow{"contact_iban", std::make_shared<KVFoundIBAN>("DE89370400440532013000"),
                     withContact("DE89370400440532013000", {}), false, true, foundcolor::iban()},
        HighlightRow{"vat_id_only_the_contacts", std::make_shared<KVFoundVatId>("DE136695976"), withContact({}, {}), false,
                     false, foundcolor::vatId()}),
    [](const auto &info) { return std::string(info.param.name); });

struct RateRow
{
    const char *name;
    // Amounts are text turned into decimals, so that cents such as 1.60 are exact and no binary
    // rounding enters the comparison.
    const char *gross;
    const char *tax;
    std::optional<double> rate;
};

class Rate : public ::testing::TestWithParam<RateRow>
{
};

TEST_P(Rate, IsTheConfiguredRateWhoseTaxToTheCentItIs)
{
    const RateRow &row = GetParam();
    // 7 and 19 are the configured rates; another rate can still be the result, as the rows show.
    EXPECT_EQ(KVValueActions::rateFromGrossWithTax(dec(row.gross), dec(row.tax), {7.0, 19.0}), row.rate);
}

// A gross of 10.00 at 19 percent holds 10 * 19 / 119 = 1.5966 of tax, which is 1.60 to the cent,
// so the rate is 19 although 1.60 / 8.40 is about 19.05 percent. For 110.00 with 10.00 neither
// configured rate fits (7.20 and 17.56), so the rate comes from the amounts: 10 / 100 is 10
// percent. A gross of zero gives no rate.
INSTANTIATE_TEST_SUITE_P(Rates, Rate,
                         ::testing::Values(RateRow{"exact", "119.00", "19.00", 19.0},
                                           RateRow{"rounded_invoice", "10.00", "1.60", 19.0},
                                           RateRow{"reduced", "10.70", "0.70", 7.0},
                                           RateRow{"other_rate", "110.00", "10.00", 10.0},
                                           RateRow{"no_gross", "0", "1.40", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Selection, CollapsesWhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(KVValueActions::collapsedSelection(QStringLiteral(" Invoice\n 2024-17 \t")), QStringLiteral("Invoice 2024-17"));
    // Qt treats null and empty strings as equal, so this asks only that no text is left.
    EXPECT_EQ(KVValueActions::collapsedSelection(QStringLiteral(" \n\t ")), QString());
}

} // namespace
