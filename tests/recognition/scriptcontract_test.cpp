// The three bundled scripts through the real engine: what goes in, what comes
// out, and how failures end.
#include "recognition/dataregistry.h"
#include "recognition/javascripteinvoiceapi.h"
#include "recognition/javascriptfakeapi.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/kvreceiptparserbank.h"
#include "recognition/orvkit.h"

#include "common/testsupport.h"
#include "common/logcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <thread>

using namespace tavrel::recognition;
using testsupport::LogCapture;

using testsupport::offMainThread;

namespace {

// A file that cannot be opened yields an empty array, and the tests that expect a successful read
// check for that first.
QByteArray readSample(const QString &relative)
{
    QFile f(testsupport::dataPath(relative));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

SmartFoundDocument documentFromLines(const QStringList &lines)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595, 842));
    // Set to an empty list and not left absent, since the loop below and several tests dereference
    // it.
    page.items = std::vector<SmartFoundItem>{};
    double y = 40;
    for (const QString &line : lines) {
        double x = 40;
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            SmartFoundBox box;
            box.x = x;
            box.y = y;
            box.w = word.size() * 5.0;
            box.h = 10;
            page.items->push_back(SmartFoundItem(word, box));
            x += word.size() * 5.0 + 4;
        }
        y += 14;
    }
    return test::pdfDocument({page}, lines.join(QLatin1Char('\n')));
}

// A consistent invoice, 100,00 net plus 19,00 tax making 119,00, with distractors around it: an
// order number that begins like a date, a phone number, and a subtotal of 120,00 that is larger
// than the real total.
const QStringList kInvoice{
    QStringLiteral("Muster Handel GmbH"),
    QStringLiteral("Rechnungsdatum 13.07.2023"),
    QStringLiteral("Bestell-Nr. 12.06.2023-7 Tel. 0421 330 7750"),
    QStringLiteral("Zwischensumme 120,00 €"),
    QStringLiteral("Summe netto 100,00 €"),
    QStringLiteral("zzgl. 19 % USt. 19,00 €"),
    QStringLiteral("Rechnungsbetrag 119,00 €"),
    QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"),
    QStringLiteral("USt-IdNr. DE136695976"),
};

} // namespace

// Goes through the three states of the library: none at all, one without settings, and one with
// settings.
TEST(FeatureScript, ConfigurationFollowsTheLibrary)
{
    const QVariantMap none = JavascriptFeaturesAPI::featureConfiguration(nullptr);
    EXPECT_EQ(none.value(QStringLiteral("taxRates")).toList().size(), 0);
    EXPECT_FALSE(none.value(QStringLiteral("currency")).toString().isEmpty());
    EXPECT_FALSE(none.value(QStringLiteral("preferMDY")).toBool());
    // `value()` gives an invalid variant for an absent key, and that counts as null too, so this
    // holds whether the key is missing or null.
    EXPECT_TRUE(none.value(QStringLiteral("maxPages")).isNull());

    FeatureLibrary bare{QStringLiteral("CHF"), std::nullopt};
    const QVariantMap noSettings = JavascriptFeaturesAPI::featureConfiguration(&bare);
    EXPECT_EQ(noSettings.value(QStringLiteral("currency")).toString(), QStringLiteral("CHF"));
    EXPECT_TRUE(noSettings.value(QStringLiteral("maxPages")).isNull());

    // The page count of 0 is the edge case: the configuration below must raise it to 1, so that a
    // library cannot ask for no pages.
    FeatureLibrary full{QStringLiteral("EUR"), FeatureLibrary::Settings{{7, 19}, true, 0}};
    const QVariantMap withSettings = JavascriptFeaturesAPI::featureConfiguration(&full);
    EXPECT_EQ(withSettings.value(QStringLiteral("taxRates")).toList(), (QVariantList{7.0, 19.0}));
    EXPECT_TRUE(withSettings.value(QStringLiteral("preferMDY")).toBool());
    EXPECT_EQ(withSettings.value(QStringLiteral("maxPages")).toInt(), 1);
}

