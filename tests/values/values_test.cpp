// The one reading of IBANs and VAT identification numbers: what a value
// action, the inspector, the credit transfer, the library settings and the
// kit's fields take, store and pay to.
#include "values/iban.h"
#include "values/vatid.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavrel::values;

namespace {

struct CheckRow
{
    const char *name;
    bool vat; // else IBAN
    QString input;
    std::optional<QString> checked;
};

void PrintTo(const CheckRow &row, std::ostream *os)
{
    *os << row.name;
}

class ValueCheck : public ::testing::TestWithParam<CheckRow>
{
};

TEST_P(ValueCheck, PassesOnlyWellFormedValues)
{
    const CheckRow &row = GetParam();
    EXPECT_EQ(row.vat ? checkedVatId(row.input) : checkedIban(row.input), row.checked);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueCheck,
    ::testing::Values(CheckRow{"iban_in_groups", false, "DE89 3704 0044 0532 0130 00", "DE89370400440532013000"},
                      CheckRow{"iban_in_lower_case", false, "de89370400440532013000", "DE89370400440532013000"},
                      CheckRow{"iban_with_wrong_check_digits", false, "DE88370400440532013000", std::nullopt},
                      CheckRow{"iban_too_short", false, "DE8937040044053201300", std::nullopt},
                      CheckRow{"plain_word_as_iban", false, "Invoice", std::nullopt},
                      // Copied from a PDF or a web page: no-break and thin spaces
                      // between the groups, a line break inside.
                      CheckRow{"iban_with_no_break_spaces", false, QString::fromUtf8("DE89\u00a03704\u202f0044\u2009""0532\n0130 00"),
                               "DE89370400440532013000"},
                      // Marks other than blanks make no IBAN: kept, they would be
                      // stored and then refused by the credit transfer.
                      CheckRow{"iban_with_dashes", false, "DE89-3704-0044-0532-0130-00", std::nullopt},
                      CheckRow{"iban_with_dots", false, "AT61.1904.3002.3457.3201", std::nullopt},
                      CheckRow{"iban_with_a_label", false, "IBAN DE89370400440532013000", std::nullopt},
                      // Its MOD 97-10 sum holds with the letters read as numbers.
                      CheckRow{"iban_with_letters_as_check_digits", false, "DECZ370400440532013000", std::nullopt},
                      CheckRow{"iban_of_no_country", false, "XY89370400440532013000", std::nullopt},
                      CheckRow{"iban_letter_where_digits_belong", false, "GB29NWBK6016133192681X", std::nullopt},
                      CheckRow{"iban_with_letters_in_its_layout", false, "gb82 west 1234 5698 7654 32", "GB82WEST12345698765432"},
                      CheckRow{"iban_empty", false, "", std::nullopt},
                      CheckRow{"iban_only_blanks", false, "   ", std::nullopt},
                      CheckRow{"iban_country_only", false, "DE", std::nullopt},
                      CheckRow{"iban_non_latin_digits", false, QString::fromUtf8("DE٨٩370400440532013000"), std::nullopt},
                      CheckRow{"german_vat_id", true, "DE 136 695 976", "DE136695976"},
                      CheckRow{"german_vat_id_wrong_check_digit", true, "DE136695977", std::nullopt},
                      CheckRow{"austrian_vat_id", true, "ATU12345678", "ATU12345678"},
                      CheckRow{"dutch_vat_id", true, "NL123456789B01", "NL123456789B01"},
                      CheckRow{"swiss_vat_id_with_dots", true, "CHE-123.456.789 MWST", "CHE123456789MWST"},
                      CheckRow{"unknown_country", true, "ZZ123456789", std::nullopt},
                      CheckRow{"word_as_vat_id", true, "Invoice", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct CompactRow
{
    const char *name;
    QString input;
    QString compact;
};

void PrintTo(const CompactRow &row, std::ostream *os)
{
    *os << row.name;
}

class Compact : public ::testing::TestWithParam<CompactRow>
{
};

// What a typed IBAN is stored as before (or without) its check: blanks out,
// capitals, every other character kept so the check can still refuse it.
TEST_P(Compact, DropsOnlyBlanksAndRaisesLetters)
{
    EXPECT_EQ(compactIban(GetParam().input), GetParam().compact);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Compact,
    ::testing::Values(CompactRow{"groups", "de12 3456", "DE123456"},
                      CompactRow{"tabs_and_breaks", "DE12\t34\r\n56", "DE123456"},
                      CompactRow{"no_break_space", QString::fromUtf8("DE12\u00a03456"), "DE123456"},
                      CompactRow{"dashes_kept", "de12-3456", "DE12-3456"},
                      CompactRow{"empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Every country's form as the finder and the feature script read it: the
// length is the code, the check digits and the layout.
TEST(IbanCountries, EachLayoutFillsItsLength)
{
    ASSERT_FALSE(ibanCountries().isEmpty());
    for (auto it = ibanCountries().cbegin(); it != ibanCountries().cend(); ++it) {
        EXPECT_EQ(it.key().size(), 2) << it.key().toStdString();
        EXPECT_EQ(4 + it->layout.size(), it->length) << it.key().toStdString();
        for (const QChar c : it->layout)
            EXPECT_TRUE(c == u'F' || c == u'A' || c == u'U') << it.key().toStdString();
    }
}

} // namespace
