/*
 * Converts the gross of documents in dollars to the euro of the library and checks rate, rate date
 * and amount. The fixture opens a library whose updater asks a test server, which counts the
 * requests it gets. An edit starts a lookup, the test waits until none is in flight, and then
 * reads the document. Other tests fill the service's cache directly and expect a conversion
 * without any request. The last group turns the library's switch in several ways and checks that
 * the updater follows it.
 */
#include <gtest/gtest.h>

#include "inspector/exchangerateservice.h"
#include "inspector/kvexchangerate.h"
#include "ratesserver.h"

#include "model/context/appworkspace.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/libraryfixture.h"

#include <optional>

using tavrel::foundation::Decimal;
using tavrel::inspector::ExchangeRateService;
using tavrel::inspector::KVExchangeRate;
using tavrel::model::DocumentSchema;

namespace {

// The time is noon local time, which keeps the calendar date the same in UTC for offsets under
// twelve hours.
QDateTime day(const char *text)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(text), Qt::ISODate), QTime(12, 0));
}

// The optional is dereferenced unchecked, so the text must be a readable number.
Decimal decimal(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// A library in EUR on one installation whose documents' rates come from the
// fixture service, through the setters of the documents as the rows call them.
class DocumentRates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExchangeRateService::Options options;
        options.baseAddress = server.baseAddress();
        options.cacheFolder = testsupport::freshDir(QStringLiteral("doc-rates-cache"));
        options.extraCaCertificates = inspectortest::RatesServer::certificates();
        options.requestTimeout = std::chrono::milliseconds(10000);
        // The clock is fixed after the latest date used in the tests, so the outcome does not
        // depend on the day they run.
        options.now = [] { return day("2026-12-09"); };
        service = std::make_shared<ExchangeRateService>(options);
        updater = std::make_shared<KVExchangeRate>(service);
        device = std::make_unique<librarytest::Device>(QStringLiteral("rates"));
        // The updater has to be on the device before the library is opened from it.
        device->exchangeRates = updater;
        opened = librarytest::openLibrary(*device, librarytest::makeLibraryFolder(QStringLiteral("rates-lib")));
        ASSERT_TRUE(opened.library && opened.library->isReady());
        // The context and the settings are borrowed from the opened library, so they must not be
        // used once it has gone.
        moc = opened.library->moc().get();
        moc->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
        settings = tavrel::model::qzSettingsSingleton(moc);
        settings->setSExchangeRate(true);
        moc->qzSaveAndHandleError();
    }
    void TearDown() override
    {
        // gtest calls TearDown even when an assertion in SetUp failed, so there may be no library
        // to close.
        if (opened.library)
            opened.library->close();
    }

    // A saved document in USD of that day, as an import leaves it.
    DocumentSchema *usdDocument(const char *gross, const char *date)
    {
        // The plain setters and the save start no lookup: the test of the locked document builds
        // on this and still counts zero requests. A test has to start the conversion itself,
        // through qzSetGross, setDayDate or the updater.
        DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
        doc->setTitle(QStringLiteral("Hosting"));
        doc->setCurrencyCode(QStringLiteral("USD"));
        doc->setGross(decimal(gross));
        doc->setDate(day(date));
        moc->qzSaveAndHandleError();
        return doc;
    }
    // Gives false when lookups are still running after 20 seconds, so callers must check the
    // result before they read the document.
    bool settled() { return testsupport::spinUntil([&] { return updater->lookupsInFlight() == 0; }, 20000); }

    // Members are destroyed in reverse order, so the library goes first and the server outlives
    // the service and updater that use it.
    inspectortest::RatesServer server;
    std::shared_ptr<ExchangeRateService> service;
    std::shared_ptr<KVExchangeRate> updater;
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    tavrel::model::ManagedObjectContext *moc = nullptr;
    tavrel::model::SettingsSchema *settings = nullptr;
};

// The service lists how many dollars one euro buys, while the document stores the factor from its
// currency to euro, hence the inverse. For example 1 / 0.4 = 2.5, and 10.00 dollars become 25
// euros.
const Decimal kUsdToEur = Decimal(1) / decimal("1.0961");  // 2026-12-01
const Decimal kUsdToEurLater = Decimal(1) / decimal("0.4"); // 2026-12-03

} // namespace