TEST(FeatureScript, ExtractsValuesAndIgnoresDistractors)
{
    JavascriptFeaturesAPI api;
    ASSERT_TRUE(api.isInitialized());
    const auto result = api.parseFeatures(documentFromLines(kInvoice), nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->value(QStringLiteral("success")).toBool());
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 119.0);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), 19.0);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("taxRate")).toDouble(), 19.0);
    // The script hands dates over as a day number, which `dateFromDays` turns back into a calendar
    // date.
    EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()), QDate(2023, 7, 13));
    EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(info.value(QStringLiteral("vatid")).toString(), QStringLiteral("DE136695976"));
    EXPECT_EQ(info.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
    bool sawIbanWithBox = false;
    // The flag is overwritten at each IBAN entry, so the last one decides. This invoice has a
    // single IBAN.
    for (const QVariant &f : info.value(QStringLiteral("found")).toList()) {
        const QVariantMap m = f.toMap();
        if (m.value(QStringLiteral("type")) == QStringLiteral("iban"))
            sawIbanWithBox = m.value(QStringLiteral("box")).toMap().contains(QStringLiteral("x"));
    }
    EXPECT_TRUE(sawIbanWithBox);
}

// One context serves import after import: the account layouts and currency
// spellings it was handed at its first call still read the same at its
// last, with the engine collecting in between.
TEST(FeatureScript, AContextKeptForManyCallsReadsAccountsAndCurrenciesEveryTime)
{
    JavascriptFeaturesAPI api;
    ASSERT_TRUE(api.isInitialized());
    const SmartFoundDocument invoice = documentFromLines(kInvoice);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const auto result = api.parseFeatures(invoice, nullptr);
        ASSERT_TRUE(result);
        const QVariantMap info = result->value(QStringLiteral("info")).toMap();
        EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
        EXPECT_EQ(info.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
        // Both entry points take turns on the same context, so neither may use up or alter what
        // the other reads.
        const auto found = api.parseFound(invoice, nullptr);
        ASSERT_TRUE(found);
        int ibans = 0;
        for (const QVariant &f : found->value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList())
            ibans += f.toMap().value(QStringLiteral("type")) == QStringLiteral("iban");
        // Exactly one: zero would mean the account layouts were lost, and two that results pile up
        // between calls.
        EXPECT_EQ(ibans, 1);
    }
}

// Each bad value differs from a good one in a small way: a day February does not have, an IBAN
// ending in 01 where the valid one ends in 00, and a VAT number with its last digit raised from 6
// to 7. The total is still read, so a rejected value is left out without spoiling the rest.
TEST(FeatureScript, RejectsInvalidIdentifiersAndImpossibleDates)
{
    JavascriptFeaturesAPI api;
    const auto result = api.parseFeatures(documentFromLines({
                                              QStringLiteral("Datum 31.02.2023"),
                                              QStringLiteral("Gesamtbetrag 50,00 €"),
                                              QStringLiteral("IBAN DE89 3704 0044 0532 0130 01"),
                                              QStringLiteral("USt-IdNr. DE136695977"),
                                          }),
                                          nullptr);
    ASSERT_TRUE(result);
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    EXPECT_FALSE(info.contains(QStringLiteral("date")));
    EXPECT_FALSE(info.contains(QStringLiteral("iban")));
    EXPECT_FALSE(info.contains(QStringLiteral("vatid")));
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 50.0);
}

TEST(FeatureScript, IbanMisreadByRecognitionIsTakenOnlyWhenItsCheckDigitsFit)
{
    JavascriptFeaturesAPI api;
    struct Row
    {
        const char *line;
        const char *iban; // nullptr: none proposed
    };
    // Letters stand in for digits they resemble: B for 8, O for 0, Z for 2. "DEB9" becomes "DE89"
    // and is taken because the check digits then fit. The third row gets the same repair but ends
    // in 01, so the check fails and no IBAN is proposed. The plain GB row shows that the letters
    // of a bank code are left alone.
    const Row rows[] = {
        {"IBAN DEB9 3704 0044 0532 0130 00", "DE89370400440532013000"},
        {"IBAN DE89 37O4 0044 O532 0130 00", "DE89370400440532013000"},
        {"IBAN DEB9 3704 0044 0532 0130 01", nullptr},
        {"IBAN GB29 NWBK 6016 1331 9268 19", "GB29NWBK60161331926819"},
        // A misread check digit beside a bank code of letters: only the check
        // digits are read as digits.
        {"IBAN GBZ9 NWBK 6016 1331 9268 19", "GB29NWBK60161331926819"},
        {"Please pay to IBAN GBO3NWBK75279507121597", "GB03NWBK75279507121597"},
    };
    for (const Row &r : rows) {
        const auto result = api.parseFeatures(documentFromLines({QString::fromLatin1(r.line)}), nullptr);
        ASSERT_TRUE(result);
        const QVariantMap info = result->value(QStringLiteral("info")).toMap();
        if (r.iban)
            EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), QString::fromLatin1(r.iban)) << r.line;
        else
            EXPECT_FALSE(info.contains(QStringLiteral("iban"))) << r.line;
    }
}

