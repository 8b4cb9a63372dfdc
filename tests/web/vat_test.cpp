// The VAT pre-return of the dashboard's documents, from a real library's
// records: the line codes and the period, the refusal of a document in
// another currency without its converted amounts, and the hand-off of the
// written file.
#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "foundation/decimal.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsschema.h"
#include "web/vatprereturn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;

// Rows fill this struct by position, so the order of the fields matters and a new one belongs at
// the end with a default. A row may stop after the tax; the document then has no tax details and
// no exchange rate and is in the library's own currency.
struct Doc
{
    const char *date; // yyyy-MM-dd
    bool credit;
    const char *gross;
    const char *tax;
    // Unset means that make() writes no detail for this rate at all, which is not the same as a
    // detail of "0": the row withoutRatesAllIsOther relies on the difference.
    std::optional<const char *> tax19 = std::nullopt;
    std::optional<const char *> tax7 = std::nullopt;
    const char *currency = "EUR";
    std::optional<const char *> rate = std::nullopt;
    const char *title = "doc";
};

struct VatRow
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    std::vector<Doc> docs;
    const char *year;
    // A single month is its number, "3" for March. Documents spread over the months of one quarter
    // give 41 to 44, so April and June give "42". Months from two quarters, or from two years,
    // give an empty period.
    const char *period;
    const char *codes; // "81=100;35=0" sorted by key, or "refused:<titles>"
};

// "EUR" stands for the library's own currency, anything else for another.
QString currencyFor(const DocumentSchema &doc, const char *currency)
{
    const QString own = tavrel::model::defaultCurrencyCode(doc);
    if (QLatin1String(currency) == QLatin1String("EUR"))
        return own;
    // The result must differ from the library's own currency, whatever that is: EUR gives USD, and
    // USD gives CHF.
    return own == QLatin1String("USD") ? QStringLiteral("CHF") : QStringLiteral("USD");
}

// The parsed value is dereferenced without a check, so the text has to be a number with a decimal
// point, as "110.50".
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// The library fixture is a test class already, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class VatFigures : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<VatRow>
{
protected:
    // Creates the documents in the library's main context, saves them together and returns them in
    // the order of the row. The pointers lead into the library of this test and are of no use
    // after it.
    QList<const DocumentSchema *> make(const std::vector<Doc> &docs)
    {
        tavrel::model::ManagedObjectContext *moc = library().moc().get();
        // Set before the first document exists, as currencyFor() asks each new document for its
        // default currency.
        library().settingsShare()->setValue(u"sCurrency", QStringLiteral("EUR"));
        QList<const DocumentSchema *> made;
        for (const Doc &d : docs) {
            DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
            doc->setTitle(QString::fromLatin1(d.title));
            tavrel::model::qzSetIsCredit(*doc, d.credit);
            // Noon keeps the day the same if the time is shifted by a few hours between zones. The
            // rows need that, since several dates lie at the edge of a month, such as 2025-03-31.
            tavrel::model::setDayDate(*doc, QDateTime(QDate::fromString(QString::fromLatin1(d.date), Qt::ISODate), QTime(12, 0)));
            doc->setCurrencyCode(currencyFor(*doc, d.currency));
            tavrel::model::qzSetGross(*doc, dec(d.gross));
            doc->setTax(dec(d.tax));
            if (d.tax19)
                tavrel::model::qzSetTaxDetail(*doc, 19, dec(*d.tax19));
            if (d.tax7)
                tavrel::model::qzSetTaxDetail(*doc, 7, dec(*d.tax7));
            if (d.rate)
                doc->setExchangeRate(dec(*d.rate));
            made << doc;
        }
        EXPECT_TRUE(moc->qzSaveAndHandleError());
        return made;
    }
};

// Turns a result into one comparable text. A refusal comes first, then the lack of a pre-return,
// then the codes. The codes are joined in the order in which lineCodes yields them, without
// sorting here: 35 with "0" and 81 with "100" become "35=0;81=100".
QString codesText(const tavrel::web::VatComputation &computed)
{
    if (!computed.refused.isEmpty())
        return QStringLiteral("refused:") + computed.refused.join(QLatin1Char(','));
    if (!computed.preReturn)
        return QStringLiteral("nothing");
    QStringList items;
    for (auto it = computed.preReturn->lineCodes.cbegin(); it != computed.preReturn->lineCodes.cend(); ++it)
        items << it.key() + QLatin1Char('=') + it.value();
    return items.join(QLatin1Char(';'));
}