TEST_F(DocumentRates, AnEditedGrossIsConvertedAndSaved)
{
    DocumentSchema *doc = usdDocument("90.00", "2026-12-01");
    // The gross differs from the stored 90.00, so this is a real edit, and it sets off the lookup.
    tavrel::model::qzSetGross(*doc, decimal("100.00"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(doc->exchangeRate(), kUsdToEur);
    EXPECT_EQ(doc->exchangeRateDate(), day("2026-12-01"));
    // 100.00 / 1.0961 = 91.232, rounded to two decimals.
    EXPECT_EQ(doc->amount(), decimal("91.23"));
    // The test does not save after the edit, so the updater has to save what it wrote.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !opened.library->hasUnsavedChanges(); })) << "saved";
    EXPECT_EQ(server.requestsFor(QStringLiteral("2026-12-01")), 1);
}

TEST_F(DocumentRates, AnOlderAnswerNeverOverwritesANewerOne)
{
    // 2026-11-05 answers slowly; the user moves the document to 2026-12-03
    // before it does.
    server.slowMs = 1500;
    DocumentSchema *doc = usdDocument("10.00", "2026-11-05");
    // One hour later is still the same day but a different value, so this edit starts the lookup
    // for 2026-11-05.
    tavrel::model::setDayDate(*doc, day("2026-11-05").addSecs(3600));
    tavrel::model::setDayDate(*doc, day("2026-12-03"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return doc->amount().has_value(); }, 20000));
    // The newer answer has already set the amount. Waiting for the slow one as well is what gives
    // it the chance to overwrite, and without this the checks below would prove nothing.
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requestsFor(QStringLiteral("2026-11-05")), 1) << "the slow answer did arrive";
    EXPECT_EQ(doc->exchangeRate(), kUsdToEurLater);
    EXPECT_EQ(doc->amount(), decimal("25"));
    EXPECT_EQ(doc->exchangeRateDate(), day("2026-12-03"));
}

TEST_F(DocumentRates, AFailedLookupClearsAConversionThatNoLongerFits)
{
    DocumentSchema *doc = usdDocument("100.00", "2026-12-01");
    tavrel::model::qzSetGross(*doc, decimal("100.00"));
    // The second edit comes before the first is settled, and the amount must belong to the later
    // gross: 50.00 / 1.0961 = 45.616, rounded to 45.62.
    tavrel::model::qzSetGross(*doc, decimal("50.00"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(doc->amount(), decimal("45.62"));
    // No rates for 2026-11-01 (the service answers 404): 45.62 EUR would
    // pass for the converted amount of another day.
    tavrel::model::setDayDate(*doc, day("2026-11-01"));
    ASSERT_TRUE(settled());
    // Amount, rate and rate date are cleared together, as one of them alone would describe a
    // conversion that does not exist.
    EXPECT_FALSE(doc->amount());
    EXPECT_FALSE(doc->exchangeRate());
    EXPECT_FALSE(doc->exchangeRateDate().isValid());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !opened.library->hasUnsavedChanges(); }));
}

TEST_F(DocumentRates, ALockedDocumentKeepsItsConversion)
{
    DocumentSchema *doc = usdDocument("100.00", "2026-12-01");
    // A lock takes both the mode and the confirmation. The document is saved unconverted before,
    // so any amount found later was written in spite of the lock.
    settings->setSRevisionSafetyMode(1);
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    ASSERT_TRUE(tavrel::model::qzIsLocked(*doc));
    updater->asyncUpdateExchangeRateForDocument(*doc);
    // With this rate in the cache an unlocked document would get 100.00 / 2 = 50.00.
    service->storeRatesText(QStringLiteral("USD\t2\n"), QStringLiteral("2026-12-01"));
    // True does not mean that something was written: it also stands for a document that needs no
    // lookup, as with the switch turned off.
    EXPECT_TRUE(updater->updateExchangeRateFromCache(*doc));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(doc->amount());
    EXPECT_EQ(server.requests(), 0);
}