// The rows have to be checked against each other. The 19% row reads 121,08 as tax, but 132,00 less
// 110,92 is 21,08, and only 21,08 plus 15,82 gives the 36,90 of the totals row. The first line
// adds an amount of 635,00, larger than the true total, which must not be taken for it.
TEST(FeatureScript, ScannedReceiptTaxTableWithAMisreadRow)
{
    JavascriptFeaturesAPI api;
    const auto result = api.parseFeatures(documentFromLines({
                                              QStringLiteral("1 flat Quarterly VAT return 635,00 635,00"),
                                              QStringLiteral("Gesamtbetrag EUR 373,80"),
                                              QStringLiteral("MwSt.-Satz Netto MwSt. Brutto"),
                                              QStringLiteral("19% 110,92 121,08 132,00"), // recognition read 21,08 as 121,08
                                              QStringLiteral("7% 225,98 15,82 241,80"),
                                              QStringLiteral("Summe 336,90 36,90 373,80"),
                                              QStringLiteral("USt-IdNr. DE13669S976"), // S for 5
                                          }),
                                          nullptr);
    ASSERT_TRUE(result);
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 373.80);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("net")).toDouble(), 336.90);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), 36.90);
    const QVariantList taxes = info.value(QStringLiteral("taxes")).toList();
    ASSERT_EQ(taxes.size(), 2);
    double sum = 0;
    // The second element of each entry is its tax amount. Had the misread figure been kept, the
    // sum would be 136,90.
    for (const QVariant &t : taxes)
        sum += t.toList().value(1).toDouble();
    EXPECT_NEAR(sum, 36.90, 0.005);
    EXPECT_EQ(info.value(QStringLiteral("vatid")).toString(), QStringLiteral("DE136695976"));
}

// The script checks IBANs with the native table: what one accepts the other
// accepts, for every length the registry gives today.
TEST(FeatureScript, IbanCheckIsTheNativeOne)
{
    // The expected outcome is not written beside each number. It comes from the native check in
    // the loop, so a change to the registry table needs no change here.
    const char *const ibans[] = {
        "CR05015202001026284066",      // length 22 since the registry changed it
        "CR9001520200102628406",       // the former 21
        "BI4210000100010000332045181", // 27, not the former 16
        "SV62CENR00000000000000700025",
        "RU0204452560040702810412345678901",
        "DE89370400440532013000",
        "DE893704004405320130001", // one too many
        "NO9386011117947",
    };
    JavascriptFeaturesAPI api;
    for (const char *iban : ibans) {
        const auto result = api.parseFeatures(
            documentFromLines({QStringLiteral("Rechnung"), QStringLiteral("Summe 10,00 €"), QStringLiteral("IBAN ") + QLatin1String(iban)}),
            nullptr);
        ASSERT_TRUE(result);
        const QString found = result->value(QStringLiteral("info")).toMap().value(QStringLiteral("iban")).toString();
        const bool valid = KVReceiptParserBank::validateIBAN(QString::fromLatin1(iban));
        EXPECT_EQ(found == QLatin1String(iban), valid) << iban;
        // A refused number must leave nothing behind, not even a shortened form. The German one
        // with a digit too many would be valid if its last digit were dropped.
        EXPECT_TRUE(valid || found.isEmpty()) << iban;
    }
    // Pins one number as valid, since the loop alone would also pass if both sides refused
    // everything.
    EXPECT_TRUE(KVReceiptParserBank::validateIBAN(QStringLiteral("CR05015202001026284066")));
}

