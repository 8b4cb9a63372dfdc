/*
 * Covers the values computed from a document's stored fields: its kind, its amounts in their own
 * and the home currency, its texts and its dates. The kind rests on two fields: with no doctype
 * the document is a receipt whose direction is the credit flag, otherwise doctype holds the uid of
 * a document type. Setters do more than store, since they normalise input and may ask the open
 * library's updater for a new exchange rate. Where a table of rows runs against one document,
 * values from an earlier row stay unless the loop resets them.
 */
#include "model/records/defaultdocumenttype.h"
#include "model/records/documentkind.h"
#include "model/records/documenttypeschema.h"
#include "model/records/documentvalues.h"
#include "model/context/exchangerateupdater.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include "docstorefixture.h"
#include "common/logcapture.h"
#include "common/testsupport.h"

using testsupport::LogCapture;

using tavrel::foundation::Decimal;
using namespace tavrel::model;

using testsupport::dec;

namespace {


// Counts the requests and looks up no rate, so a test sees just whether a setter asked for a
// refresh.
class CountingUpdater final : public ExchangeRateUpdater
{
public:
    void asyncUpdateExchangeRateForDocument(DocumentSchema &) override { ++calls; }
    int calls = 0;
};

class DocumentValuesTest : public DocStoreTest
{
};

} // namespace

TEST_F(DocumentValuesTest, KindIdRoundTrips)
{
    DocumentSchema *doc = newDocument();
    // For the two receipt kinds creditBefore is the opposite of the expected flag, so a setter
    // that left the flag alone would fail.
    const struct { QString set; bool creditBefore; QString doctype; bool credit; } rows[] = {
        {qzCreditKindId(), false, QString(), true},
        {qzDebitKindId(), true, QString(), false},
        // A document type keeps the credit flag it had.
        {qzDefaultDocumentTypeUid(), true, qzDefaultDocumentTypeUid(), true},
        {QStringLiteral("otherTypeUid"), false, QStringLiteral("otherTypeUid"), false},
    };
    for (const auto &row : rows) {
        // A value that no row expects, so the receipt rows prove that doctype is cleared.
        doc->setDoctype(QStringLiteral("before"));
        doc->setCredit(row.creditBefore);
        qzSetDocType(*doc, row.set);
        EXPECT_EQ(doc->doctype(), row.doctype) << row.set.toStdString();
        EXPECT_EQ(doc->credit(), row.credit) << row.set.toStdString();
        EXPECT_EQ(qzDocType(*doc), row.set);
    }
    // The last row left a document type in place; setting the credit flag, even to false, drops
    // it.
    qzSetIsCredit(*doc, false); // a plain document becomes a debit receipt
    EXPECT_TRUE(qzReadIsReceipt(*doc));
    EXPECT_EQ(qzDocType(*doc), qzDebitKindId());
}

TEST_F(DocumentValuesTest, PlainDocumentUsesTheOneDefaultType)
{
    DocumentSchema *doc = newDocument();
    qzSetIsDocument(*doc, true);
    EXPECT_EQ(doc->doctype(), qzDefaultDocumentTypeUid());
    DocumentTypeSchema *first = qzDefaultDocumentType(moc.get());
    EXPECT_EQ(qzDefaultDocumentType(moc.get()), first);
    EXPECT_EQ(first->name(), QStringLiteral("document"));
    // The default type is found by its fixed uid even when soft-deleted. Creating a new one here
    // would leave two records for the same uid.
    first->setQzIsDeleted(true);
    moc->qzSaveAndHandleError();
    EXPECT_EQ(qzDefaultDocumentType(moc.get()), first); // the deleted one, not a second
    EXPECT_EQ(moc->qzCount(u"DocumentTypeSchema"), 1);
    EXPECT_FALSE(qzGross(*doc));
    qzSetGross(*doc, dec("10"));
    EXPECT_FALSE(doc->gross()); // plain documents carry no amounts
}

TEST_F(DocumentValuesTest, CurrencyInputIsNormalised)
{
    DocumentSchema *doc = newDocument();
    // Blanks and case are corrected silently, and a missing code becomes EUR without a warning.
    // Only replacing a symbol or an old abbreviation warns. An unknown code such as xyz is kept in
    // capitals, not rejected.
    const struct { std::optional<QString> input; const char *code; int warnings; } rows[] = {
        {QStringLiteral(" eur\n"), "EUR", 0},
        {QStringLiteral("€"), "EUR", 1},
        {QStringLiteral("DM"), "DEM", 1},
        {std::nullopt, "EUR", 0},
        {QStringLiteral("xyz"), "XYZ", 0},
    };
    for (const auto &row : rows) {
        // A new capture for each row keeps the warnings of earlier rows out of the count.
        LogCapture log;
        qzSetCurrencyCode(*doc, row.input);
        EXPECT_EQ(doc->currencyCode(), QString::fromUtf8(row.code));
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Using fallback for currency code. Input: ")), row.warnings);
    }
    LogCapture log;
    qzSetCurrencyCode(*doc, QStringLiteral("€"));
    EXPECT_EQ(log.messagesAt(tavrel::foundation::QzLogLevel::userWarning),
              QStringList{QStringLiteral("Using fallback for currency code. Input: € -> EUR")});
}

