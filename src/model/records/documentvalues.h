#pragma once

#include "foundation/decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavrel::model {

class DocumentSchema;
class ManagedObjectContext;
class SettingsSchema;

// The values screens, columns, exports and JSON forms show of a document,
// computed from its stored attributes. A document is a credit receipt, a
// debit receipt or a plain document of a document type (no amounts); the
// "receipt only" values are nothing for a plain document. Every function is
// used on the queue of the document's context.

using OptionalDecimal = std::optional<tavrel::foundation::Decimal>;

// Kind: the document-type uid, else the credit or debit pseudo id.
QString qzDocType(const DocumentSchema &doc);
void qzSetDocType(DocumentSchema &doc, const QString &kindId);
bool qzIsDocument(const DocumentSchema &doc);
// True gives the document the library's default document type.
void qzSetIsDocument(DocumentSchema &doc, bool isDocument);
bool qzReadIsReceipt(const DocumentSchema &doc);
bool qzIsCredit(const DocumentSchema &doc);
// Also makes the document a receipt.
void qzSetIsCredit(DocumentSchema &doc, bool credit);
std::optional<bool> qzReadIsCredit(const DocumentSchema &doc);

// Currency: the library's default from the context's workspace ("USD"
// without one); the setter normalises typed text and may start a refresh of
// the exchange rate.
QString defaultCurrencyCode(const DocumentSchema &doc);
bool qzIsDefaultCurrency(const DocumentSchema &doc);
std::optional<QString> currencyString(const DocumentSchema &doc);
std::optional<QString> qzCurrencyCode(const DocumentSchema &doc);
void qzSetCurrencyCode(DocumentSchema &doc, const std::optional<QString> &input);
std::optional<QString> qzReadCurrencyCode(const DocumentSchema &doc);

// Dates.
QDateTime qzPaymentDate(const DocumentSchema &doc);
void qzSetPaymentDate(DocumentSchema &doc, const QDateTime &date);
QDateTime dayDate(const DocumentSchema &doc);
// Stores the calendar day of date (or clears it) and may refresh the rate.
void setDayDate(DocumentSchema &doc, const QDateTime &date);
QString dateString(const DocumentSchema &doc);
// The payment date when the open library counts by payment date and the
// document has one; else the document date.
QDateTime significantDate(const DocumentSchema &doc);
qint64 year(const DocumentSchema &doc);

// Amounts in the document's currency.
OptionalDecimal qzGross(const DocumentSchema &doc);
void qzSetGross(DocumentSchema &doc, const OptionalDecimal &gross);
OptionalDecimal qzNet(const DocumentSchema &doc);
OptionalDecimal qzReadNet(const DocumentSchema &doc);
OptionalDecimal qzReadTax(const DocumentSchema &doc);
std::optional<QString> taxString(const DocumentSchema &doc);
std::optional<QString> grossString(const DocumentSchema &doc);
std::optional<QString> grossWithCurrencyString(const DocumentSchema &doc);
qint64 referenceNumber(const DocumentSchema &doc);
bool hasBankPaymentData(const DocumentSchema &doc);

// Amounts in the library's default currency.
OptionalDecimal amountNormalized(const DocumentSchema &doc);
std::optional<QString> amountString(const DocumentSchema &doc);
std::optional<QString> amountWithCurrencyString(const DocumentSchema &doc);
OptionalDecimal qzNetNormalized(const DocumentSchema &doc);
OptionalDecimal taxNormalized(const DocumentSchema &doc);

// Signed: negative unless the document is a credit.
OptionalDecimal signedNet(const DocumentSchema &doc);
OptionalDecimal signedTax(const DocumentSchema &doc);
OptionalDecimal signedAmount(const DocumentSchema &doc);
OptionalDecimal signedGross(const DocumentSchema &doc);
OptionalDecimal signedNetNormalized(const DocumentSchema &doc);
OptionalDecimal signedTaxNormalized(const DocumentSchema &doc);
OptionalDecimal signedAmountNormalized(const DocumentSchema &doc);

// The amount field hands either a decimal or {"value", "currencyCode"}.
QVariant grossMagic(const DocumentSchema &doc);
void setGrossMagic(DocumentSchema &doc, const QVariant &value);

// Names of the list images.
std::optional<QString> flagImageName(const DocumentSchema &doc);
QString creditImageName(const DocumentSchema &doc);

// The number times −1; nothing for not-a-number.
OptionalDecimal qzNegative(const tavrel::foundation::Decimal &number);
OptionalDecimal qzValue(const tavrel::foundation::Decimal &number);

// A new, unsaved document with the library's defaults (kind from the shared
// setting, currency from the workspace). A caller holding the context's
// shared settings record hands it in; without it the record is looked up.
DocumentSchema *qzNewDocument(ManagedObjectContext *moc, const SettingsSchema *settings = nullptr);

// Makes the computed values readable by key ("qzNet", "signedTaxNormalized",
// …) for bindings and collection operators. Runs once; the workspace calls it.
void qzRegisterDocumentValueKeys();

} // namespace tavrel::model
