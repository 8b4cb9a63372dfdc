/*
 * Answers the exchange rate of two currencies on a day from that day's rates text, which is looked
 * for in memory, then in a day file, and at last requested from the service over HTTPS. Each text
 * goes through parseRates, so cached and fresh ones are judged alike. Requests and their replies
 * run on the service's thread, day files are written on the global thread pool. A mutex guards the
 * memory cache, and a counter of pending writes holds the destructor back until they are done.
 */
#include "inspector/exchangerateservice.h"

#include "foundation/log.h"
#include "foundation/qzdates.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>

#include <atomic>
#include <mutex>

namespace tavrel::inspector {

using tavrel::foundation::Decimal;

namespace {

constexpr qint64 kDiskAgeSeconds = 6 * 24 * 3600;

// Checks the form only: EUR passes, eur does not. Whether a rate exists for the code shows in
// parseRates.
bool isCurrencyCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{3}$"));
    return pattern.match(code).hasMatch();
}

ExchangeRateError error(ExchangeRateError::Kind kind, const QString &detail = QString())
{
    return ExchangeRateError{kind, detail};
}

// What one rates text says of one currency.
struct ListedRate
{
    // Set even when the rate is unusable, so that parseRates can tell a bad line (parsing) from an
    // absent currency (noData).
    bool listed = false;
    std::optional<Decimal> rate;  // nothing: listed, but not a positive number
};

struct ReadText
{
    // Lines with a positive rate, repeated codes counted again; zero means the text is no rates
    // table.
    int readableLines = 0;
    QHash<QString, ListedRate> rates;
};

// A line of USD, a tab and 1.10 gives USD the rate 1.10; further fields are ignored. A heading
// line is listed without a rate and does no harm.
ReadText readRatesText(const QString &text)
{
    ReadText read;
    // Matches one character at a time, so CR LF leaves an empty line between the two; it has a
    // single field and is skipped below.
    static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString &line : text.split(newline)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        // Later lines win, as the service repeats a code only to correct it.
        ListedRate &listed = read.rates[fields[0]];
        listed.listed = true;
        listed.rate = Decimal::fromString(fields[1]);
        // A zero must not get through: parseRates divides by the source currency's rate.
        if (listed.rate && (listed.rate->isNaN() || listed.rate->isZero() || listed.rate->isNegative()))
            listed.rate.reset();
        if (listed.rate)
            ++read.readableLines;
    }
    return read;
}

} // namespace

QString ExchangeRateError::description() const
{
    switch (kind) {
    case Kind::network:
        return QStringLiteral("Network error: ") + detail;
    case Kind::invalidCurrencyCode:
        return QStringLiteral("Invalid currency code provided");
    case Kind::parsing:
        return QStringLiteral("Failed to parse exchange rate data");
    case Kind::noData:
        return QStringLiteral("No exchange rate data available");
    case Kind::sameCurrency:
        return QStringLiteral("Source and target currencies are the same");
    case Kind::noService:
        return QStringLiteral("No exchange rate service is set up");
    case Kind::tooLarge:
        return QStringLiteral("The exchange rate service's answer is larger than a rate table");
    }
    return QString();
}

struct ExchangeRateService::Private
{
    mutable std::mutex lock;  // guards the memory cache only
    // Each text is inserted at the default cost of 1, so the limit is 1000 days, the least
    // recently used going first. The cache owns the strings, and even a lookup reorders it, so
    // reading needs the lock too.
    mutable QCache<QString, QString> memory{1000};
    // Shared with each write task, so the counter outlives the service if the destructor moves on
    // just as the last task counts down.
    std::shared_ptr<std::atomic<int>> pendingWrites = std::make_shared<std::atomic<int>>(0);
    QNetworkAccessManager *network = nullptr;  // made on the service's thread at the first request
};

ExchangeRateService::ExchangeRateService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), d(std::make_unique<Private>())
{
}

ExchangeRateService::~ExchangeRateService()
{
    // The day files in flight hold only their own copies; wait so none is
    // half written when a test or the program removes the folder.
    while (d->pendingWrites->load() > 0)
        QThread::msleep(1);
}

int ExchangeRateService::pendingDayFileWrites() const
{
    return d->pendingWrites->load();
}

// The same string is the memory key, the file name and the date sent to the service, so all three
// mean the same calendar day.
QString ExchangeRateService::dayKey(const QDateTime &date)
{
    return tavrel::foundation::qzCalendarDay(date).toString(QStringLiteral("yyyy-MM-dd"));
}