TEST_F(DocumentValuesTest, AmountsNetNormalisedAndSigned)
{
    struct Row
    {
        const char *what;
        // An empty entry leaves the field unset on input and expects no value in the results,
        // which is not the same as "0".
        std::optional<const char *> gross, tax, amount, rate;
        const char *currency;
        bool credit;
        std::optional<const char *> net, netNormalized, taxNormalized, signedGross;
    };
    // In the row with rate 1.1 the net is 100 - 20 = 80, converted 80 * 1.1 = 88, and the
    // converted gross 110 less 88 leaves a tax of 22. A rate of 0 counts like a missing one: the
    // converted values are empty, but net and signed gross need no rate and remain. A gross of 0
    // has no net at all. Signed gross is negative unless the document is a credit.
    const Row rows[] = {
        {"home currency", "119", "19", std::nullopt, std::nullopt, "EUR", false, "100", "100", "19", "-119"},
        {"credit", "119", "19", std::nullopt, std::nullopt, "EUR", true, "100", "100", "19", "119"},
        {"no tax", "119", "0", std::nullopt, std::nullopt, "EUR", false, "119", "119", "0", "-119"},
        {"zero gross", "0", "0", std::nullopt, std::nullopt, "EUR", false, std::nullopt, std::nullopt, "0", "0"},
        {"foreign with rate", "100", "20", "110", "1.1", "USD", false, "80", "88", "22", "-100"},
        {"foreign rate 0", "100", "20", "110", "0", "USD", false, "80", std::nullopt, std::nullopt, "-100"},
        {"foreign no rate", "100", "20", "110", std::nullopt, "USD", false, "80", std::nullopt, std::nullopt, "-100"},
        // The converted tax comes from the converted gross, so it can vanish.
        {"tax rounds away", "100", "0", "110", "1.1", "USD", false, "100", "110", std::nullopt, "-100"},
    };
    // Naming OptionalDecimal gives the conditional a type that nullopt can convert to.
    const auto opt = [](const std::optional<const char *> &t) { return t ? OptionalDecimal(dec(*t)) : std::nullopt; };
    for (const Row &row : rows) {
        // Each row gets its own document, so no amount or rate carries over.
        DocumentSchema *doc = newDocument();
        doc->setGross(opt(row.gross));
        doc->setTax(opt(row.tax));
        doc->setAmount(opt(row.amount));
        doc->setExchangeRate(opt(row.rate));
        doc->setCurrencyCode(QString::fromLatin1(row.currency));
        doc->setCredit(row.credit);
        EXPECT_EQ(qzNet(*doc), opt(row.net)) << row.what;
        EXPECT_EQ(qzNetNormalized(*doc), opt(row.netNormalized)) << row.what;
        EXPECT_EQ(taxNormalized(*doc), opt(row.taxNormalized)) << row.what;
        EXPECT_EQ(signedGross(*doc), opt(row.signedGross)) << row.what;
    }
}

TEST_F(DocumentValuesTest, TextsOfReceiptsAndDocuments)
{
    DocumentSchema *doc = newDocument();
    doc->setCurrencyCode(QStringLiteral(""));
    EXPECT_EQ(currencyString(*doc), QStringLiteral("???"));
    doc->setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_EQ(grossWithCurrencyString(*doc), QStringLiteral("EUR ")); // no gross: the code and one blank
    EXPECT_EQ(dateString(*doc), QString(QLatin1String("")));
    // QString compares null and empty as equal, so the line above cannot tell them apart; this one
    // requires an empty string that is not null.
    EXPECT_FALSE(dateString(*doc).isNull());
    doc->setName(QStringLiteral("RE-2024-0042"));
    // The number is taken from the last group of digits: 0042 gives 42, and the 2024 before it is
    // ignored.
    EXPECT_EQ(referenceNumber(*doc), 42);
    // No date is set, so the year comes from the creation time, taken in local time.
    EXPECT_EQ(year(*doc), doc->dateCreated().toLocalTime().date().year());
    // EUR is still stored, but a document with a type shows no currency or amount.
    doc->setDoctype(qzDefaultDocumentTypeUid());
    EXPECT_FALSE(currencyString(*doc));
    EXPECT_FALSE(grossWithCurrencyString(*doc));
    EXPECT_EQ(creditImageName(*doc), QStringLiteral("ListDocument"));
}

