// The banking application's transaction rows as they arrive on the
// clipboard, and the records made of them.
#include "pastefixture.h"

#include "foundation/qzjson.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using tavrel::foundation::QzJSONValue;
using tavrel::import::moneyMoneyRecord;
using tavrel::import::parsePastedPropertyList;

// Wraps the members of one row into a complete XML property list, so that the tests spell out only
// what matters to them. The body is inserted as it is and must be valid XML; the row is then found
// at transactions/0.
QByteArray plistWithRow(const QString &rowBody)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict><key>transactions</key><array><dict>%1</dict></array></dict></plist>")
        .arg(rowBody)
        .toUtf8();
}

// One row as it arrives and the texts expected in its record. Expected values are texts, so an
// amount is compared digit by digit and not within a tolerance.
struct RowCase
{
    const char *name;
    const char *rowBody; // the members of the row dictionary
    // The amount without its sign: -42.5 gives "42.5". A whole number gets one decimal, so the
    // integer 100 gives "100.0".
    const char *gross;   // "" when the row is skipped
    // Takes over the sign that the gross amount loses. Only an amount above zero gives "true"; 0
    // and -42.5 both give "false".
    const char *isCredit;
    const char *contact;  // "<absent>" when not set
    // The last part of the row's category path: Business\Travel\Train gives Train. A path of
    // nothing but backslashes has no such part, and the category is then not set.
    const char *category; // "<absent>" when not set
};

class MoneyMoneyRows : public ::testing::TestWithParam<RowCase>
{
};