TEST(FeatureScript, DocumentNumbersAreIdentifiers)
{
    struct Row
    {
        QStringList lines;
        const char *identifier; // null: none
    };
    const Row rows[] = {
        {{"Rechnungs-Nr. C-2023-8528"}, "C-2023-8528"},
        {{"Rechnungsnummer 7100479184"}, "7100479184"},
        {{"Invoice no. TM-24-0086"}, "TM-24-0086"},
        {{"Credit note # CR-2025-0465"}, "CR-2025-0465"},
        {{"Gutschrift Nr. GS/2024/704"}, "GS/2024/704"},
        // The document's own number wins over till and order numbers.
        {{"Bestell-Nr. 4711-22", "Kunden-Nr. 1234", "Rechnung Nr. 2024/019"}, "2024/019"},
        {{"13.01.2024 14:02 Nr. 45814", "St.-Nr. 74/206/85575"}, "45814"},
        // A date after the label is no number, nor is a tax number.
        {{"Rechnung 12.03.2024", "St.-Nr. 74/206/85575"}, nullptr},
    };
    JavascriptFeaturesAPI api;
    for (const Row &r : rows) {
        const auto result = api.parseFeatures(documentFromLines(r.lines), nullptr);
        ASSERT_TRUE(result);
        // All identifiers are collected and the whole list is compared, so a second, wrongly found
        // number fails as surely as a missing one. In the row with order, customer and invoice
        // numbers only "2024/019" may appear.
        QStringList ids;
        for (const QVariant &f : result->value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList())
            if (f.toMap().value(QStringLiteral("type")) == QStringLiteral("identifier"))
                ids << f.toMap().value(QStringLiteral("value")).toString();
        EXPECT_EQ(ids, r.identifier ? QStringList{QString::fromLatin1(r.identifier)} : QStringList{}) << r.lines.join(QLatin1Char('|')).toStdString();
    }
}

// Values read from recognised words say so; those of a text layer do not.
TEST(FeatureScript, OcrFlagFollowsTheWords)
{
    SmartFoundDocument recognised = documentFromLines(kInvoice);
    // A confidence on a word is what marks it as recognised. The words built by
    // `documentFromLines` carry none, so the two documents differ in nothing else.
    for (SmartFoundItem &item : *recognised.pages->front().items)
        item.cf = 0.9;
    JavascriptFeaturesAPI api;
    for (const auto &[doc, ocr] : {std::pair{documentFromLines(kInvoice), false}, std::pair{recognised, true}}) {
        const auto result = api.parseFeatures(doc, nullptr);
        ASSERT_TRUE(result);
        const QVariant flag = result->value(QStringLiteral("info")).toMap().value(QStringLiteral("ocr"));
        // The type is checked as well as the value, because an absent flag would also convert to
        // false and pass for the text layer.
        EXPECT_EQ(flag.metaType().id(), QMetaType::Bool);
        EXPECT_EQ(flag.toBool(), ocr);
    }
}

TEST(FeatureScript, ReferenceAndPhoneNumbersAreNoDates)
{
    JavascriptFeaturesAPI api;
    // Each text holds digits that would make a valid date, but an order label, a phone label or
    // letters joined to the front make them something else. The second line gives an amount, so
    // there is still something to read.
    const QStringList texts[] = {
        {QStringLiteral("Bestell-Nr. 12.06.2023"), QStringLiteral("Summe 10,00 €")},
        {QStringLiteral("Tel. 12.06.23"), QStringLiteral("Summe 10,00 €")},
        {QStringLiteral("Order no: 03/04/2023"), QStringLiteral("Total $10.00")},
        {QStringLiteral("Ref AB12.06.2023"), QStringLiteral("Total 10.00 EUR")},
    };
    for (const QStringList &lines : texts) {
        const auto result = api.parseFeatures(documentFromLines(lines), nullptr);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->value(QStringLiteral("info")).toMap().contains(QStringLiteral("date"))) << lines.front().toStdString();
    }
    // The same digits beside a date label are the document date.
    const auto dated = api.parseFeatures(documentFromLines({QStringLiteral("Datum: 12.06.2023")}), nullptr);
    // Read day first, as 12 June, with no library given. This shows that the texts above were
    // refused for their labels and not for the form of the digits.
    EXPECT_EQ(dateFromDays(dated->value(QStringLiteral("info")).toMap().value(QStringLiteral("date")).toLongLong()), QDate(2023, 6, 12));
}

