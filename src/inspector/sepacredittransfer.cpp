/*
 * Turns documents into a credit-transfer XML message and writes it to disk. sepaTransferFor checks
 * one document and gives either a transfer or the text of the refusal; makeSepaCreditTransfer runs
 * it over the payments, adds up the accepted ones and fills a template from the program's
 * resources; writeSepaFile stores the result. Names and reasons pass through in a fixed order:
 * cleaned, cut, then escaped only as they enter the XML. The payment code and the banking links
 * build on the same checks.
 */
#include "inspector/sepacredittransfer.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsschema.h"
#include "values/iban.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace tavrel::inspector {

using tavrel::foundation::Decimal;

namespace {

constexpr int kNameLength = 70;
constexpr int kReasonLength = 140;
const QString kNotProvided = QStringLiteral("NOTPROVIDED");

QString tr(const char *text)
{
    return QCoreApplication::translate("SepaCreditTransfer", text);
}

// sepaCleanedText lets "&", "<" and ">" through, so names and reasons must pass here before they
// enter the XML. It comes after the cut to length, which could otherwise split an "&amp;".
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Every placeholder of the text replaced by its value in one pass: values
// are never read again, so a value that reads like a placeholder stays.
QString replacedOnce(const QString &text, const QHash<QString, QString> &values)
{
    // The name part is greedy and takes underscores, so two placeholders need some other character
    // between them: "__A____B__" is one match, found in no table and left as it stands.
    static const QRegularExpression placeholder(QStringLiteral("__[A-Z_]+__"));
    QString out;
    out.reserve(text.size() + 256);
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        const auto value = values.constFind(match.captured());
        out += value != values.constEnd() ? *value : match.captured();
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// Checks the form alone, after dropping blanks and raising the case: 8 or 11 characters, so "abcd
// de 2x" gives "ABCDDE2X".
std::optional<QString> sepaBic(const QString &text)
{
    static const QRegularExpression bic(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    compact = compact.toUpper();
    if (!bic.match(compact).hasMatch())
        return std::nullopt;
    return compact;
}

QString cut(const std::optional<QString> &text, int length)
{
    return text ? text->left(length).trimmed() : kNotProvided;
}

struct Template
{
    QString head;
    QString transfer;
    QString tail;
};

std::optional<Template> readTemplate(bool swiss)
{
    QFile file(swiss ? QStringLiteral(":/sepa/SEPA-Template-CH.xml") : QStringLiteral(":/sepa/SEPA-Template-EU.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    // The markers include their line break and the file is read without newline translation, so a
    // template saved with "\r\n" is not recognised.
    const QString open = QStringLiteral("<!--TRANSFER-->\n");
    const QString close = QStringLiteral("<!--/TRANSFER-->\n");
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(close);
    // A missing close marker gives -1, which is below a found start, so the second test covers it
    // too.
    if (start < 0 || end < start)
        return std::nullopt;
    return Template{text.left(start), text.mid(start + open.size(), end - start - open.size()),
                    text.mid(end + close.size())};
}

} // namespace

std::optional<QString> sepaCleanedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression outside(QString::fromUtf8(
        "[^a-zA-Z0-9\\.,;:'\\+\\-/\\(\\)?\\*\\[\\]\\{\\}`´~ !\"#%&<>÷=@_$£àáâäçèéêëìíîïñòóôöùúûüýßÀÁÂÄÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜÑ]"));
    QString cleaned = *text;
    // Each character outside the set becomes a blank, line breaks included. The test for emptiness
    // collapses a copy, so the returned text keeps its blanks.
    cleaned.replace(outside, QStringLiteral(" "));
    if (cleaned.simplified().isEmpty())
        return std::nullopt;
    return cleaned;
}

QString paymentIban(const tavrel::model::DocumentSchema &doc)
{
    // The document's own IBAN wins as soon as it is not empty. It is not checked here:
    // sepaTransferFor refuses a wrong one instead of going on to the contact's.
    if (const QString own = doc.iban(); !own.isEmpty())
        return own;
    const tavrel::model::ContactSchema *contact = tavrel::model::qzContact(doc);
    return contact ? contact->iban() : QString();
}

// The first failed check decides the refusal text, and the caller sets in carried which currencies
// pass. A missing name or reason does not refuse the document; it becomes NOTPROVIDED.
std::variant<SepaTransfer, QString> sepaTransferFor(const tavrel::model::DocumentSchema &doc,
                                                    const std::optional<QString> &reason, const QStringList &carried,
                                                    const QString &libraryCurrency)
{
    if (!tavrel::model::qzReadIsReceipt(doc))
        return tr("Only receipts are paid by transfer.");
    if (doc.credit())
        return tr("An incoming amount is not paid.");
    const std::optional<Decimal> gross = doc.gross();
    // Rounded before the test for zero, so 0.004 becomes 0.00 and is refused. A missing or NaN
    // amount takes the same way.
    const Decimal amount = gross && !gross->isNaN() ? gross->roundedTo(2) : Decimal();
    if (amount.isZero() || amount.isNegative())
        return tr("The amount is missing.");
    const QString currency = !doc.currencyCode().isEmpty() ? doc.currencyCode() : libraryCurrency;
    if (!carried.contains(currency))
        return tr("%1 cannot be paid by SEPA transfer.").arg(currency);
    const QString stored = paymentIban(doc);
    if (stored.trimmed().isEmpty())
        return tr("IBAN is missing");
    const std::optional<QString> iban = tavrel::values::checkedIban(stored);
    if (!iban)
        return tr("The IBAN is not valid.");
    SepaTransfer transfer;
    transfer.uid = doc.uid();
    transfer.creditorName = cut(sepaCleanedText(tavrel::model::qzContactTitle(doc)), kNameLength);
    transfer.creditorIban = *iban;
    transfer.currency = currency;
    transfer.amount = amount;
    transfer.reason = cut(sepaCleanedText(reason), kReasonLength);
    transfer.endToEndId = tavrel::foundation::qzNewId();
    return transfer;
}

// A message that failed comes back without xml. When nothing was payable, its refused list still
// tells why for each document left out.
SepaMessage makeSepaCreditTransfer(const QList<SepaPayment> &payments, const tavrel::model::SettingsSchema *settings,
                                   const QString &libraryCurrency, const QDateTime &now)
{
    SepaMessage message;
    const std::optional<QString> debtorName =
        settings ? sepaCleanedText(settings->sSepaDebitorName()) : std::nullopt;
    const std::optional<QString> debtorIban =
        settings ? tavrel::values::checkedIban(settings->sSepaDebitorIBAN()) : std::nullopt;
    if (!debtorName || !debtorIban) {
        message.failure = SepaMessage::Failure::debtorMissing;
        message.failureText = tr("Debitor name and IBAN are required settings for SEPA support.");
        return message;
    }
    // The library currency chooses both the accepted currencies and the template, so the two must
    // change together: a library in francs also takes euro transfers, others only euro ones.
    const bool swiss = libraryCurrency == QLatin1String("CHF");
    const QStringList carried = swiss ? QStringList{QStringLiteral("CHF"), QStringLiteral("EUR")}
                                      : QStringList{QStringLiteral("EUR")};
    for (const SepaPayment &payment : payments) {
        // Skipped without an entry in refused, so transfers and refused together may be fewer than
        // the payments.
        if (!payment.document)
            continue;
        auto transfer = sepaTransferFor(*payment.document, payment.reason, carried, libraryCurrency);
        if (const auto *why = std::get_if<QString>(&transfer))
            message.refused.append({payment.document->uid(), payment.document->title(), *why});
        else
            message.transfers.append(std::get<SepaTransfer>(std::move(transfer)));
    }
    if (message.transfers.isEmpty()) {
        message.failure = SepaMessage::Failure::nothingPayable;
        message.failureText = tr("None of the documents can be paid by SEPA transfer.");
        return message;
    }
    const std::optional<Template> form = readTemplate(swiss);
    if (!form) {
        message.failure = SepaMessage::Failure::templateMissing;
        message.failureText = tr("The SEPA template of this program cannot be read.");
        QZ_LOG_ERROR(QStringLiteral("#sepa The credit-transfer template cannot be read"));
        return message;
    }
    // Adds the amounts already rounded, so the control sum equals the sum of the printed ones: two
    // of 1.004 give 2.00, not 2.01. Francs and euros are added as plain numbers.
    Decimal sum;
    for (const SepaTransfer &transfer : std::as_const(message.transfers))
        sum += transfer.amount;
    // The settings are not null here: without them debtorName is missing and the function has
    // returned. A BIC of the wrong form is dropped like a missing one, and the NOTPROVIDED element
    // takes its place.
    const std::optional<QString> bic = settings->sSepaDebitorBIC().isNull() ? std::nullopt : sepaBic(settings->sSepaDebitorBIC());
    // Serves head and tail but not the transfer block, where a placeholder of this table would
    // stay unreplaced. The value of __DEBITOR_AGENT__ is markup and must not be escaped.
    const QHash<QString, QString> head{
        {QStringLiteral("__ID_MSG__"), tavrel::foundation::qzNewId()},
        {QStringLiteral("__ID_PAY__"), tavrel::foundation::qzNewId()},
        {QStringLiteral("__TYPE__"), QStringLiteral("SEPA")},
        {QStringLiteral("__NB_OF_TXS__"), QString::number(message.transfers.size())},
        {QStringLiteral("__CTRL_SUM__"), sum.toFixedString(2)},
        {QStringLiteral("__DEBITOR_NAME__"), escaped(debtorName->left(kNameLength).trimmed())},
        {QStringLiteral("__DEBITOR_IBAN__"), *debtorIban},
        {QStringLiteral("__DEBITOR_AGENT__"), bic ? QStringLiteral("<BIC>%1</BIC>").arg(*bic)
                                                  : QStringLiteral("<Othr><Id>NOTPROVIDED</Id></Othr>")},
        {QStringLiteral("__DATE__"), now.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("__CREATION_DATE__"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
    };
    QString xml = replacedOnce(form->head, head);
    for (const SepaTransfer &transfer : std::as_const(message.transfers)) {
        // __AMOUNT_IN_EUR__ takes the amount in the transfer's own currency, francs included;
        // __CURRENCY__ tells which. Only euro transfers get the SEPA payment type, others nothing
        // in its place.
        const QHash<QString, QString> values{
            {QStringLiteral("__ID_INS__"), tavrel::foundation::qzNewId()},
            {QStringLiteral("__ID_END__"), transfer.endToEndId},
            {QStringLiteral("__AMOUNT_IN_EUR__"), transfer.amount.toFixedString(2)},
            {QStringLiteral("__CURRENCY__"), transfer.currency},
            {QStringLiteral("__CREDITOR_NAME__"), escaped(transfer.creditorName)},
            {QStringLiteral("__CREDITOR_IBAN__"), transfer.creditorIban},
            {QStringLiteral("__REASON__"), escaped(transfer.reason)},
            {QStringLiteral("__PAYMENT_TYPE__"),
             transfer.currency == QLatin1String("EUR")
                 ? QStringLiteral("        <PmtTpInf>\n          <SvcLvl>\n            <Cd>SEPA</Cd>\n          </SvcLvl>\n        </PmtTpInf>\n")
                 : QString()},
        };
        xml += replacedOnce(form->transfer, values);
    }
    xml += replacedOnce(form->tail, head);
    message.xml = xml.toUtf8();
    // Sizes only: names, accounts and amounts stay out of the log.
    QZ_LOG_INFO(QStringLiteral("#sepa Credit transfer made: %1 transfers, %2 left out, %3 bytes")
                    .arg(message.transfers.size())
                    .arg(message.refused.size())
                    .arg(message.xml.size()));
    return message;
}

// Returns the error text, or nothing on success. Call it only with a message that did not fail: an
// empty xml would be written as an empty file.
std::optional<QString> writeSepaFile(const SepaMessage &message, const QString &path)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at
    // any of the three steps leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(message.xml) != message.xml.size() || !file.commit()) {
        const QString error = file.errorString();
        QZ_LOG_WARNING(QStringLiteral("#sepa The credit-transfer file could not be written: ") + error);
        return tr("The SEPA file could not be written: %1").arg(error);
    }
    return std::nullopt;
}

} // namespace tavrel::inspector