ExchangeRateResult ExchangeRateService::parseRates(const QString &text, const QString &from, const QString &to,
                                                   const QDateTime &date) const
{
    if (text.isEmpty())
        return error(ExchangeRateError::Kind::noData);
    const ReadText read = readRatesText(text);
    // Tells a text that is no table at all from a table that merely lacks a currency, which ends
    // as noData below.
    if (read.readableLines == 0)
        return error(ExchangeRateError::Kind::parsing);
    const auto rateOf = [&](const QString &code) -> std::variant<Decimal, ExchangeRateError> {
        const auto it = read.rates.constFind(code);
        if (it != read.rates.constEnd() && it->listed) {
            if (!it->rate)
                return error(ExchangeRateError::Kind::parsing);
            return *it->rate;
        }
        // Rates are counted per unit of the base currency, so it stands at 1 when the text does
        // not list it. A line that does list it comes first.
        if (code == m_options.baseCurrency)
            return Decimal(1);
        return error(ExchangeRateError::Kind::noData);
    };
    const auto fromRate = rateOf(from);
    if (const auto *failed = std::get_if<ExchangeRateError>(&fromRate))
        return *failed;
    const auto toRate = rateOf(to);
    if (const auto *failed = std::get_if<ExchangeRateError>(&toRate))
        return *failed;
    // With USD at 1.10 and GBP at 0.88 per unit of the base, USD to GBP is 0.88 / 1.10 = 0.8. From
    // the base itself to USD it is 1.10 / 1.
    const Decimal rate = std::get<Decimal>(toRate) / std::get<Decimal>(fromRate);
    if (rate.isNaN())
        return error(ExchangeRateError::Kind::parsing);
    return ExchangeRate{rate, date, from, to};
}

std::optional<QString> ExchangeRateService::cachedRatesText(const QString &dayKey) const
{
    // The key becomes a file name and its day is measured for age below, so a key that is no valid
    // day ends here.
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    {
        // The text is copied out under the lock, since another thread may evict the entry
        // afterwards. The block ends before the disk is read, so a slow file holds up no other
        // lookup.
        std::lock_guard guard(d->lock);
        if (const QString *text = d->memory.object(dayKey); text && !text->isEmpty())
            return *text;
    }
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTime();
    // The age counts from the start of the day: a day that began Monday at 00:00 is read from disk
    // from Sunday 00:00 on. Younger and future days, whose difference is small or negative, are
    // left to memory or a new request.
    if (m_options.cacheFolder.isEmpty() || day.startOfDay().secsTo(now) < kDiskAgeSeconds)
        return std::nullopt;
    QFile file(QDir(m_options.cacheFolder).filePath(dayKey));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return std::nullopt;
    std::lock_guard guard(d->lock);
    d->memory.insert(dayKey, new QString(text));
    return text;
}

void ExchangeRateService::storeRatesText(const QString &text, const QString &dayKey)
{
    {
        std::lock_guard guard(d->lock);
        // Memory is filled before the file is written, so the next lookup finds the text without
        // waiting for the disk.
        d->memory.insert(dayKey, new QString(text));
    }
    if (m_options.cacheFolder.isEmpty())
        return;
    const QString folder = m_options.cacheFolder;
    const auto pending = d->pendingWrites;
    // Counted before the task is queued; otherwise the destructor could see zero while a write
    // still waits for its thread.
    pending->fetch_add(1);
    QThreadPool::globalInstance()->start([folder, dayKey, bytes = text.toUtf8(), pending] {
        // A failed write leaves the day to memory; the next run asks again.
        if (QDir().mkpath(folder)) {
            // QSaveFile replaces the day file only on commit, so a short write leaves an earlier
            // file as it was.
            QSaveFile file(QDir(folder).filePath(dayKey));
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                file.commit();
        }
        // Reached after a failed write too; a count left standing would keep the destructor
        // waiting forever.
        pending->fetch_sub(1);
    });
}

// Uses the caches alone and starts no request; whatever parseRates rejects becomes none. Equal
// currencies give 1 here, whereas exchangeRate reports them as an error.
std::optional<Decimal> ExchangeRateService::cachedExchangeRate(const QString &from, const QString &to,
                                                                const QDateTime &date) const
{
    if (from == to)
        return Decimal(1);
    const std::optional<QString> text = cachedRatesText(dayKey(date));
    if (!text)
        return std::nullopt;
    const ExchangeRateResult result = parseRates(*text, from, to, date);
    if (const auto *rate = std::get_if<ExchangeRate>(&result))
        return rate->rate;
    return std::nullopt;
}