// Takes the import from PDF bytes to values and covers each point where it can stop. The extractor
// is passed in, so the rows decide what the PDF layer returns and the bytes need not be a real
// PDF.
TEST(FeatureScript, ImportPath)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        std::optional<SmartFoundDocument> extracted;
        bool hasResult;
        // The log line expected for this outcome, or null where none is checked.
        const char *logged;
    };
    SmartFoundDocument blank = documentFromLines({});
    blank.text = QStringLiteral(" \n\t ");
    SmartFoundDocument noText = documentFromLines(kInvoice);
    // The text is absent here, which is different from blank: the words on the page are still
    // there, so the import goes on and finds the total.
    noText.text.reset();
    // What the PDF layer gives for a document of image-only pages.
    SmartFoundDocument imageOnly = documentFromLines({});
    // Absent text alone does not stop an import, as `noText` shows. With no words on the pages
    // either, the outcome is the same as for blank text.
    imageOnly.text.reset();
    imageOnly.pages->push_back(imageOnly.pages->front());
    const std::vector<Row> rows{
        {"Empty", QByteArray(), documentFromLines(kInvoice), false, "#js parseFeaturesForImport: Input data is empty"},
        {"NotPdf", "junk", std::nullopt, false, "#js parseFeaturesForImport: Failed to extract SmartFoundDocument from PDF data"},
        {"BlankText", "pdf", blank, false, "#js parseFeaturesForImport: PDF text is empty after trimming"},
        {"Works", "pdf", documentFromLines(kInvoice), true, nullptr},
        {"AbsentTextGoesOn", "pdf", noText, true, nullptr},
        {"ImageOnlyPages", "pdf", imageOnly, false, "#js parseFeaturesForImport: PDF text is empty after trimming"},
    };
    for (const Row &row : rows) {
        int calls = 0;
        const auto extractor = [&](const QByteArray &, int maxPages) {
            ++calls;
            // No library is passed, so 3 is the page limit the import uses without settings.
            EXPECT_EQ(maxPages, 3);
            return row.extracted;
        };
        JavascriptFeaturesAPI api;
        // Capturing starts before the call, so that the lines it logs are seen.
        LogCapture log;
        const auto info = api.parseFeaturesForImport(row.bytes, nullptr, extractor);
        EXPECT_EQ(info.has_value(), row.hasResult) << row.name;
        if (row.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(row.logged))) << row.name;
        }
        if (info) {
            // The script's text never wins over the document's own.
            EXPECT_EQ(info->value(QStringLiteral("text")).toString(), row.extracted->text.value_or(QString())) << row.name;
            EXPECT_DOUBLE_EQ(info->value(QStringLiteral("gross")).toDouble(), 119.0);
        }
        // Empty input is turned away before the extractor is asked. In the other rows it is asked
        // exactly once, even when it returns nothing.
        EXPECT_EQ(calls, row.bytes.isEmpty() ? 0 : 1) << row.name;
        // Values stay out of the information lines.
        EXPECT_FALSE(log.contains(QStringLiteral("DE89370400440532013000"))) << row.name;
        // Part of the total in `kInvoice`, so an amount written to the log would show up here.
        EXPECT_FALSE(log.contains(QStringLiteral("119"))) << row.name;
    }
}

TEST(FeatureScript, FoundValuesForOnePage)
{
    JavascriptFeaturesAPI api;
    // An absent page gives no result, as opposed to a result with an empty list.
    EXPECT_FALSE(api.parseFeaturesFromPage(std::nullopt, nullptr));
    const SmartFoundDocument doc = documentFromLines(kInvoice);
    const auto result = api.parseFeaturesFromPage(doc.pages->front(), nullptr);
    ASSERT_TRUE(result);
    const QVariantList found = result->value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList();
    QSet<QString> types;
    for (const QVariant &f : found) {
        const QVariantMap m = f.toMap();
        types.insert(m.value(QStringLiteral("type")).toString());
        // The input boxes measure y from the top, so the result is flipped. The last of the nine
        // lines starts at 152 and is 10 high, which leaves 842 - 152 - 10 = 680, while an
        // unflipped value would be 152 at most. The limit of 600 tells the two apart.
        const QVariantMap box = m.value(QStringLiteral("box")).toMap();
        // Page space: y measured up from the bottom of an 842-point page.
        EXPECT_GT(box.value(QStringLiteral("y")).toDouble(), 600) << m.value(QStringLiteral("type")).toString().toStdString();
    }
    // Found entries name the kind of value, "amount" and "day", and not the role it plays, such as
    // "gross" or "date" in the full result.
    EXPECT_TRUE(types.contains(QStringLiteral("amount")));
    EXPECT_TRUE(types.contains(QStringLiteral("day")));
    EXPECT_TRUE(types.contains(QStringLiteral("iban")));
    EXPECT_TRUE(types.contains(QStringLiteral("vatid")));
}

