/*
 * Turns a document into something a payer can use: the data and image of a payment code, or a link
 * for a banking application. Both ways begin with sepaTransferFor, so a document refused there is
 * refused here with the same text. For the link, handPaymentToBankingApp first asks a
 * SchemeHandlers whether the desktop knows the application's scheme, then builds the link and
 * passes it to the opener. XdgSchemeHandlers keeps state: a background answer and the schemes it
 * has served, under one mutex.
 */
#include "inspector/paymentcode.h"

#include "inspector/sepacredittransfer.h"

#include "foundation/log.h"
#include "foundation/qzbundle.h"
#include "recognition/javascriptapi.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include <mutex>
#include <utility>

namespace tavrel::inspector {

namespace {

constexpr int kCodeReasonLength = 69;

} // namespace

// The map is the single argument renderPaymentCode gives the script, so its keys are a contract
// with generatePaymentQR. A key is there even when its value is empty, as bic is in data from
// paymentCodeData.
QVariantMap PaymentCodeData::toVariant() const
{
    return {{QStringLiteral("currency"), currency}, {QStringLiteral("amount"), amount},
            {QStringLiteral("recipient"), recipient}, {QStringLiteral("bic"), bic},
            {QStringLiteral("iban"), iban}, {QStringLiteral("reason"), reason}};
}

std::variant<PaymentCodeData, QString> paymentCodeData(const tavrel::model::DocumentSchema &doc,
                                                       const std::optional<QString> &reason,
                                                       const QString &libraryCurrency)
{
    auto checked = sepaTransferFor(doc, reason, {QStringLiteral("EUR")}, libraryCurrency);
    if (const auto *why = std::get_if<QString>(&checked))
        return *why;
    const SepaTransfer &transfer = std::get<SepaTransfer>(checked);
    PaymentCodeData data;
    data.currency = transfer.currency;
    data.amount = transfer.amount.toFixedString(2);
    data.recipient = transfer.creditorName;
    data.iban = transfer.creditorIban;
    // Cleaned from the raw reason again: transfer.reason holds the filler NOTPROVIDED when there
    // is none, while the code then carries an empty reason.
    const std::optional<QString> cleaned = sepaCleanedText(reason);
    data.reason = cleaned ? cleaned->left(kCodeReasonLength).trimmed() : QString();
    return data;
}

std::optional<QImage> renderPaymentCode(const PaymentCodeData &data)
{
    tavrel::recognition::JavascriptApi script(QStringLiteral("qrcode"), QStringLiteral("js-qrcode"));
    if (!script.isInitialized())
        return std::nullopt;
    const std::optional<QVariantMap> answer = script.call(QStringLiteral("generatePaymentQR"), {data.toVariant()});
    const QString url = answer ? answer->value(QStringLiteral("url")).toString() : QString();
    // An image of ours, inline; a script that names anything else (a file,
    // a web address) gets nothing loaded.
    static const QRegularExpression dataImage(QStringLiteral("^data:image/(png|gif);base64,([A-Za-z0-9+/=]+)$"));
    const QRegularExpressionMatch match = dataImage.match(url);
    if (!match.hasMatch()) {
        QZ_LOG_WARNING(QStringLiteral("#payment The payment code script gave no image"));
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(match.captured(2).toLatin1()), match.captured(1).toUpper().toLatin1()))
        return std::nullopt;
    return image;
}

const QList<BankingApplication> &supportedBankingApplications()
{
    // Table order counts: paymentTargets lists the installed applications in it, and
    // chosenPaymentTarget falls back to the first target. The list is constant and lives as long
    // as the program, so pointers from supportedBankingApplication stay valid and the thread
    // askAhead starts can read it too.
    static const QList<BankingApplication> apps{
        {QStringLiteral("com.moneymoney-app.retail"), QStringLiteral("MoneyMoney"), QStringLiteral("bank")},
        {QStringLiteral("com.syniumsoftware.ifinance4"), QStringLiteral("iFinance"), QStringLiteral("ifinance")},
    };
    return apps;
}

const BankingApplication *supportedBankingApplication(const QString &id)
{
    for (const BankingApplication &app : supportedBankingApplications())
        if (app.id == id)
            return &app;
    return nullptr;
}

namespace {

QString askXdgMime(const QString &scheme)
{
    QProcess process;
    process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                               QStringLiteral("x-scheme-handler/") + scheme});
    // A program that cannot be started, one that takes longer than five seconds and one that ends
    // with an error all read as no handler. In the slow case the QProcess destructor kills it on
    // return.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Waits for the questions asked ahead still under way: their process must
// not outlive the application.
XdgSchemeHandlers::~XdgSchemeHandlers() = default;

void XdgSchemeHandlers::askAhead()
{
    std::lock_guard guard(m_lock);
    if (m_ahead.valid())
        return;
    // The lambda uses nothing of this object, so it needs no lock while xdg-mime runs. The future
    // must be kept in the member: one from std::async blocks in its destructor until the thread is
    // done, so a discarded one would make this call wait.
    m_ahead = std::async(std::launch::async, [] {
        QHash<QString, QString> handlers;
        for (const BankingApplication &app : supportedBankingApplications())
            handlers.insert(app.scheme, askXdgMime(app.scheme));
        return handlers;
    });
}