TEST_F(DocumentValuesTest, BankPaymentDataAndMagicGross)
{
    DocumentSchema *doc = newDocument();
    // Payment data needs a gross other than 0 and a document that is not a credit; the three steps
    // change one condition at a time.
    doc->setGross(dec("0"));
    EXPECT_FALSE(hasBankPaymentData(*doc));
    doc->setGross(dec("12.5"));
    EXPECT_TRUE(hasBankPaymentData(*doc));
    doc->setCredit(true);
    EXPECT_FALSE(hasBankPaymentData(*doc));

    doc->setCurrencyCode(QStringLiteral("EUR"));
    // The map carries an amount but no currency, and the EUR set just before is cleared instead of
    // kept.
    setGrossMagic(*doc, QVariantMap{{QStringLiteral("value"), QVariant::fromValue(dec("5"))}});
    EXPECT_EQ(doc->gross(), OptionalDecimal(dec("5")));
    EXPECT_TRUE(doc->currencyCode().isNull()); // no code given: cleared
    // Input that cannot be read as an amount clears the gross of 5 from the step before.
    setGrossMagic(*doc, QStringLiteral("not an amount"));
    EXPECT_FALSE(doc->gross());
}

TEST_F(DocumentValuesTest, NewDocumentFollowsTheLibraryDefaultKind)
{
    // Only the credit kind and the default document type change the outcome. An unknown type or an
    // unset default falls back to a debit receipt.
    const struct { QString kind; bool credit; QString doctype; } rows[] = {
        {qzCreditKindId(), true, QString()},
        {qzDefaultDocumentTypeUid(), false, qzDefaultDocumentTypeUid()},
        {qzDebitKindId(), false, QString()},
        {QStringLiteral("someOtherType"), false, QString()},
        {QString(), false, QString()},
    };
    for (const auto &row : rows) {
        qzSettingsSingleton(moc.get())->setSDefaultDoctype(row.kind);
        DocumentSchema *doc = qzNewDocument(moc.get());
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->credit(), row.credit) << row.kind.toStdString();
        EXPECT_EQ(doc->doctype(), row.doctype) << row.kind.toStdString();
        EXPECT_EQ(doc->currencyCode(), QStringLiteral("EUR"));
        EXPECT_FALSE(doc->busy());
        // The flag is optional, so comparing with an optional false also rules out an unset value.
        EXPECT_EQ(doc->archived(), std::optional<bool>(false));
        EXPECT_EQ(doc->uid().size(), 26);
    }
}

TEST_F(DocumentValuesTest, ExchangeRateRefreshOnlyForSavedForeignIdleDocuments)
{
    // The test keeps its own shared pointer so that it can read the count while the library uses
    // the updater.
    auto updater = std::make_shared<CountingUpdater>();
    // The library the document belongs to refreshes its rates.
    openLibrary().exchangeRates = updater;
    DocumentSchema *doc = newDocument();
    doc->setCurrencyCode(QStringLiteral("USD"));
    // A foreign currency and a changed amount are not enough while the document has never been
    // saved.
    qzSetGross(*doc, dec("10"));
    EXPECT_EQ(updater->calls, 0) << "never saved";
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    qzSetGross(*doc, dec("11"));
    EXPECT_EQ(updater->calls, 1);
    // A new day asks for a refresh just as a new amount does.
    setDayDate(*doc, QDateTime::currentDateTime());
    EXPECT_EQ(updater->calls, 2);
    qzSetCurrencyCode(*doc, QStringLiteral("usd")); // same code: nothing stored, nothing started
    EXPECT_EQ(updater->calls, 2);
    doc->setBusy(true);
    // The amount does change, from 11 to 12, so only the busy flag can explain the missing call.
    qzSetGross(*doc, dec("12"));
    EXPECT_EQ(updater->calls, 2) << "busy";
    doc->setBusy(false);
    // The code really changes here, but the new one is the home currency, which needs no rate.
    qzSetCurrencyCode(*doc, QStringLiteral("EUR"));
    EXPECT_EQ(updater->calls, 2) << "home currency";
}

TEST_F(DocumentValuesTest, SignificantDateFollowsTheOpenLibrary)
{
    DocumentSchema *doc = newDocument();
    const QDateTime date(QDate(2024, 1, 31), QTime(12, 0));
    const QDateTime paid(QDate(2024, 2, 15), QTime(12, 0));
    doc->setDate(date);
    doc->setPaymentDate(paid);
    EXPECT_EQ(significantDate(*doc), date); // no library open
    // An open library alone changes nothing; its paymentSignificant flag decides which date
    // counts.
    FakeLibraryContext &lib = openLibrary();
    EXPECT_EQ(significantDate(*doc), date);
    lib.paymentSignificant = true;
    EXPECT_EQ(significantDate(*doc), paid);
    // With the flag still on, a missing payment date falls back to the document's date.
    doc->setPaymentDate(QDateTime());
    EXPECT_EQ(significantDate(*doc), date);
}

TEST_F(DocumentValuesTest, ComputedValuesAreReadableByKey)
{
    DocumentSchema *doc = newDocument();
    doc->setGross(dec("119"));
    doc->setTax(dec("19"));
    doc->setCurrencyCode(QStringLiteral("EUR"));
    // The key reaches a computed value, not a stored field: 119 - 19 = 100, negative because the
    // document is not a credit.
    EXPECT_EQ(doc->value(u"signedNetNormalized").value<Decimal>(), dec("-100"));
    EXPECT_EQ(doc->value(u"qzDocType").toString(), qzDebitKindId());
    EXPECT_TRUE(doc->value(u"qzIsDefaultCurrency").toBool());
}