// Calls done on the service's thread. For a caller already there, refusals and cached answers
// arrive before this method returns, so done must be ready for that.
void ExchangeRateService::exchangeRate(const QString &from, const QString &to, const QDateTime &date,
                                       std::function<void(const ExchangeRateResult &)> done)
{
    // Queues the same call on the service's thread, where the network manager and its replies
    // live. If the service is destroyed first, Qt drops the call and done is not run.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, from, to, date, done = std::move(done)]() mutable { exchangeRate(from, to, date, std::move(done)); },
            Qt::QueuedConnection);
        return;
    }
    if (from == to) {
        done(error(ExchangeRateError::Kind::sameCurrency));
        return;
    }
    if (!isCurrencyCode(from) || !isCurrencyCode(to)) {
        done(error(ExchangeRateError::Kind::invalidCurrencyCode));
        return;
    }
    const QString day = dayKey(date);
    // A cached text settles the matter even when it lacks one of the currencies; no request
    // follows.
    if (const std::optional<QString> text = cachedRatesText(day)) {
        done(parseRates(*text, from, to, date));
        return;
    }
    startRequest(from, to, date, day, std::move(done));
}

void ExchangeRateService::startRequest(const QString &from, const QString &to, const QDateTime &date,
                                       const QString &day, std::function<void(const ExchangeRateResult &)> done)
{
    QUrl url = m_options.baseAddress;
    // Only an encrypted service: the rates decide amounts in the books.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        done(error(ExchangeRateError::Kind::noService));
        return;
    }
    QString path = url.path();
    // A base path of /api or /api/ both lead to /api/exchangerate.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/exchangerate"));
    // Starts from the address's own query, so parameters set there are sent along with the date.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("date"), day);
    url.setQuery(query);
    // Made once and owned by the service; exchangeRate has already moved to the right thread by
    // now.
    if (!d->network)
        d->network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.requestTimeout.count()));
    if (!m_options.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Adds to the default authorities rather than replacing them, so publicly certified
        // services keep working.
        ssl.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    // The day only: the address is the user's setting and may carry more
    // than a log should hold.
    QZ_LOG_INFO(QStringLiteral("#exchange Requesting the rates of ") + day);
    QNetworkReply *reply = d->network->get(request);
    // Taken as it comes and cut off past the cap: the connection holds no
    // more of the answer than that, whatever the service sends.
    reply->setReadBufferSize(kMaxAnswerBytes + 1);
    // Shared, because the slots below each hold their own copy of the lambda and must see the same
    // bytes and the same flag.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto take = [reply, body, tooLarge] {
        if (*tooLarge)
            return;
        // A declared length past the cap ends the transfer as soon as the headers are in, before
        // the body is taken.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes)
            *tooLarge = true;
        else
            body->append(reply->read(kMaxAnswerBytes + 1 - body->size()));
        if (body->size() > kMaxAnswerBytes)
            *tooLarge = true;
        // The flag is set before abort, which itself makes the reply finish with an error; the
        // finished slot then reports tooLarge instead.
        if (*tooLarge) {
            body->clear();
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, take);
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, from, to, date, day, body, tooLarge, take, done = std::move(done)] {
        // Deferred, as the reply is still emitting its signal here.
        reply->deleteLater();
        // Fetches what arrived since the last readyRead. This may itself pass the cap, so the flag
        // is tested after it.
        if (!*tooLarge && reply->error() == QNetworkReply::NoError)
            take();
        if (*tooLarge) {
            done(error(ExchangeRateError::Kind::tooLarge));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            // Qt names the address in its messages; the callers log them.
            QString detail = reply->errorString();
            detail.replace(url.toString(), url.host()).replace(url.toDisplayString(), url.host());
            done(error(ExchangeRateError::Kind::network, detail));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports no error for other successful statuses such as 204, which carry no table.
        if (status != 200) {
            done(error(ExchangeRateError::Kind::network, QStringLiteral("bad server response (status %1)").arg(status)));
            return;
        }
        // Stateless makes a character cut off at the end of the answer an error, instead of
        // something kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(*body);
        if (decoder.hasError()) {
            done(error(ExchangeRateError::Kind::parsing));
            return;
        }
        const ExchangeRateResult result = parseRates(text, from, to, date);
        const auto *failed = std::get_if<ExchangeRateError>(&result);
        // Unreadable or empty answers stay out of the caches: the day is asked
        // for again rather than answered from garbage for good.
        if (!failed || failed->kind == ExchangeRateError::Kind::noData) {
            if (!text.isEmpty())
                storeRatesText(text, day);
        }
        done(result);
    });
}

} // namespace tavrel::inspector
