#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tavrel::model {
class DocumentSchema;
class SettingsSchema;
}

namespace tavrel::inspector {

// The SEPA character set of transfer texts: every character outside it
// (line breaks and tabs too) becomes a space; nothing when only blanks are
// left.
std::optional<QString> sepaCleanedText(const std::optional<QString> &text);

// The IBAN a payment of the document goes to: its own, else its contact's.
QString paymentIban(const tavrel::model::DocumentSchema &doc);

// One document to pay, with the reason the payment row rendered for it.
struct SepaPayment
{
    const tavrel::model::DocumentSchema *document = nullptr;
    std::optional<QString> reason;
};

// A document the file leaves out, and why (a text for the user).
struct SepaRefusal
{
    QString uid;
    QString title;
    QString reason;
};

struct SepaTransfer
{
    QString uid;
    QString creditorName;
    QString creditorIban;
    QString currency;
    tavrel::foundation::Decimal amount;  // rounded to cents
    QString reason;
    QString endToEndId;
};

// The transfer of one document, or why it cannot be paid: a receipt (no
// credit) with a gross of at least a cent, in one of the currencies carried
// (the library's when the document names none), to a valid IBAN. Names are
// cut to 70 characters, the reason to 140; both in the SEPA character set,
// "NOTPROVIDED" when empty.
std::variant<SepaTransfer, QString> sepaTransferFor(const tavrel::model::DocumentSchema &doc,
                                                    const std::optional<QString> &reason, const QStringList &carried,
                                                    const QString &libraryCurrency);

// A SEPA credit-transfer initiation (pain.001.001.03; the Swiss variant for
// a library that counts in CHF) for the payable documents among those given:
// one transfer each from the library's account (the debtor of the
// settings). Each transfer carries the gross in cents of a currency the
// scheme carries (EUR; CHF too in the Swiss message), the creditor's IBAN
// checked and without blanks, and texts in the SEPA character set cut to the
// message's lengths (names 70, the reason 140). Receipts only: credits,
// documents without a positive gross or a valid IBAN, and other currencies
// are refused with their reason and left out.
struct SepaMessage
{
    enum class Failure { none, debtorMissing, nothingPayable, templateMissing };
    Failure failure = Failure::none;
    QString failureText;  // for the alert
    QByteArray xml;       // UTF-8
    QList<SepaTransfer> transfers;
    QList<SepaRefusal> refused;
    bool ok() const { return failure == Failure::none; }
};

// Template placeholders are replaced in one pass: a value that looks like a
// placeholder ("__REASON__" as a contact's name) is written as it stands.
SepaMessage makeSepaCreditTransfer(const QList<SepaPayment> &payments, const tavrel::model::SettingsSchema *settings,
                                   const QString &libraryCurrency, const QDateTime &now = QDateTime::currentDateTime());

// Writes the message atomically; the failure's text for the alert when the
// file could not be written.
std::optional<QString> writeSepaFile(const SepaMessage &message, const QString &path);

} // namespace tavrel::inspector