namespace {

// ratesText holds lines of a currency code, a tab and the units per euro. amount is read only in
// rows with converted set and may be null in the others.
struct CacheRow
{
    const char *name;
    std::optional<const char *> gross;
    const char *ratesText;  // of 2026-11-20, in memory
    bool conversionOn;
    bool converted;
    const char *amount;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class DocumentRatesFromTheCache : public DocumentRates, public ::testing::WithParamInterface<CacheRow>
{
};

} // namespace

TEST_P(DocumentRatesFromTheCache, ConvertOnlyWhatTheCacheAndTheSettingAllow)
{
    const CacheRow &row = GetParam();
    settings->setSExchangeRate(row.conversionOn);
    moc->qzSaveAndHandleError();
    service->storeRatesText(QString::fromUtf8(row.ratesText), QStringLiteral("2026-11-20"));
    DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
    doc->setCurrencyCode(QStringLiteral("USD"));
    doc->setDate(day("2026-11-20"));
    if (row.gross)
        doc->setGross(decimal(*row.gross));
    const bool answered = updater->updateExchangeRateFromCache(*doc);
    // With the switch off the call reports an answer although it converts nothing. It reports none
    // only when a rate is wanted and the cache does not have it.
    EXPECT_EQ(answered, row.converted || !row.conversionOn);
    EXPECT_EQ(doc->amount().has_value(), row.converted);
    if (row.converted) {
        EXPECT_EQ(doc->amount(), decimal(row.amount));
        EXPECT_EQ(doc->exchangeRateDate(), day("2026-11-20"));
    }
    EXPECT_EQ(server.requests(), 0) << "the cache path never asks the service";
}

// 4.002 / 0.4 is exactly 10.005. Rounding half to even would give 10.00, and rounding half up
// would turn -10.005 into -10.00, so the two ties pin down rounding away from zero. A missing
// gross converts to 0 and does not leave the amount unset.
INSTANTIATE_TEST_SUITE_P(
    Rates, DocumentRatesFromTheCache,
    ::testing::Values(CacheRow{"tieRoundsAwayFromZero", "4.002", "USD\t0.4\n", true, true, "10.01"},
                      CacheRow{"negativeTieToo", "-4.002", "USD\t0.4\n", true, true, "-10.01"},
                      CacheRow{"noGrossIsZero", std::nullopt, "USD\t0.4\n", true, true, "0"},
                      CacheRow{"notCached", "10", "", true, false, nullptr},
                      CacheRow{"currencyNotListed", "10", "CHF\t0.9\n", true, false, nullptr},
                      CacheRow{"settingOff", "10", "USD\t0.4\n", false, false, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// How the library's exchange-rate switch is turned: in the window's
// context, saved or still unsaved, or in a context of its own (as an import
// or a sync writes) saved into the window's.
enum class SwitchedBy { savedHere, unsavedHere, savedFromAChild };

struct SwitchRow
{
    const char *name;
    SwitchedBy by;
};

class DocumentRatesFollowTheSwitch : public DocumentRates, public ::testing::WithParamInterface<SwitchRow>
{
protected:
    void turn(bool on)
    {
        switch (GetParam().by) {
        case SwitchedBy::savedHere:
            settings->setSExchangeRate(on);
            moc->qzSaveAndHandleError();
            break;
        case SwitchedBy::unsavedHere:
            settings->setSExchangeRate(on);
            break;
        case SwitchedBy::savedFromAChild: {
            // The child context edits its own copy of the settings record. Its save brings the
            // change into the window's context, and the save after it writes that to the store.
            const auto child = moc->qzNewPrivateContext();
            child->performAndWait([&] {
                tavrel::model::qzSettingsSingleton(child.get())->setSExchangeRate(on);
                child->qzSaveToParent();
            });
            moc->qzSaveAndHandleError();
            break;
        }
        }
    }
    // A foreign document handed to the updater as an edit hands it; whether
    // its rate was looked up and written.
    bool converted()
    {
        // A new document per call keeps an amount from an earlier call from passing as a new
        // conversion.
        DocumentSchema *doc = usdDocument("100.00", "2026-12-01");
        updater->asyncUpdateExchangeRateForDocument(*doc);
        // An unset amount does not equal the expected one, so a document left alone gives false,
        // and so does a lookup that never ends.
        return settled() && doc->amount() == decimal("91.23");
    }
};

} // namespace

// Document after document, the updater follows the switch as it is turned,
// however it is turned: a foreign document's rate is looked up while it is
// on, and nothing is asked while it is off.
TEST_P(DocumentRatesFollowTheSwitch, LooksUpOnlyWhileItIsOn)
{
    EXPECT_TRUE(converted()) << "on from the start";
    turn(false);
    EXPECT_FALSE(converted()) << "after it was turned off";
    // The count is taken with the switch already off, so the next document must leave it
    // unchanged.
    const int asked = server.requests();
    EXPECT_FALSE(converted()) << "still off";
    EXPECT_EQ(server.requests(), asked);
    turn(true);
    EXPECT_TRUE(converted()) << "after it was turned on again";
}

INSTANTIATE_TEST_SUITE_P(Ways, DocumentRatesFollowTheSwitch,
                         ::testing::Values(SwitchRow{"savedHere", SwitchedBy::savedHere},
                                           SwitchRow{"unsavedHere", SwitchedBy::unsavedHere},
                                           SwitchRow{"savedFromAChild", SwitchedBy::savedFromAChild}),
                         [](const auto &info) { return std::string(info.param.name); });