TEST(EInvoiceScript, ReadsEmbeddedXmlOfAPdf)
{
    const QByteArray pdf = readSample(QStringLiteral("einvoice/EN16931_Einfach.pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    QVariantMap applied;
    // The API is created and used inside the same worker call, because `parseEInvoiceBin` refuses
    // to run on the main thread. The values arrive through the callback, and the return value only
    // tells whether reading worked.
    const bool ok = offMainThread([&] {
        JavascriptEInvoiceAPI api;
        return api.parseEInvoiceBin(pdf, [&](const QVariantMap &v) { applied = v; });
    });
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(applied.value(QStringLiteral("gross")).toDouble(), 529.87);
    EXPECT_DOUBLE_EQ(applied.value(QStringLiteral("tax")).toDouble(), 56.87);
    EXPECT_EQ(dateFromDays(applied.value(QStringLiteral("date")).toLongLong()), QDate(2018, 3, 5));
    EXPECT_EQ(applied.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
    EXPECT_EQ(applied.value(QStringLiteral("taxes")).toList().size(), 2);
    EXPECT_FALSE(applied.value(QStringLiteral("text")).toString().isEmpty());
}

TEST(EInvoiceScript, FailuresApplyNothing)
{
    LogCapture log;
    int populated = 0;
    // One counter serves all the calls below, so a single zero at the end shows that no failure
    // applied values.
    const auto populate = [&](const QVariantMap &) { ++populated; };
    offMainThread([&] {
        JavascriptEInvoiceAPI api;
        EXPECT_FALSE(api.parseEInvoiceBin(QByteArray(), populate));
        EXPECT_FALSE(api.pdfFromXmlBin(QByteArray(), populate));
        // A PDF without an invoice inside is no e-invoice.
        EXPECT_FALSE(api.parseEInvoiceBin(readSample(QStringLiteral("invoices/doc-01.pdf")), populate));
        EXPECT_FALSE(api.pdfFromXmlBin("<html><body>no invoice</body></html>", populate));
        // Entity declarations in outside XML are refused, not expanded.
        EXPECT_FALSE(api.pdfFromXmlBin("<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY a \"aaaaaaaaaa\">"
                                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><Invoice><ID>&b;</ID></Invoice>",
                                       populate));
        // An empty map is refused here too. This call takes no callback, as the values come from
        // the caller.
        EXPECT_FALSE(api.pdfFromJson({}));
        return 0;
    });
    EXPECT_EQ(populated, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("#js Empty data provided for e-invoice parsing")));
    EXPECT_TRUE(log.contains(QStringLiteral("#js Empty XML data provided")));
    EXPECT_TRUE(log.contains(QStringLiteral("#js Parsing e-invoice binary data failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("#js Empty JSON provided for PDF generation")));

    // On the main thread nothing runs.
    JavascriptEInvoiceAPI api;
    // The same file is read successfully on a worker thread in the test above, so the thread is
    // the only reason for the refusal.
    EXPECT_FALSE(api.parseEInvoiceBin(readSample(QStringLiteral("einvoice/EN16931_Einfach.pdf")), populate));
    EXPECT_EQ(populated, 0);
}

TEST(EInvoiceScript, XmlBecomesAReadablePdf)
{
    const QByteArray xml = readSample(QStringLiteral("einvoice/XRECHNUNG_Einfach.ubl.xml"));
    ASSERT_FALSE(xml.isEmpty());
    QVariantMap applied;
    LogCapture log;
    const auto pdf = offMainThread([&] {
        JavascriptEInvoiceAPI api;
        return api.pdfFromXmlBin(xml, [&](const QVariantMap &v) { applied = v; });
    });
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF-"));
    EXPECT_DOUBLE_EQ(applied.value(QStringLiteral("gross")).toDouble(), 529.87);
    // The script returns the PDF among the values, and it must be taken out before they are
    // applied to a record.
    EXPECT_FALSE(applied.contains(QStringLiteral("pdfData")));
    // The number expected in the message is the byte length of the input.
    EXPECT_TRUE(log.contains(QStringLiteral("#js Generating PDF from XML of size %1 characters").arg(xml.size())));

    // The seller's name mixes an umlaut, a dash and a Greek letter, so rendering must cope with
    // text beyond Latin-1. Only the start of the PDF is checked, not how the name looks.
    const auto fromJson = offMainThread([&] {
        JavascriptEInvoiceAPI api;
        return api.pdfFromJson({{QStringLiteral("id"), QStringLiteral("x")},
                                {QStringLiteral("seller"), QStringLiteral("Müller & Söhne – Ω")},
                                {QStringLiteral("gross"), 12.5}});
    });
    ASSERT_TRUE(fromJson);
    EXPECT_TRUE(fromJson->startsWith("%PDF-"));
}

TEST(EInvoiceScript, ValuesWithoutAPdfAreNotApplied)
{
    // A script build whose rendering returns values but a broken PDF.
    const QString dir = testsupport::freshDir(QStringLiteral("einvoice-variants"));
    // The raw string keeps the backslash, so the script itself turns `\n` into a line break inside
    // `pdfData`. Both entry points are defined because the test calls both.
    test::writeScript(dir, QStringLiteral("einvoice-nopdf"), R"JS(
      function swiftAsyncPdfFromXmlBin(resolve, reject, data) { data.cleanup(); resolve({ gross: 10, pdfData: "JVBE\nRi0x" }); }
      function swiftAsyncParseZugferdPdfBin(resolve, reject, data) { resolve({}); }
    )JS");
    // The directory is a static setting shared by the script classes, so it is set before the API
    // is built and put back before the checks. Otherwise later tests would look for the bundled
    // scripts here.
    JavascriptApi::setScriptDirectory(dir);
    int populated = 0;
    const auto result = offMainThread([&] {
        JavascriptEInvoiceAPI api(QStringLiteral("einvoice-nopdf"));
        auto pdf = api.pdfFromXmlBin("<x/>", [&](const QVariantMap &) { ++populated; });
        // An empty result still counts as read: nothing to apply, but true.
        EXPECT_TRUE(api.parseEInvoiceBin("%PDF-1.4", [&](const QVariantMap &v) { EXPECT_TRUE(v.isEmpty()); }));
        return pdf;
    });
    JavascriptApi::setScriptDirectory(QString());
    EXPECT_FALSE(result);
    // The script did return a total of 10, but values may be applied only together with a usable
    // PDF.
    EXPECT_EQ(populated, 0);
}

TEST(FakeScript, SampleContent)
{
    JavascriptFakeAPI api;
    const auto result = api.createFakeContent(4, QStringLiteral("CHF"), {8.1});
    ASSERT_TRUE(result);
    const QVariantList items = result->value(QStringLiteral("items")).toList();
    const QVariantList pdf = result->value(QStringLiteral("pdf")).toList();
    EXPECT_EQ(pdf.size(), 4);
    QSet<QString> documentIds;
    for (const QVariant &i : items) {
        const QVariantMap m = i.toMap();
        EXPECT_TRUE(m.contains(QStringLiteral("_type")) && m.contains(QStringLiteral("_id")));
        // The sync engine's kind names and travelling keys.
        EXPECT_TRUE(m.value(QStringLiteral("_type")) == QStringLiteral("doc") || m.value(QStringLiteral("_type")) == QStringLiteral("contact"));
        if (m.value(QStringLiteral("_type")) == QStringLiteral("doc")) {
            documentIds.insert(m.value(QStringLiteral("_id")).toString());
            // Items use the key "currency", whereas the stored record calls the same value
            // "currencyCode", so that name must not appear here.
            EXPECT_EQ(m.value(QStringLiteral("currency")).toString(), QStringLiteral("CHF"));
            EXPECT_FALSE(m.contains(QStringLiteral("currencyCode")));
        }
    }
    for (const QVariant &p : pdf)
        EXPECT_TRUE(documentIds.contains(p.toMap().value(QStringLiteral("id")).toString()));
    // Asking for nothing is no failure: a result comes back, with an empty list of PDFs.
    const auto none = api.createFakeContent(0, QStringLiteral("EUR"), {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->value(QStringLiteral("pdf")).toList().isEmpty());
}
