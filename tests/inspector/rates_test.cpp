/*
 * Checks how exchange rates are read from text, fetched over HTTPS, and kept in memory and in day
 * files. Most tests run the real service against a local RatesServer, whose request counts show
 * whether an answer came from the network or from a cache. The lookup is asynchronous, so a helper
 * spins the event loop until the callback has delivered a rate or an error. The service's clock is
 * fixed through its options, because the age of a day decides whether its file may be used. Day
 * files are written in the background, so tests wait for pending writes before they look at the
 * disk.
 */
#include <gtest/gtest.h>

#include "inspector/exchangerateservice.h"
#include "ratesserver.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string_view>

using tavrel::foundation::Decimal;
using tavrel::inspector::ExchangeRate;
using tavrel::inspector::ExchangeRateError;
using tavrel::inspector::ExchangeRateResult;
using tavrel::inspector::ExchangeRateService;
using Kind = ExchangeRateError::Kind;

namespace {

// Noon is far enough from midnight that converting between Berlin time and GMT leaves the day as
// it is. Tests about the edge of a day pass their own hour and minute.
QDateTime localDay(const char *day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(day), Qt::ISODate), QTime(hour, minute));
}

// The answer of one asynchronous lookup, waited for on the event loop.
ExchangeRateResult lookUp(ExchangeRateService &service, const QString &from, const QString &to, const QDateTime &date)
{
    std::optional<ExchangeRateResult> answer;
    service.exchangeRate(from, to, date, [&](const ExchangeRateResult &result) { answer = result; });
    // The wait is longer than the 10 seconds a request may take in serviceOptions, so a request
    // that runs out of time is reported as the service's own network error and not as a missing
    // answer.
    EXPECT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 20000));
    // If no answer came at all, the caller still gets a valid result, one that counts as a
    // failure.
    return answer.value_or(ExchangeRateResult(ExchangeRateError{Kind::noData, QStringLiteral("no answer")}));
}

// An empty optional means that the lookup gave a rate, so tests can compare the kind directly
// without touching the other alternative.
std::optional<Kind> failureOf(const ExchangeRateResult &result)
{
    if (const auto *failed = std::get_if<ExchangeRateError>(&result))
        return failed->kind;
    return std::nullopt;
}

// Gives rates and failures as one text for comparing and for messages. The prefix keeps a failure
// from ever looking like an expected rate.
QString rateOf(const ExchangeRateResult &result)
{
    const auto *rate = std::get_if<ExchangeRate>(&result);
    return rate ? rate->rate.toString() : QStringLiteral("failed: ") + std::get<ExchangeRateError>(result).description();
}

ExchangeRateService::Options serviceOptions(const inspectortest::RatesServer &server, const QString &cacheFolder)
{
    ExchangeRateService::Options options;
    options.baseAddress = server.baseAddress();
    options.cacheFolder = cacheFolder;
    // The server presents a certificate of its own that no public authority vouches for; without
    // it among the trusted ones every connection would be refused.
    options.extraCaCertificates = inspectortest::RatesServer::certificates();
    options.requestTimeout = std::chrono::milliseconds(10000);
    // The recorded days lie in the past of this clock: 2026-12-09.
    options.now = [] { return localDay("2026-12-09"); };
    return options;
}

struct ParseRow
{
    const char *name;
    // Rate lines of currency code, tab and rate, each rate counted against one euro.
    const char *text;
    const char *from;
    const char *to;
    const char *rate;  // nullptr: fails
    // Set in the rows without a rate, and empty in the others.
    std::optional<Kind> failure;
};

class RatesText : public ::testing::TestWithParam<ParseRow>
{
};

} // namespace

TEST_P(RatesText, GivesTheCrossRateOrFails)
{
    const ParseRow &row = GetParam();
    // Default options are enough, as parseRates works on the text it is given and needs neither
    // server nor cache folder.
    ExchangeRateService service({});
    const ExchangeRateResult result = service.parseRates(QString::fromUtf8(row.text), QString::fromLatin1(row.from),
                                                         QString::fromLatin1(row.to), localDay("2026-12-01"));
    if (row.rate) {
        // Stops before std::get, which would throw if the result were an error.
        ASSERT_FALSE(failureOf(result)) << rateOf(result).toStdString();
        EXPECT_EQ(std::get<ExchangeRate>(result).rate, *Decimal::fromString(QString::fromLatin1(row.rate)))
            << rateOf(result).toStdString();
    } else {
        EXPECT_EQ(failureOf(result), row.failure) << rateOf(result).toStdString();
    }
}