// Sends each row through the parser and the conversion, as a paste does, so a digit lost in either
// step shows.
TEST_P(MoneyMoneyRows, BecomeRecordsWithExactAmounts)
{
    const RowCase &c = GetParam();
    const auto parsed = parsePastedPropertyList(plistWithRow(QString::fromUtf8(c.rowBody)));
    ASSERT_TRUE(parsed);
    const QzJSONValue &row = pastetest::at(*parsed, QStringLiteral("transactions/0"));
    ASSERT_EQ(row.kind(), QzJSONValue::Kind::object);
    const auto record = moneyMoneyRecord(row.toObject());
    // An empty gross marks a row that must give no record, because its amount is missing or is
    // text. The other expected fields of such a case are never compared.
    if (QString::fromUtf8(c.gross).isEmpty()) {
        EXPECT_FALSE(record);
        return;
    }
    ASSERT_TRUE(record);
    const QzJSONValue value(*record);
    EXPECT_EQ(pastetest::leafText(pastetest::at(value, QStringLiteral("amountsOriginal/gross"))), QString::fromUtf8(c.gross));
    EXPECT_EQ(pastetest::leafText(value[QStringLiteral("isCredit")]), QString::fromUtf8(c.isCredit));
    EXPECT_EQ(pastetest::leafText(value[QStringLiteral("contact")]), QString::fromUtf8(c.contact));
    EXPECT_EQ(pastetest::leafText(value[QStringLiteral("category")]), QString::fromUtf8(c.category));
    // Checked for every record, whatever the row holds: the tag names the source.
    EXPECT_EQ(pastetest::leafText(pastetest::at(value, QStringLiteral("tags/0"))), QStringLiteral("MoneyMoney"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MoneyMoneyRows,
    ::testing::Values(
        RowCase{"payment", "<key>amount</key><real>-42.5</real><key>name</key><string>Bakery</string>", "42.5", "false",
                "Bakery", "<absent>"},
        RowCase{"incoming", "<key>amount</key><integer>100</integer>", "100.0", "true", "<absent>", "<absent>"},
        RowCase{"zero", "<key>amount</key><real>0</real>", "0.0", "false", "<absent>", "<absent>"},
        // A 32-bit float would give 1234567.9 and 16777216.0.
        RowCase{"cents kept", "<key>amount</key><real>-1234567.89</real>", "1234567.89", "false", "<absent>", "<absent>"},
        RowCase{"beyond float", "<key>amount</key><real>16777217.01</real>", "16777217.01", "true", "<absent>",
                "<absent>"},
        RowCase{"many digits", "<key>amount</key><real>-0.30000000000000004</real>", "0.30000000000000004", "false",
                "<absent>", "<absent>"},
        RowCase{"category path", "<key>amount</key><real>-3</real><key>category</key><string>Business\\Travel\\Train</string>",
                "3.0", "false", "<absent>", "Train"},
        RowCase{"category backslashes", "<key>amount</key><real>-3</real><key>category</key><string>\\\\</string>", "3.0",
                "false", "<absent>", "<absent>"},
        RowCase{"name not text", "<key>amount</key><real>-3</real><key>name</key><integer>7</integer>", "3.0", "false",
                "<absent>", "<absent>"},
        RowCase{"amount as text", "<key>amount</key><string>-12.5</string>", "", "", "", ""},
        RowCase{"no amount", "<key>purpose</key><string>rent</string>", "", "", "", ""}),
    [](const ::testing::TestParamInfo<RowCase> &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "category
        // path" becomes category_path. Two names that differ only in other characters would clash.
        std::string name = info.param.name;
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char can have.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Follows each member of a full row to its place in the record, then makes two records from rows
// without an id.
TEST(MoneyMoneyRecord, TakesOverTheRowsValuesAndMakesItsId)
{
    const auto parsed = parsePastedPropertyList(plistWithRow(QStringLiteral(
        "<key>id</key><integer>4711</integer><key>amount</key><real>-19.99</real>"
        "<key>bookingDate</key><date>2024-03-01T12:00:00Z</date><key>purpose</key><string>Rent March</string>"
        "<key>currency</key><string>EUR</string><key>accountNumber</key><string>DE02120300000000202051</string>")));
    ASSERT_TRUE(parsed);
    const auto record = moneyMoneyRecord(pastetest::at(*parsed, QStringLiteral("transactions/0")).toObject());
    ASSERT_TRUE(record);
    const QzJSONValue value(*record);
    // The row's own id is kept behind the prefix, so 4711 gives the same record id at each paste.
    EXPECT_EQ(value[QStringLiteral("id")].toString(), QStringLiteral("MoneyMoney-4711"));
    // The names change on the way: purpose becomes title and accountNumber becomes iban.
    EXPECT_EQ(value[QStringLiteral("title")].toString(), QStringLiteral("Rent March"));
    EXPECT_EQ(value[QStringLiteral("iban")].toString(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(pastetest::at(value, QStringLiteral("amountsOriginal/currency")).toString(), QStringLiteral("EUR"));
    // A date stays a date for the JSON import.
    ASSERT_EQ(value[QStringLiteral("date")].kind(), QzJSONValue::Kind::other);
    EXPECT_EQ(value[QStringLiteral("date")].otherValue().toDateTime(), QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00Z"), Qt::ISODate));
    // The row has no members for these two, and they must stay null instead of being filled from
    // others.
    EXPECT_TRUE(value[QStringLiteral("datePayment")].isNull());
    EXPECT_TRUE(value[QStringLiteral("notes")].isNull());

    // Without an id, each paste makes a new one.
    const auto first = moneyMoneyRecord({{QStringLiteral("amount"), 5}});
    // Same content as the first, so only a newly made id can tell the two records apart. An amount
    // alone is enough for a record.
    const auto second = moneyMoneyRecord({{QStringLiteral("amount"), 5}});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->at(QStringLiteral("id")).toString().startsWith(QLatin1String("MoneyMoney-")));
    EXPECT_NE(first->at(QStringLiteral("id")).toString(), second->at(QStringLiteral("id")).toString());
}

// The same parser takes JSON and XML property lists. Input it cannot read gives no value at all,
// never a partial one.
TEST(PastedPropertyList, ReadsJsonWithDecimalsAndRefusesOtherBytes)
{
    const auto json = parsePastedPropertyList(R"({"transactions":[{"amount":-1234567.89}]})");
    ASSERT_TRUE(json);
    // The amount is read as a decimal: a 32-bit float would already lose the last cents here.
    EXPECT_EQ(pastetest::at(*json, QStringLiteral("transactions/0/amount")).toDecimal().toString(),
              QStringLiteral("-1234567.89"));
    EXPECT_FALSE(parsePastedPropertyList("bplist00\x01\x02"));
    // The inner dictionary is never closed, so the key read before the error must not come back as
    // a result.
    EXPECT_FALSE(parsePastedPropertyList("<plist><dict><key>a</key></plist>"));
}

} // namespace