QString XdgSchemeHandlers::defaultHandler(const QString &scheme) const
{
    static const QRegularExpression plain(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!plain.match(scheme).hasMatch())
        return QString();
    // The answer asked for ahead serves the first question only: a later one
    // (another window's inspector, a payment) sees an application installed
    // meanwhile.
    std::shared_future<QHash<QString, QString>> ahead;
    {
        std::lock_guard guard(m_lock);
        // The exchange gives the old mark and sets the new one, so "bank" takes the answer on its
        // first question and not on its second. While m_ahead is not valid the mark is left alone:
        // a question before askAhead does not use up that turn.
        if (m_ahead.valid() && !std::exchange(m_answered[scheme], true))
            ahead = m_ahead;
    }
    // get() may wait for the background thread, so it runs after the lock is released and does not
    // hold up other callers.
    if (ahead.valid()) {
        const QHash<QString, QString> &answers = ahead.get();
        if (const auto found = answers.constFind(scheme); found != answers.cend())
            return *found;
    }
    return askXdgMime(scheme);
}

QStringList installedBankingApps(const SchemeHandlers &handlers)
{
    QStringList ids;
    for (const BankingApplication &app : supportedBankingApplications())
        if (!handlers.defaultHandler(app.scheme).isEmpty())
            ids << app.id;
    return ids;
}

QStringList paymentTargets(const SchemeHandlers &handlers)
{
    return installedBankingApps(handlers) + QStringList{QStringLiteral("sepa"), QStringLiteral("sepa_qr")};
}

QString chosenPaymentTarget(const std::optional<QString> &stored, const QStringList &targets)
{
    if (stored && targets.contains(*stored))
        return *stored;
    // With no application installed, a stored banking id gives "sepa", the first of the targets
    // left.
    return targets.value(0);
}

// The result has four entries whatever the input, which bankingPaymentUrl relies on when it
// indexes them.
QStringList reasonLines(const std::optional<QString> &reason)
{
    QStringList lines(4);
    if (!reason || reason->isEmpty())
        return lines;
    QString collapsed = *reason;
    collapsed.replace(QRegularExpression(QStringLiteral("\\r\\n?")), QStringLiteral("\n"));
    int next = 0;
    // The counter runs on across the reason's own lines, so they share the four slots: a first
    // line of 80 characters fills three with 35, 35 and 10 characters, a second one of 20 takes
    // the last, and text after that is dropped.
    for (QString rest : collapsed.left(140).split(QLatin1Char('\n'))) {
        while (rest.trimmed().size() >= 2 && next < 4) {
            lines[next++] = rest.left(35);
            rest = rest.mid(35);
        }
    }
    return lines;
}

std::optional<QUrl> bankingPaymentUrl(const BankingApplication &app, const tavrel::model::DocumentSchema &doc,
                                      const std::optional<QString> &reason, const QString &libraryCurrency,
                                      QString *refusal)
{
    auto checked = sepaTransferFor(doc, reason, {QStringLiteral("EUR"), QStringLiteral("CHF")}, libraryCurrency);
    if (const auto *why = std::get_if<QString>(&checked)) {
        if (refusal)
            *refusal = *why;
        return std::nullopt;
    }
    const SepaTransfer &transfer = std::get<SepaTransfer>(checked);
    // NOTPROVIDED is the filler sepaTransferFor sets for a missing name; the application gets an
    // empty field instead of a payee called that. The literal has to match kNotProvided in
    // sepacredittransfer.cpp.
    const QString name = transfer.creditorName == QLatin1String("NOTPROVIDED") ? QString() : transfer.creditorName;
    const std::optional<QString> cleaned = sepaCleanedText(reason);
    QUrlQuery query;
    QUrl url;
    if (app.scheme == QLatin1String("ifinance")) {
        url = QUrl(QStringLiteral("ifinance://transfer"));
        query.addQueryItem(QStringLiteral("creditorname"), name);
        query.addQueryItem(QStringLiteral("iban"), transfer.creditorIban);
        query.addQueryItem(QStringLiteral("amount"), transfer.amount.toFixedString(2));
        if (cleaned)
            query.addQueryItem(QStringLiteral("remittancetext"), QString(*cleaned).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    } else {
        url = QUrl(QStringLiteral("bank://singlepayment"));
        query.addQueryItem(QStringLiteral("name"), name);
        query.addQueryItem(QStringLiteral("iban"), transfer.creditorIban);
        query.addQueryItem(QStringLiteral("amount"), transfer.amount.toFixedString(2));
        const QStringList lines = reasonLines(cleaned);
        for (int i = 0; i < 4; ++i)
            query.addQueryItem(QStringLiteral("reason%1").arg(i + 1), lines[i]);
    }
    // Each value one query component: "&", "=", "+" and "#" in a name stay its own.
    QUrlQuery encoded;
    // A name "Müller & Co" goes out as "M%C3%BCller%20%26%20Co".
    for (const auto &[key, value] : query.queryItems())
        encoded.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(encoded.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

HandOff handPaymentToBankingApp(const BankingApplication &app, const tavrel::model::DocumentSchema &doc,
                                const std::optional<QString> &reason, const QString &libraryCurrency,
                                const SchemeHandlers &handlers, const tavrel::foundation::QzURLOpener &opener,
                                QString *refusal)
{
    // Asked before the document is looked at: without an application the result is noApplication
    // and *refusal stays untouched, even for a document that could not be paid.
    if (handlers.defaultHandler(app.scheme).isEmpty())
        return HandOff::noApplication;
    const std::optional<QUrl> url = bankingPaymentUrl(app, doc, reason, libraryCurrency, refusal);
    if (!url)
        return HandOff::notPayable;
    QZ_LOG_INFO(QStringLiteral("#payment Starting payment request with %1: %2 fields")
                    .arg(app.name)
                    .arg(QUrlQuery(*url).queryItems().size()));
    // The result tells only what the opener answered; whether the payment is made is not learned
    // here.
    return opener.open(*url) ? HandOff::opened : HandOff::failed;
}

} // namespace tavrel::inspector