// The cross rate is the target's rate divided by the source's: USD to CHF is 0.95 / 1.25 = 0.76.
// The euro counts as 1, so EUR to USD is 1.25 and USD to EUR 1 / 1.25 = 0.8. Among the failures,
// noData means a text that is empty or does not name the currency, and parsing one whose needed
// rate is no positive number. A line without a tab is skipped while others are usable, but a page
// with no rate line at all is a parsing failure.
INSTANTIATE_TEST_SUITE_P(
    Rates, RatesText,
    ::testing::Values(
        ParseRow{"crossRate", "USD\t1.25\nCHF\t0.95\n", "USD", "CHF", "0.76", {}},
        ParseRow{"fromTheBaseCurrency", "USD\t1.25\nCHF\t0.95\n", "EUR", "USD", "1.25", {}},
        ParseRow{"baseCurrencyListedToo", "EUR\t1\nUSD\t1.25\n", "USD", "EUR", "0.8", {}},
        ParseRow{"carriageReturnLineFeeds", "USD\t1.25\r\nCHF\t0.95\r\n", "USD", "CHF", "0.76", {}},
        ParseRow{"lineWithoutTabIgnored", "USD\nUSD\t1.25\nCHF\t0.95", "USD", "CHF", "0.76", {}},
        ParseRow{"laterLineWins", "USD\t2\nCHF\t0.95\nUSD\t1.25\n", "USD", "CHF", "0.76", {}},
        ParseRow{"extraFieldsIgnored", "USD\t1.25\tnote\n", "EUR", "USD", "1.25", {}},
        // Rate 1 for a currency the text does not name would convert
        // without a rate at all.
        ParseRow{"unlistedCurrencyFails", "USD\t1.25\nCHF\t0.95\n", "USD", "SEK", nullptr, Kind::noData},
        ParseRow{"lowerCaseCodeIsAnotherCode", "usd\t1.25\n", "USD", "EUR", nullptr, Kind::noData},
        ParseRow{"rateZeroIsUnreadable", "USD\t0\nCHF\t0.95\n", "USD", "CHF", nullptr, Kind::parsing},
        ParseRow{"negativeRateIsUnreadable", "USD\t-1.2\nCHF\t0.95\n", "USD", "CHF", nullptr, Kind::parsing},
        ParseRow{"wordForARateIsUnreadable", "USD\tabout one\nCHF\t0.95\n", "USD", "CHF", nullptr, Kind::parsing},
        ParseRow{"htmlPage", "<html><body>Service unavailable</body></html>", "USD", "EUR", nullptr, Kind::parsing},
        ParseRow{"emptyText", "", "USD", "EUR", nullptr, Kind::noData}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Rates, TheDayIsTheLocalCalendarDay)
{
    // The tests run in Berlin, east of GMT: 00:30 there is 23:30 of the day
    // before in GMT.
    const QDateTime justAfterMidnight = localDay("2026-12-02", 0, 30);
    // Guards the premise: in a time zone where both dates agree, the check below would pass
    // without showing anything.
    ASSERT_EQ(justAfterMidnight.toUTC().date(), QDate(2026, 12, 1));
    EXPECT_EQ(ExchangeRateService::dayKey(justAfterMidnight), QStringLiteral("2026-12-02"));
    // A document's day as stored (midnight, kept in UTC) reads back as its day.
    EXPECT_EQ(ExchangeRateService::dayKey(localDay("2026-12-02", 0, 0).toUTC()), QStringLiteral("2026-12-02"));
}

// The two ways to ask differ here on purpose: the asynchronous one answers with the error
// sameCurrency, the cached one with the rate 1.
TEST(Rates, EqualCodesAreNoLookup)
{
    ExchangeRateService service({});
    EXPECT_EQ(failureOf(lookUp(service, QStringLiteral("USD"), QStringLiteral("USD"), localDay("2026-12-01"))),
              Kind::sameCurrency);
    EXPECT_EQ(service.cachedExchangeRate(QStringLiteral("USD"), QStringLiteral("USD"), localDay("2026-12-01")),
              Decimal(1));
}

TEST(Rates, AreFetchedOnceAndAskForNoToken)
{
    inspectortest::RatesServer server;
    ExchangeRateService service(serviceOptions(server, testsupport::freshDir(QStringLiteral("rates-once"))));
    EXPECT_EQ(rateOf(lookUp(service, QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-01"))),
              QStringLiteral("1.0961"));
    // Another pair and another time of the same day. The service keeps the whole day's table under
    // its date, so CHF per USD is worked out from the text already fetched, 0.9412 / 1.0961.
    EXPECT_EQ(rateOf(lookUp(service, QStringLiteral("USD"), QStringLiteral("CHF"), localDay("2026-12-01", 23, 59))),
              (Decimal::fromString(u"0.9412").value() / Decimal::fromString(u"1.0961").value()).toString());
    EXPECT_EQ(server.requestsFor(QStringLiteral("2026-12-01")), 1) << "the second lookup of the day is answered from memory";
    // The full list is compared, so an additional parameter or a second request would fail here.
    EXPECT_EQ(server.targets(), QStringList{QStringLiteral("/api/exchangerate?date=2026-12-01")})
        << "the day alone: no access token";
}

TEST(Rates, DayFilesServeDaysSixOrMoreDaysBackAcrossRuns)
{
    inspectortest::RatesServer server;
    // All three services share this folder, as successive runs of the program would.
    const QString cache = testsupport::freshDir(QStringLiteral("rates-disk"));
    {
        // The block destroys this service, so whatever the next one knows without a request must
        // come from the files.
        ExchangeRateService first(serviceOptions(server, cache));
        lookUp(first, QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-01"));
        lookUp(first, QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-03"));
        // Writing goes on in the background after the answer; leaving the block earlier could end
        // the service before both files are there.
        ASSERT_TRUE(testsupport::spinUntil([&] { return first.pendingDayFileWrites() == 0; }));
    }
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/2026-12-01")));
    ExchangeRateService second(serviceOptions(server, cache));
    // 2026-12-01 is eight days before the clock, 2026-12-03 six: both from disk.
    EXPECT_EQ(second.cachedExchangeRate(QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-01")),
              Decimal::fromString(u"1.0961"));
    EXPECT_EQ(rateOf(lookUp(second, QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-03"))),
              QStringLiteral("0.4"));
    // Both requests are those of the first service, which shows that the second one made none.
    EXPECT_EQ(server.requests(), 2);

    // Four days back the rates may still change: the file is not read.
    ExchangeRateService::Options options = serviceOptions(server, cache);
    // With this clock 2026-12-03 is four days back instead of six, below the age from which a day
    // file counts. The same file that served the second service is therefore passed over.
    options.now = [] { return localDay("2026-12-07"); };
    ExchangeRateService third(options);
    EXPECT_FALSE(third.cachedExchangeRate(QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-03")));
    EXPECT_EQ(rateOf(lookUp(third, QStringLiteral("EUR"), QStringLiteral("USD"), localDay("2026-12-03"))),
              QStringLiteral("0.4"));
    // One request came from the first service and one from the third.
    EXPECT_EQ(server.requestsFor(QStringLiteral("2026-12-03")), 2);
}

namespace {

struct BadDayRow
{
    const char *name;
    // The day picks the misbehaviour, since RatesServer ties each bad answer to a fixed date.
    const char *day;
    Kind failure;
    // Just the beginning is compared, as the rest may hold details of the error that differ from
    // one system to another.
    const char *descriptionStart;
};

class RatesOnABadDay : public ::testing::TestWithParam<BadDayRow>
{
};

} // namespace

TEST_P(RatesOnABadDay, FailAndAreAskedForAgain)
{
    const BadDayRow &row = GetParam();
    inspectortest::RatesServer server;
    ExchangeRateService::Options options = serviceOptions(server, testsupport::freshDir(QStringLiteral("rates-bad")));
    // Only the slow day is meant to outlast the wait: a short wait on every
    // row lets a busy machine turn a large or broken answer into a timeout.
    if (std::string_view(row.name) == "tooSlow")
        options.requestTimeout = std::chrono::milliseconds(300);
    // Ten times the 300 ms that the slow row allows, so the timeout is sure to come first. The
    // delay touches only the slow day, so the other rows are not held up by it.
    server.slowMs = 3000;
    ExchangeRateService service(options);
    const QDateTime day = localDay(row.day);
    // The second round shows that a failure is not remembered: the server must see a new request
    // for the same day, and the outcome must be the same.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ExchangeRateResult result = lookUp(service, QStringLiteral("USD"), QStringLiteral("EUR"), day);
        ASSERT_EQ(failureOf(result), row.failure) << rateOf(result).toStdString();
        const QString description = std::get<ExchangeRateError>(result).description();
        EXPECT_TRUE(description.startsWith(QString::fromLatin1(row.descriptionStart))) << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("127.0.0.1:"))) << "no address in what is logged";
        EXPECT_FALSE(service.cachedExchangeRate(QStringLiteral("USD"), QStringLiteral("EUR"), day));
        // The count is kept on the server's thread, so it is waited for. It has to equal the
        // round: 1 after the first lookup, 2 after the second.
        EXPECT_TRUE(testsupport::spinUntil([&] { return server.requestsFor(QString::fromLatin1(row.day)) == attempt; }));
        // A bad answer that was being saved would reach the disk late; waiting keeps the next
        // check from passing just because it came too early.
        EXPECT_TRUE(testsupport::spinUntil([&] { return service.pendingDayFileWrites() == 0; }));
        EXPECT_FALSE(QFileInfo::exists(QDir(options.cacheFolder).filePath(QString::fromLatin1(row.day)))) << "kept on disk";
    }
}

// The answer that is not UTF-8 begins with a perfectly good USD line and must still be refused as
// a whole. The large answer comes once with its length announced and once in chunks, so the limit
// has to hold both for a stated size and for bytes counted as they arrive.
INSTANTIATE_TEST_SUITE_P(
    Rates, RatesOnABadDay,
    ::testing::Values(BadDayRow{"notFound", "2026-11-01", Kind::network, "Network error: "},
                      BadDayRow{"htmlPage", "2026-11-02", Kind::parsing, "Failed to parse"},
                      BadDayRow{"notUtf8", "2026-11-03", Kind::parsing, "Failed to parse"},
                      BadDayRow{"emptyBody", "2026-11-04", Kind::noData, "No exchange rate data available"},
                      BadDayRow{"tooSlow", "2026-11-05", Kind::network, "Network error: "},
                      BadDayRow{"tooLarge", "2026-11-06", Kind::tooLarge, "The exchange rate service's answer is larger"},
                      BadDayRow{"tooLargeInChunks", "2026-11-07", Kind::tooLarge, "The exchange rate service's answer is larger"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Rates, WithoutAnEncryptedServiceComeFromTheCachesAlone)
{
    inspectortest::RatesServer server;
    // No address, and the working server's address with http in place of https. The second would
    // be easy to try, so the request count at the end shows that the service does not even
    // connect.
    for (const QUrl &address : {QUrl(), QUrl(server.baseAddress().toString().replace(QStringLiteral("https:"), QStringLiteral("http:")))}) {
        ExchangeRateService::Options options = serviceOptions(server, QString());
        options.baseAddress = address;
        ExchangeRateService service(options);
        EXPECT_EQ(failureOf(lookUp(service, QStringLiteral("USD"), QStringLiteral("EUR"), localDay("2026-12-01"))),
                  Kind::noService)
            << address.toString().toStdString();
        // Rates put in by hand are found under their day although there is no service to ask: 1 /
        // 2 gives 0.5 for USD to EUR.
        service.storeRatesText(QStringLiteral("USD\t2\n"), QStringLiteral("2026-12-01"));
        EXPECT_EQ(rateOf(lookUp(service, QStringLiteral("USD"), QStringLiteral("EUR"), localDay("2026-12-01"))),
                  QStringLiteral("0.5"));
    }
    EXPECT_EQ(server.requests(), 0);
}
