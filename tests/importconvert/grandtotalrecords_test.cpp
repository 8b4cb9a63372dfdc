/*
 * Feeds hand-built GrandTotal entries through grandTotalRecord and grandTotalRecords and checks
 * the records that come out. A table drives the single-entry checks: grandTotalCases alters one
 * complete entry per case and pairs it with the expected fields, and the parameterised test
 * compares them one by one. Three plain tests cover whole lists: which entries are skipped, which
 * input is rejected altogether, and what the log may contain. Each of those puts a log capture in
 * place before the conversion runs, since the messages are part of what is checked.
 */
#include "import/convert/grandtotalrecords.h"
#include "import/queue/kvimport.h"

#include "common/logcapture.h"

#include "foundation/decimal.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzjson.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Kind = QzJSONValue::Kind;
using namespace tavrel::import;

namespace {

// An invoice as GrandTotal hands it over.
QVariantMap fullEntry()
{
    // The two dates differ in form on purpose: dateSent is ISO text and datePaid a QDateTime, so
    // both forms are read in every case that leaves them alone. The tags text has blanks, an empty
    // part and a line break, and must come out as just Alpha and Beta.
    return {
        {QStringLiteral("uid"), QStringLiteral("GT-1001")},
        {QStringLiteral("name"), QStringLiteral("Invoice 1001")},
        {QStringLiteral("dateSent"), QStringLiteral("2024-03-01T10:00:00Z")},
        {QStringLiteral("datePaid"), QDateTime(QDate(2024, 3, 20), QTime(12, 0), QTimeZone::utc())},
        {QStringLiteral("notes"), QStringLiteral("Thanks")},
        {QStringLiteral("grossAsString"), QStringLiteral("1190.00")},
        {QStringLiteral("currency"), QStringLiteral("EUR")},
        {QStringLiteral("taxes"), QVariantList{QVariantMap{{QStringLiteral("rateAsString"), QStringLiteral("19")},
                                                           {QStringLiteral("taxAsString"), QStringLiteral("190.00")}}}},
        {QStringLiteral("customFields"), QVariantMap{{QStringLiteral("tags"), QStringLiteral("  Alpha , ,Beta \n")}}},
        {QStringLiteral("clientName"), QStringLiteral("Example GmbH")},
        {QStringLiteral("url"), QStringLiteral("https://example.com/invoice-1001.pdf")},
    };
}

// Works on its own copy of the entry, so calls can be nested to change several keys.
QVariantMap with(QVariantMap entry, const QString &key, const QVariant &value)
{
    // An invalid QVariant means "take the key out", which is how a case tells a missing key from
    // one holding the wrong type.
    if (value.isValid())
        entry.insert(key, value);
    else
        entry.remove(key);
    return entry;
}

// The content is a QVariant rather than a text so that a case can also attach something that is
// not text.
QVariantMap withEInvoice(QVariantMap entry, const QVariant &content)
{
    entry.insert(QStringLiteral("einvoices"),
                 QVariantMap{{QStringLiteral("files"), QVariantList{QVariantMap{{QStringLiteral("content"), content}}}}});
    return entry;
}

const QzJSONValue &at(const QzJSONValue::Object &record, const char *key)
{
    // Static because the function returns a reference, which must stay valid after the call when
    // the key is missing.
    static const QzJSONValue absent;
    const auto it = record.find(QString::fromLatin1(key));
    return it == record.end() ? absent : it->second;
}

// Keeps the order and any duplicates, so comparing the result with a list checks both.
QStringList textsOf(const QzJSONValue &list)
{
    QStringList texts;
    for (const QzJSONValue &v : list.toArray())
        texts.append(v.toString());
    return texts;
}

// What a case expects of its record; a null optional text means a null value.
struct GrandTotalCase
{
    const char *name;
    QVariantMap entry;
    // std::nullopt expects a null value, while an empty QString would expect a value of kind
    // string that is empty.
    std::optional<QString> title;
    std::optional<QString> notes;
    std::optional<QString> date; // ISO text in UTC
    std::optional<QString> gross;
    std::optional<QString> currency;
    // Rate first, then tax amount, in the order the record's tax lines are expected in.
    std::vector<std::pair<QString, QString>> taxes;
    QStringList tags;
    std::optional<QString> contact;
    bool hasPDF;
    // The expected bytes of the attached XML; without a value the record must have no
    // assetOriginal at all.
    std::optional<QByteArray> eInvoiceXML;
};

// GoogleTest prints the parameter of a failing case through this operator, so the report shows the
// case's name.
std::ostream &operator<<(std::ostream &os, const GrandTotalCase &c) { return os << c.name; }

class GrandTotalEntries : public ::testing::TestWithParam<GrandTotalCase>
{
};

// A failed ASSERT leaves only this helper, and the calling test goes on with its next field. The
// key is passed along only to label the failure.
void expectText(const QzJSONValue &value, const std::optional<QString> &expected, const char *key)
{
    if (expected) {
        ASSERT_EQ(value.kind(), Kind::string) << key;
        EXPECT_EQ(value.toString(), *expected) << key;
    } else {
        EXPECT_TRUE(value.isNull()) << key;
    }
}

void expectDecimal(const QzJSONValue &value, const QString &expected, const char *key)
{
    ASSERT_EQ(value.kind(), Kind::decimal) << key;
    // Compares numbers, not spelling: the entry's "1190.00" matches an expected "1190". The
    // expected text must itself be a valid number, as the parsed result is dereferenced unchecked.
    EXPECT_EQ(value.toDecimal(), *Decimal::fromString(expected)) << key;
}

TEST_P(GrandTotalEntries, BecomeNewConfirmedCreditDocuments)
{
    const GrandTotalCase &c = GetParam();
    const auto record = grandTotalRecord(c.entry);
    // Everything below dereferences the record, so the test has to stop here if there is none.
    ASSERT_TRUE(record);

    // Outside records name no document: never an update, un-archive or flag.
    for (const QString &key : {QStringLiteral("id"), QStringLiteral("onDuplicateFlag"),
                               QStringLiteral("onDuplicateUnarchive"), QStringLiteral("onDuplicateIncludeKeys")})
        EXPECT_EQ(record->count(key), 0u) << key.toStdString();

    expectText(at(*record, "title"), c.title, "title");
    expectText(at(*record, "notes"), c.notes, "notes");
    expectText(at(*record, "contact"), c.contact, "contact");
    if (c.date) {
        const QzJSONValue &date = at(*record, "date");
        ASSERT_EQ(date.kind(), Kind::other);
        // Converted to UTC before it is written as text, so the outcome does not depend on the
        // time zone the date is held in.
        EXPECT_EQ(date.otherValue().toDateTime().toUTC().toString(Qt::ISODate), *c.date);
    } else {
        EXPECT_TRUE(at(*record, "date").isNull());
    }
    // Only the kind is checked; no case changes datePaid, so a payment date is expected in all of
    // them.
    EXPECT_EQ(at(*record, "datePayment").kind(), Kind::other);

    const QzJSONValue &amounts = at(*record, "amountsOriginal");
    // The amounts object must be there even when gross and currency are null, as in the "wrong
    // types" case.
    ASSERT_EQ(amounts.kind(), Kind::object);
    if (c.gross)
        expectDecimal(amounts[QStringLiteral("gross")], *c.gross, "gross");
    else
        EXPECT_TRUE(amounts[QStringLiteral("gross")].isNull());
    expectText(amounts[QStringLiteral("currency")], c.currency, "currency");
    const QzJSONValue &taxes = amounts[QStringLiteral("taxDetails")];
    ASSERT_EQ(taxes.kind(), Kind::array);
    // Must hold before the loop, which indexes the record's tax lines by the number of expected
    // ones.
    ASSERT_EQ(taxes.toArray().size(), c.taxes.size());
    for (std::size_t i = 0; i < c.taxes.size(); ++i) {
        const auto &pair = taxes.toArray()[i].toArray();
        ASSERT_EQ(pair.size(), 2u);
        expectDecimal(pair[0], c.taxes[i].first, "rate");
        expectDecimal(pair[1], c.taxes[i].second, "tax");
    }

    EXPECT_EQ(at(*record, "isConfirmed"), QzJSONValue(true));
    EXPECT_EQ(at(*record, "isCredit"), QzJSONValue(true));
    EXPECT_EQ(textsOf(at(*record, "tags")), c.tags);

    const QzJSONValue &asset = at(*record, "asset");
    if (c.hasPDF) {
        ASSERT_EQ(asset.kind(), Kind::object);
        EXPECT_EQ(asset[QStringLiteral("name")].toString(), QStringLiteral("grandtotal.pdf"));
        EXPECT_EQ(asset[QStringLiteral("mime")].toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(asset[QStringLiteral("url")].toString(), QStringLiteral("https://example.com/invoice-1001.pdf"));
    } else {
        // A record without a PDF is expected to lack the asset, whereas a missing title or date is
        // expected as null.
        EXPECT_TRUE(asset.isAbsent());
    }
    const QzJSONValue &original = at(*record, "assetOriginal");
    if (c.eInvoiceXML) {
        ASSERT_EQ(original.kind(), Kind::object);
        EXPECT_EQ(original[QStringLiteral("data")].toData(), *c.eInvoiceXML);
        EXPECT_EQ(original[QStringLiteral("name")].toString(), QStringLiteral("grandtotal.xml"));
        EXPECT_EQ(original[QStringLiteral("mime")].toString(), QStringLiteral("application/xml"));
    } else {
        EXPECT_TRUE(original.isAbsent());
    }
}

const QStringList kTags{QStringLiteral("GrandTotal"), QStringLiteral("Alpha"), QStringLiteral("Beta")};
const std::vector<std::pair<QString, QString>> kTax{{QStringLiteral("19"), QStringLiteral("190")}};

// Pairs an entry with what the unaltered fullEntry gives. A case that changes the outcome then
// overwrites just the fields concerned, so the others are checked to be unaffected.
GrandTotalCase fullCase(const char *name, QVariantMap entry)
{
    return {name,
            std::move(entry),
            QStringLiteral("Invoice 1001"),
            QStringLiteral("Thanks"),
            QStringLiteral("2024-03-01T10:00:00Z"),
            QStringLiteral("1190"),
            QStringLiteral("EUR"),
            kTax,
            kTags,
            QStringLiteral("Example GmbH"),
            true,
            std::nullopt};
}

std::vector<GrandTotalCase> grandTotalCases()
{
    std::vector<GrandTotalCase> cases;
    cases.push_back(fullCase("complete entry", fullEntry()));

    GrandTotalCase einvoice = fullCase("e-invoice attached", withEInvoice(fullEntry(), QStringLiteral("<Invoice>ü</Invoice>")));
    einvoice.tags.append(QStringLiteral("e-invoice"));
    // The ü takes two bytes in UTF-8, so the comparison also fails if the text is stored in
    // another encoding such as Latin-1.
    einvoice.eInvoiceXML = QStringLiteral("<Invoice>ü</Invoice>").toUtf8();
    cases.push_back(einvoice);

    // Content that is not text counts as no e-invoice: the expectation stays that of the plain
    // entry, with neither the extra tag nor an assetOriginal.
    cases.push_back(fullCase("e-invoice content not text", withEInvoice(fullEntry(), 42)));

    // The description stands in only when the notes key is missing. Here notes is present with the
    // number 7, so the record's notes are null although a description exists.
    GrandTotalCase notesNotText = fullCase("notes not text hides description",
                                           with(with(fullEntry(), QStringLiteral("notes"), 7),
                                                QStringLiteral("description"), QStringLiteral("Desc")));
    notesNotText.notes.reset();
    cases.push_back(notesNotText);

    GrandTotalCase description = fullCase("description without notes",
                                          with(with(fullEntry(), QStringLiteral("notes"), QVariant()),
                                               QStringLiteral("description"), QStringLiteral("Desc")));
    description.notes = QStringLiteral("Desc");
    cases.push_back(description);

    GrandTotalCase localDate = fullCase("date text that is no ISO point in time",
                                        with(fullEntry(), QStringLiteral("dateSent"), QStringLiteral("01.03.2024")));
    localDate.date.reset();
    cases.push_back(localDate);
    GrandTotalCase bareDate =
        fullCase("ISO day without time", with(fullEntry(), QStringLiteral("dateSent"), QStringLiteral("2024-03-01")));
    bareDate.date.reset();
    cases.push_back(bareDate);
    // 11:30 at an offset of +01:30 is 10:00 UTC, the same moment as in the full entry, so the
    // expected date needs no change.
    GrandTotalCase offsetDate = fullCase("ISO text with offset", with(fullEntry(), QStringLiteral("dateSent"),
                                                                      QStringLiteral("2024-03-01T11:30:00+01:30")));
    cases.push_back(offsetDate);
    GrandTotalCase dateObject =
        fullCase("date object", with(fullEntry(), QStringLiteral("dateSent"),
                                     QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc())));
    cases.push_back(dateObject);

    // Values of another type than GrandTotal writes count as absent.
    QVariantMap wrong = fullEntry();
    wrong.insert(QStringLiteral("name"), 1001);
    wrong.insert(QStringLiteral("dateSent"), 1709287200);
    wrong.insert(QStringLiteral("grossAsString"), 1190.0);
    wrong.insert(QStringLiteral("currency"), QStringList{QStringLiteral("EUR")});
    // A single dictionary where a list of them belongs, so no tax line is expected, though the
    // list itself must still be there.
    wrong.insert(QStringLiteral("taxes"), QVariantMap{{QStringLiteral("rateAsString"), QStringLiteral("19")}});
    wrong.insert(QStringLiteral("customFields"), QStringLiteral("tags"));
    wrong.insert(QStringLiteral("clientName"), QVariantMap{{QStringLiteral("id"), QStringLiteral("CONTACT-UID")}});
    wrong.insert(QStringLiteral("url"), QUrl(QStringLiteral("https://example.com/invoice-1001.pdf")));
    // The notes, uid and datePaid were left intact, which shows that one unusable value does not
    // spoil its neighbours.
    cases.push_back({"wrong types", wrong, std::nullopt, QStringLiteral("Thanks"), std::nullopt, std::nullopt,
                     std::nullopt, {}, {QStringLiteral("GrandTotal")}, std::nullopt, false, std::nullopt});

    // Amount texts are read as decimals; a text that holds no number and a
    // tax line without both texts are left out.
    QVariantMap amounts = fullEntry();
    amounts.insert(QStringLiteral("grossAsString"), QStringLiteral("1.190,00 €"));
    // Of the five items only the first and last survive: the second has no tax text, the third has
    // a number as its rate, and the fourth is no dictionary.
    amounts.insert(QStringLiteral("taxes"),
                   QVariantList{QVariantMap{{QStringLiteral("rateAsString"), QStringLiteral("7")},
                                            {QStringLiteral("taxAsString"), QStringLiteral("0.10")}},
                                QVariantMap{{QStringLiteral("rateAsString"), QStringLiteral("19")}},
                                QVariantMap{{QStringLiteral("rateAsString"), 19}, {QStringLiteral("taxAsString"), QStringLiteral("1")}},
                                QStringLiteral("19:1"),
                                QVariantMap{{QStringLiteral("rateAsString"), QStringLiteral("19.5")},
                                            {QStringLiteral("taxAsString"), QStringLiteral("1234567890.123456789")}}});
    GrandTotalCase amountCase = fullCase("amount texts", amounts);
    amountCase.gross.reset();
    // The last amount has 19 significant digits, more than a double can hold, so a detour through
    // floating point would show up here.
    amountCase.taxes = {{QStringLiteral("7"), QStringLiteral("0.1")},
                        {QStringLiteral("19.5"), QStringLiteral("1234567890.123456789")}};
    cases.push_back(amountCase);
    return cases;
}

// No name generator is given, so GoogleTest numbers the cases; their names contain spaces, which
// are not allowed in test names.
INSTANTIATE_TEST_SUITE_P(Table, GrandTotalEntries, ::testing::ValuesIn(grandTotalCases()));

TEST(GrandTotalRecords, EntriesWithoutUidAreSkippedTheOthersKept)
{
    testsupport::LogCapture log;
    // The second entry has no uid and the third has a number for one. Both are skipped with a
    // message each, leaving the first and the fourth.
    const QVariantList entries{fullEntry(), with(fullEntry(), QStringLiteral("uid"), QVariant()),
                               with(fullEntry(), QStringLiteral("uid"), 1002),
                               with(fullEntry(), QStringLiteral("uid"), QStringLiteral("GT-1003"))};
    const auto records = grandTotalRecords(entries);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 2u);
    EXPECT_EQ(log.messages().count(QStringLiteral("Item without UID found in GrandTotal import")), 2);
}

