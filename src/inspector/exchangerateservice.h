#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace tavrel::inspector {

// The answer of a lookup: amount in `to` = amount in `from` × rate.
struct ExchangeRate
{
    tavrel::foundation::Decimal rate;
    QDateTime date;  // as asked for, not reduced to its day
    QString fromCurrency;
    QString toCurrency;
};

struct ExchangeRateError
{
    enum class Kind { network, invalidCurrencyCode, parsing, noData, sameCurrency, noService, tooLarge };
    Kind kind = Kind::noData;
    QString detail;  // network: what the connection said
    // The user-readable text ("Network error: …", "No exchange rate data available", …).
    QString description() const;
};

using ExchangeRateResult = std::variant<ExchangeRate, ExchangeRateError>;

// The client of the web service that publishes daily exchange rates, with
// the rates text of each day kept in memory for the run and in a cache folder
// across runs.
//
// A day is the local calendar day of the date asked for, the day a document
// carries: a document of 00:30 in a zone east of GMT gets the rates of its
// own day, not of the day before.
//
// The request is GET <base address>/exchangerate?date=yyyy-MM-dd over HTTPS;
// the address is a setting (none is built in) and no access token is sent.
// Without an address, rates come from the caches only. A rates text is lines
// of "<code> TAB <rate against the service's base currency>"; a currency
// neither listed nor the base currency has no rate, and a rate that is not a
// positive number makes the text unreadable: neither is ever taken as 1.
// Only a text with at least one readable line is cached, so an error page or
// garbage answered with status 200 is asked for again next time. An answer
// larger than any day's rate table (kMaxAnswerBytes) is cut off unread.
class ExchangeRateService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QUrl baseAddress;             // https only; empty: no web service
        QString baseCurrency = QStringLiteral("EUR");  // the service's base, listed or not
        QString cacheFolder;          // the day files; empty: memory only
        // Authorities trusted beside the system's (a service with a private CA).
        QList<QSslCertificate> extraCaCertificates;
        std::chrono::milliseconds requestTimeout{30000};
        // The clock the six-day rule of the day files reads; the real one when unset.
        std::function<QDateTime()> now;
    };

    // A day's rates are a few kilobytes; an answer past this is none.
    static constexpr qint64 kMaxAnswerBytes = 256 * 1024;

    explicit ExchangeRateService(Options options, QObject *parent = nullptr);
    ~ExchangeRateService() override;

    const Options &options() const { return m_options; }

    // Caches first, then one request. Callable from any thread; done runs on
    // the service's thread.
    void exchangeRate(const QString &from, const QString &to, const QDateTime &date,
                      std::function<void(const ExchangeRateResult &)> done);
    // From the caches alone, never the network: 1 for equal codes, nothing
    // without a usable cached text of that day. Any thread.
    std::optional<tavrel::foundation::Decimal> cachedExchangeRate(const QString &from, const QString &to,
                                                                  const QDateTime &date) const;
    // Memory first; the day file only once the day is six days back, since
    // the rates of recent days may still be revised. Never an empty text.
    std::optional<QString> cachedRatesText(const QString &dayKey) const;
    // Into memory at once; the day file is written on a pool thread.
    void storeRatesText(const QString &text, const QString &dayKey);

    // "yyyy-MM-dd" of the local calendar day of date.
    static QString dayKey(const QDateTime &date);
    ExchangeRateResult parseRates(const QString &text, const QString &from, const QString &to,
                                  const QDateTime &date) const;

    // Day files written by storeRatesText that have not reached the disk yet.
    int pendingDayFileWrites() const;

private:
    struct Private;
    void startRequest(const QString &from, const QString &to, const QDateTime &date, const QString &day,
                      std::function<void(const ExchangeRateResult &)> done);

    Options m_options;
    std::unique_ptr<Private> d;
};

} // namespace tavrel::inspector