TEST_P(VatFigures, LineCodesAndPeriod)
{
    const VatRow row = GetParam();
    const auto computed = tavrel::web::computeVatPreReturn(make(row.docs));
    EXPECT_EQ(codesText(computed), QString::fromUtf8(row.codes));
    // A refused row has no figures to compare, which is why its year and period are left empty in
    // the table.
    if (computed.preReturn) {
        EXPECT_EQ(computed.preReturn->year, QString::fromLatin1(row.year));
        EXPECT_EQ(computed.preReturn->period, QString::fromLatin1(row.period));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PreReturns, VatFigures,
    ::testing::Values(
        VatRow{"oneIncomeAt19", {{"2025-03-03", true, "119", "19", "19"}, {"2025-03-28", true, "0.01", "0"}}, "2025", "3",
               "35=0;36=0,00;81=100"},
        VatRow{"twoIncomeAt19", {{"2025-04-05", true, "119", "19", "19"}, {"2025-06-20", true, "238", "38", "38"}}, "2025", "42",
               "35=0;36=0,00;81=300"},
        VatRow{"sevenAndNineteen",
               {{"2025-07-01", true, "107", "7", std::nullopt, "7"}, {"2025-09-30", true, "119", "19", "19"}}, "2025", "43",
               "35=0;36=0,00;81=100;86=100"},
        VatRow{"withoutRatesAllIsOther", {{"2025-10-02", true, "110.50", "10"}, {"2025-12-15", true, "100", "0"}}, "2025", "44",
               "35=200;36=10,00"},
        VatRow{"expensesAddingToZero", {{"2025-01-10", false, "50", "5"}, {"2025-03-31", false, "50", "-5"}}, "2025", "41", "66=0,00"},
        VatRow{"negativeBaseRoundsDown", {{"2025-05-01", true, "-181.63", "-29", "-29"}}, "2025", "5", "35=0;36=0,00;81=-153"},
        VatRow{"acrossMonthsOfTwoQuarters", {{"2025-03-15", false, "11", "1"}, {"2025-04-15", false, "11", "1"}}, "2025", "", "66=2,00"},
        VatRow{"acrossTheYear", {{"2024-12-20", false, "11", "1"}, {"2025-01-05", false, "11", "1"}}, "2025", "", "66=2,00"},
        // 119 USD at 0.9 EUR: the tax of 19 USD counts as 17.10 EUR.
        VatRow{"foreignWithItsRate",
               {{"2025-02-01", true, "119", "19", "19", std::nullopt, "USD", "0.9"}, {"2025-02-02", true, "119", "19", "19"}}, "2025",
               "2", "35=0;36=0,00;81=190"},
        VatRow{"foreignWithoutRateIsRefusedByName",
               {{"2025-02-01", true, "119", "19", "19", std::nullopt, "USD", std::nullopt, "Hotel New York"},
                {"2025-02-02", true, "119", "19", "19"}},
               "", "", "refused:Hotel New York"}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the hand-off with scripted answers and a recording opener. The defaults belong to the
// fixture and not to a single hand-off, so a second run in the same test sees the disclaimer as
// the first one left it.
class VatHandoff : public librarytest::FreshLibraryTest
{
protected:
    // For another currency no exchange rate is set, which is what makes the document one to
    // refuse. Its title has to turn up in the alert then.
    QList<const DocumentSchema *> oneInvoice(const char *currency = "EUR")
    {
        tavrel::model::ManagedObjectContext *moc = library().moc().get();
        library().settingsShare()->setValue(u"sCurrency", QStringLiteral("EUR"));
        DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
        doc->setTitle(QStringLiteral("Consulting"));
        tavrel::model::qzSetIsCredit(*doc, true);
        tavrel::model::setDayDate(*doc, QDateTime(QDate(2025, 3, 3), QTime(12, 0)));
        doc->setCurrencyCode(currencyFor(*doc, currency));
        tavrel::model::qzSetGross(*doc, dec("119"));
        doc->setTax(dec("19"));
        tavrel::model::qzSetTaxDetail(*doc, 19, dec("19"));
        EXPECT_TRUE(moc->qzSaveAndHandleError());
        return {doc};
    }
    // The flag stands in for the system's answer to whether an application takes the file. The
    // hand-off gets a pointer to the fixture's defaults, so it must not outlive the test.
    tavrel::web::VatPreReturnHandoff handoff(bool handler, const QString &folder)
    {
        return tavrel::web::VatPreReturnHandoff({alerts, opener, &defaults, [handler](const QString &) { return handler; }, folder});
    }

    // Must stay above the defaults, whose file path is taken from it during construction.
    QTemporaryDir dir;
    tavrel::foundation::QzUserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
};

TEST_F(VatHandoff, DeclinedDisclaimerComputesNothing)
{
    const auto docs = oneInvoice();
    alerts->queueAnswer(false);
    auto run = handoff(true, dir.path());
    EXPECT_EQ(run.run(docs), tavrel::web::VatPreReturnHandoff::Outcome::declined);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("SteuerAppDisclaimerAccepted")));
    // A missing value reads as false too, so this second check is needed to show that the refusal
    // itself was stored.
    EXPECT_TRUE(defaults.hasPersistentValue(QStringLiteral("SteuerAppDisclaimerAccepted")));
    EXPECT_FALSE(defaults.hasPersistentValue(QStringLiteral("SteuerAppDisclaimerAcceptedDate")));
    EXPECT_TRUE(opener->opened().isEmpty());
}

TEST_F(VatHandoff, WrittenFileGoesToItsHandlerElseItsFolderIsShown)
{
    const auto docs = oneInvoice();
    alerts->queueAnswer(true);
    auto withHandler = handoff(true, dir.path());
    ASSERT_EQ(withHandler.run(docs), tavrel::web::VatPreReturnHandoff::Outcome::opened);
    ASSERT_TRUE(withHandler.writtenFile().endsWith(QStringLiteral(".steuerimport")));
    // value(0) yields an empty URL when nothing was opened, so the comparison fails without
    // reading past the end.
    EXPECT_EQ(opener->opened().value(0), QUrl::fromLocalFile(withHandler.writtenFile()));
    QFile file(withHandler.writtenFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray plist = file.readAll();
    EXPECT_TRUE(plist.contains("<key>Ersteller</key>"));
    EXPECT_TRUE(plist.contains("<key>81</key>"));
    // The base of the one invoice: 119 - 19 = 100, filed under key 81.
    EXPECT_TRUE(plist.contains("<string>100</string>"));
    EXPECT_TRUE(plist.contains("<key>Voranmeldungszeitraum</key>"));
    const auto acceptedOn = defaults.dateForKey(QStringLiteral("SteuerAppDisclaimerAcceptedDate"));
    ASSERT_TRUE(acceptedOn);

    // Accepted once: no second question; the date of acceptance stays.
    auto withoutHandler = handoff(false, dir.path());
    // No second answer was queued. Without a handler for the file the folder is opened in its
    // place.
    EXPECT_EQ(withoutHandler.run(docs), tavrel::web::VatPreReturnHandoff::Outcome::revealed);
    EXPECT_EQ(opener->opened().value(1), QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("SteuerAppDisclaimerAcceptedDate")), acceptedOn);
}

TEST_F(VatHandoff, RefusedDocumentsAndAFailedWriteAreTold)
{
    const auto foreign = oneInvoice("USD");
    alerts->queueAnswer(true);
    auto refused = handoff(true, dir.path());
    EXPECT_EQ(refused.run(foreign), tavrel::web::VatPreReturnHandoff::Outcome::refusedDocuments);
    // The disclaimer is the first record, the refusal with the title the second.
    ASSERT_EQ(alerts->records().size(), 2u);
    EXPECT_TRUE(alerts->records().back().informativeText.value_or(QString()).contains(QStringLiteral("Consulting")));
    EXPECT_TRUE(opener->opened().isEmpty());

    // The parent folder does not exist inside the temporary directory, so the file can't be
    // created there.
    auto unwritable = handoff(true, dir.filePath(QStringLiteral("missing/folder")));
    EXPECT_EQ(unwritable.run(oneInvoice()), tavrel::web::VatPreReturnHandoff::Outcome::writeFailed);
    // Just one record more than before: the disclaimer accepted above is still in the defaults and
    // is not asked again.
    ASSERT_EQ(alerts->records().size(), 3u);
    EXPECT_EQ(alerts->records().back().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::alert);
    EXPECT_TRUE(opener->opened().isEmpty()) << "nothing is offered that was not written";
}

} // namespace