// A single item that is no dictionary rejects the whole list, unlike an entry without a uid, which
// is merely left out.
TEST(GrandTotalRecords, ValuesThatAreNoListOfDictionariesGiveNothing)
{
    const std::vector<std::pair<const char *, QVariant>> cases = {
        {"dictionary", fullEntry()},
        {"list with a text", QVariantList{fullEntry(), QStringLiteral("entry")}},
        {"text", QStringLiteral("plist")},
        {"nothing", QVariant()},
    };
    for (const auto &[name, value] : cases) {
        // A fresh capture for each case, so that a message logged for an earlier value cannot
        // satisfy the check for this one.
        testsupport::LogCapture log;
        EXPECT_FALSE(grandTotalRecords(value)) << name;
        EXPECT_TRUE(log.contains(QStringLiteral("Invalid plist format for GrandTotal import"))) << name;
    }
    // An empty list is valid input: it gives a result without records rather than no result.
    EXPECT_TRUE(grandTotalRecords(QVariantList()));
}

// Amounts, client names and notes are the user's business, not the log's.
TEST(GrandTotalRecords, LogNamesKeysNotValues)
{
    testsupport::LogCapture log;
    ASSERT_TRUE(grandTotalRecords(QVariantList{withEInvoice(fullEntry(), QStringLiteral("<Invoice/>"))}));
    const QString all = log.messages().join(QLatin1Char('\n'));
    // Also proves that the capture holds the conversion's messages; with an empty log the checks
    // below would pass without meaning anything.
    EXPECT_TRUE(all.contains(QStringLiteral("GT-1001")));
    // The name is looked for in full because "1001" alone is also part of the uid, which is
    // expected in the log.
    for (const QString &secret : {QStringLiteral("1190"), QStringLiteral("Example GmbH"), QStringLiteral("Thanks"),
                                  QStringLiteral("Invoice 1001"), QStringLiteral("<Invoice/>")})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

} // namespace
