/*
 * Derives a document's kind, currency, dates and amounts from its stored attributes at the time of
 * the call. A null doctype marks a receipt, and credit then tells its side; receipt-only getters
 * test that first. Amounts build on one another: net comes from gross and tax, normalized net from
 * net and exchange rate, normalized tax from amount less normalized net, and the signed forms turn
 * the figure round on debits. Setters of currency, gross and day store their value and then may
 * ask for a new exchange rate. The getters are also published under string keys for readers that
 * know only a BaseSchema.
 */
#include "model/records/documentvalues.h"

#include "model/context/appworkspace.h"
#include "model/records/currencycode.h"
#include "model/records/defaultdocumenttype.h"
#include "model/records/displaytext.h"
#include "model/records/documentkind.h"
#include "model/records/documentschema.h"
#include "model/records/documenttypeschema.h"
#include "model/context/exchangerateupdater.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include "foundation/log.h"
#include "foundation/qzdates.h"

#include <QVariantMap>

#include <mutex>

namespace tavrel::model {

using tavrel::foundation::Decimal;

namespace {

// Compared at float precision, so a value too small for a float counts as zero too, even if its
// double is not zero.
bool isZeroAsFloat(const Decimal &value) { return static_cast<float>(value.toDouble()) == 0.0f; }

OptionalDecimal receiptOnly(const DocumentSchema &doc, const OptionalDecimal &value)
{
    return qzReadIsReceipt(doc) ? value : std::nullopt;
}

// Turns the stored sign rather than forcing one: 100 reads 100 on a credit and -100 on a debit,
// while a stored -20 on a debit reads 20. Absent and NaN values both give nothing.
OptionalDecimal signedValue(const DocumentSchema &doc, const OptionalDecimal &value)
{
    if (!value)
        return std::nullopt;
    return doc.credit() ? qzValue(*value) : qzNegative(*value);
}

// Called after the setter has stored its value, since the checks read the document as it now
// stands. A missing code and the default currency need no rate and end the call early.
void updateExchangeRateIfNeeded(DocumentSchema &doc)
{
    // Only records already in the store qualify: a new document gets its
    // rate once it has been saved and edited.
    if (!doc.isUpdated() || doc.isInserted() || doc.busy())
        return;
    const QString code = doc.currencyCode();
    if (code.isNull() || code == defaultCurrencyCode(doc))
        return;
    const auto library = LibraryContext::of(doc.managedObjectContext());
    // Without a library or an updater nothing is requested and the stored rate stays as it is.
    if (const auto updater = library ? library->exchangeRateUpdater() : nullptr)
        updater->asyncUpdateExchangeRateForDocument(doc);
}

// Keeps the Decimal type inside the variant, which setGrossMagic tests for, so a value read
// through grossMagic can be handed back unchanged.
QVariant decimalVariant(const OptionalDecimal &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant textVariant(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

} // namespace

// A stored doctype wins over the credit flag, so a flag that a plain document still carries does
// not show here.
QString qzDocType(const DocumentSchema &doc)
{
    const QString doctype = doc.doctype();
    if (!doctype.isNull())
        return doctype;
    return doc.credit() ? qzCreditKindId() : qzDebitKindId();
}

// The credit and debit ids are never stored as doctype; they are expressed by a null doctype plus
// the flag. Choosing a document type leaves the flag alone, so it comes back into force once
// doctype is cleared.
void qzSetDocType(DocumentSchema &doc, const QString &kindId)
{
    if (kindId == qzCreditKindId()) {
        doc.setDoctype(QString());
        doc.setCredit(true);
    } else if (kindId == qzDebitKindId()) {
        doc.setDoctype(QString());
        doc.setCredit(false);
    } else {
        doc.setDoctype(kindId);
    }
}

bool qzIsDocument(const DocumentSchema &doc) { return !doc.doctype().isNull(); }

void qzSetIsDocument(DocumentSchema &doc, bool isDocument)
{
    if (!isDocument) {
        // Credit is not touched, so the receipt takes the side the flag still holds.
        doc.setDoctype(QString());
        return;
    }
    if (ManagedObjectContext *moc = doc.managedObjectContext()) {
        DocumentTypeSchema *type = qzDefaultDocumentType(moc);
        // When no default type is found doctype becomes null, which leaves the document a receipt.
        doc.setDoctype(type ? type->uid() : QString());
    } else {
        // The built-in type's uid is fixed, so it needs no look-up.
        doc.setDoctype(qzDefaultDocumentTypeUid());
    }
}

bool qzReadIsReceipt(const DocumentSchema &doc) { return doc.doctype().isNull(); }
bool qzIsCredit(const DocumentSchema &doc) { return doc.credit(); }

void qzSetIsCredit(DocumentSchema &doc, bool credit)
{
    doc.setDoctype(QString());
    doc.setCredit(credit);
}

std::optional<bool> qzReadIsCredit(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    return doc.credit();
}

QString defaultCurrencyCode(const DocumentSchema &doc)
{
    if (ManagedObjectContext *moc = doc.managedObjectContext()) {
        if (const auto workspace = moc->workspace())
            return workspace->defaultCurrency();
    }
    return QStringLiteral("USD");
}

// A missing code does not count as the default currency, so amountNormalized then reads amount
// instead of gross.
bool qzIsDefaultCurrency(const DocumentSchema &doc)
{
    const QString code = doc.currencyCode();
    return !code.isNull() && code == defaultCurrencyCode(doc);
}

std::optional<QString> currencyString(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    const QString code = doc.currencyCode();
    // Both a null and an empty code show as question marks, whereas qzCurrencyCode reports null as
    // nothing and passes an empty text on.
    return code.isEmpty() ? QStringLiteral("???") : code;
}

std::optional<QString> qzCurrencyCode(const DocumentSchema &doc)
{
    const QString code = doc.currencyCode();
    return code.isNull() ? std::nullopt : std::optional<QString>(code);
}

void qzSetCurrencyCode(DocumentSchema &doc, const std::optional<QString> &input)
{
    const CurrencyCodeChoice choice = qzCurrencyCodeFromInput(input, defaultCurrencyCode(doc));
    if (choice.fromFallback)
        QZ_LOG_USER_WARNING(QStringLiteral("Using fallback for currency code. Input: ") + input.value_or(QString())
                            + QStringLiteral(" -> ") + choice.code);
    // An unchanged code ends here, so there is no write and no request for a rate. QString treats
    // null and empty as equal, so a change between those two is not stored either.
    if (choice.code == doc.currencyCode())
        return;
    doc.setCurrencyCode(choice.code);
    updateExchangeRateIfNeeded(doc);
}

std::optional<QString> qzReadCurrencyCode(const DocumentSchema &doc)
{
    return qzReadIsReceipt(doc) ? qzCurrencyCode(doc) : std::nullopt;
}

QDateTime qzPaymentDate(const DocumentSchema &doc) { return qzReadIsReceipt(doc) ? doc.paymentDate() : QDateTime(); }

// Ignored for a plain document. A payment date it kept from its time as a receipt stays stored,
// hidden by qzPaymentDate, and shows again when doctype is cleared.
void qzSetPaymentDate(DocumentSchema &doc, const QDateTime &date)
{
    if (qzReadIsReceipt(doc))
        doc.setPaymentDate(date);
}

QDateTime dayDate(const DocumentSchema &doc) { return doc.date(); }

void setDayDate(DocumentSchema &doc, const QDateTime &date)
{
    if (!date.isValid()) {
        doc.setDate(QDateTime());
    } else {
        // If qzDayTavrel yields no day the date is cleared.
        doc.setDate(tavrel::foundation::qzDayTavrel(date).value_or(QDateTime()));
        // The rate may depend on the day, so a new day asks for it again; clearing the date above
        // does not.
        updateExchangeRateIfNeeded(doc);
    }
}

QString dateString(const DocumentSchema &doc) { return qzShortDateText(doc.date()); }

QDateTime significantDate(const DocumentSchema &doc)
{
    // The setting of the library the document belongs to.
    if (const auto library = LibraryContext::of(doc.managedObjectContext())) {
        // An unset setting counts as off. The payment date is read from the attribute and not
        // through qzPaymentDate, so one stored on a plain document counts as well.
        if (library->paymentDateSignificant().value_or(false) && doc.paymentDate().isValid())
            return doc.paymentDate();
    }
    return doc.date();
}

qint64 year(const DocumentSchema &doc)
{
    // Based on the creation time, not on the document date, and read in local time: a record
    // created on 31 December at 23:30 UTC belongs to the following year at UTC+1. A record without
    // a creation time reports the current year, so its result changes as time passes.
    const QDateTime created = doc.dateCreated();
    return (created.isValid() ? created : QDateTime::currentDateTime()).toLocalTime().date().year();
}

OptionalDecimal qzGross(const DocumentSchema &doc) { return receiptOnly(doc, doc.gross()); }

// A plain document ignores the call. Tax is left as it was, so net moves with gross: with a tax of
// 19, raising gross from 119 to 238 takes net from 100 to 219.
void qzSetGross(DocumentSchema &doc, const OptionalDecimal &gross)
{
    if (!qzReadIsReceipt(doc))
        return;
    doc.setGross(gross);
    updateExchangeRateIfNeeded(doc);
}

// Gross 119 with tax 19 gives 100. A zero gross counts as no amount and gives nothing, while a
// missing or zero tax makes gross itself the net. The kind is not checked here; qzReadNet adds
// that test, but signedNet does not.
OptionalDecimal qzNet(const DocumentSchema &doc)
{
    const OptionalDecimal gross = doc.gross();
    if (!gross || isZeroAsFloat(*gross))
        return std::nullopt;
    const OptionalDecimal tax = doc.tax();
    if (!tax || isZeroAsFloat(*tax))
        return gross;
    return *gross - *tax;
}

OptionalDecimal qzReadNet(const DocumentSchema &doc) { return receiptOnly(doc, qzNet(doc)); }
OptionalDecimal qzReadTax(const DocumentSchema &doc) { return receiptOnly(doc, doc.tax()); }

std::optional<QString> taxString(const DocumentSchema &doc)
{
    return qzReadIsReceipt(doc) ? std::optional<QString>(qzAmountText(doc.tax())) : std::nullopt;
}

std::optional<QString> grossString(const DocumentSchema &doc)
{
    return qzReadIsReceipt(doc) ? std::optional<QString>(qzAmountText(doc.gross())) : std::nullopt;
}

std::optional<QString> grossWithCurrencyString(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    const auto gross = grossString(doc);
    if (!gross)
        return QString(QLatin1String(""));
    return currencyString(doc).value_or(QString()) + QLatin1Char(' ') + *gross;
}

qint64 referenceNumber(const DocumentSchema &doc)
{
    const QString name = doc.name();
    return qzReferenceNumber(name.isNull() ? std::nullopt : std::optional<QString>(name));
}

// Holds for a non-zero gross of either sign as long as credit is off. The kind is not checked, so
// a plain document with a stored gross qualifies too.
bool hasBankPaymentData(const DocumentSchema &doc)
{
    const OptionalDecimal gross = doc.gross();
    return !doc.credit() && gross && gross->toDouble() != 0.0;
}

// In the default currency gross already is the figure wanted, so amount is not consulted and need
// not be filled. For other currencies, and for a missing code, amount is returned as stored.
OptionalDecimal amountNormalized(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    return qzIsDefaultCurrency(doc) ? doc.gross() : doc.amount();
}

std::optional<QString> amountString(const DocumentSchema &doc)
{
    return qzReadIsReceipt(doc) ? std::optional<QString>(qzAmountText(amountNormalized(doc))) : std::nullopt;
}

std::optional<QString> amountWithCurrencyString(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    // The default code is right for foreign documents too, because the figure beside it is the
    // normalized one. grossWithCurrencyString pairs the original gross with the document's own
    // code instead.
    return defaultCurrencyCode(doc) + QLatin1Char(' ') + qzAmountText(amountNormalized(doc));
}

// In the default currency net passes through unconverted and without the cut to two digits.
OptionalDecimal qzNetNormalized(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    const OptionalDecimal net = qzNet(doc);
    if (!net)
        return std::nullopt;
    if (qzIsDefaultCurrency(doc))
        return net;
    const OptionalDecimal rate = doc.exchangeRate();
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!rate || !(rate->toDouble() > 0.0))
        return std::nullopt;
    // Brought to two digits after multiplying, not before: a net of 33.33 at a rate of 1.1 is
    // 36.663 and becomes 36.66.
    return (*net * *rate).twoDigits();
}

// For a foreign currency the tax is not converted but taken as what amount leaves over, so net and
// tax add up to amount despite rounding. Gross 119 and tax 19 at a rate of 1.1, with amount stored
// as 130.90, give a net of 110.00 and a tax of 20.90. Without a usable rate or an amount there is
// no result.
OptionalDecimal taxNormalized(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return std::nullopt;
    if (qzIsDefaultCurrency(doc))
        return doc.tax();
    const OptionalDecimal netNormalized = qzNetNormalized(doc);
    const OptionalDecimal amount = doc.amount();
    if (!netNormalized || !amount)
        return std::nullopt;
    const Decimal difference = *amount - *netNormalized;
    // No difference reads as no tax here, whereas in the default currency a stored zero is
    // returned as zero.
    if (difference.isZero())
        return std::nullopt;
    return difference;
}

// Net, tax, amount and gross are signed without looking at the kind, so a plain document with
// stored figures yields values. The normalized forms give nothing for it, because the functions
// they call test for a receipt.
OptionalDecimal signedNet(const DocumentSchema &doc) { return signedValue(doc, qzNet(doc)); }
OptionalDecimal signedTax(const DocumentSchema &doc) { return signedValue(doc, doc.tax()); }
OptionalDecimal signedAmount(const DocumentSchema &doc) { return signedValue(doc, doc.amount()); }
OptionalDecimal signedGross(const DocumentSchema &doc) { return signedValue(doc, doc.gross()); }
OptionalDecimal signedNetNormalized(const DocumentSchema &doc) { return signedValue(doc, qzNetNormalized(doc)); }
OptionalDecimal signedTaxNormalized(const DocumentSchema &doc) { return signedValue(doc, taxNormalized(doc)); }
OptionalDecimal signedAmountNormalized(const DocumentSchema &doc) { return signedValue(doc, amountNormalized(doc)); }

QVariant grossMagic(const DocumentSchema &doc) { return decimalVariant(doc.gross()); }

// Unlike qzSetGross this writes whatever the kind is. A bare Decimal leaves the currency alone, a
// map replaces both gross and code, and any other value, an invalid variant included, clears
// gross.
void setGrossMagic(DocumentSchema &doc, const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        doc.setGross(value.value<Decimal>());
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        const QVariant gross = map.value(QStringLiteral("value"));
        // Nothing is converted: a missing entry, or a number of another type such as a double,
        // clears gross.
        doc.setGross(gross.metaType() == QMetaType::fromType<Decimal>() ? OptionalDecimal(gross.value<Decimal>())
                                                                        : std::nullopt);
        const QVariant code = map.value(QStringLiteral("currencyCode"));
        // The code is stored as it comes, without the normalising of qzSetCurrencyCode, and a
        // missing or non-text entry clears it.
        doc.setCurrencyCode(code.typeId() == QMetaType::QString ? code.toString() : QString());
    } else {
        doc.setGross(std::nullopt);
    }
    // Asked once at the end, so that the check sees the new code together with the new gross.
    updateExchangeRateIfNeeded(doc);
}

std::optional<QString> flagImageName(const DocumentSchema &doc)
{
    return doc.star() ? std::optional<QString>(QStringLiteral("ListStar")) : std::nullopt;
}

QString creditImageName(const DocumentSchema &doc)
{
    if (!qzReadIsReceipt(doc))
        return QStringLiteral("ListDocument");
    return doc.credit() ? QStringLiteral("ListCredit") : QStringLiteral("ListDebit");
}

OptionalDecimal qzNegative(const Decimal &number)
{
    if (number.isNaN())
        return std::nullopt;
    return number * Decimal(-1);
}

// Returns the number itself but drops NaN as qzNegative does, so both branches of signedValue
// treat NaN alike.
OptionalDecimal qzValue(const Decimal &number)
{
    if (number.isNaN())
        return std::nullopt;
    return number;
}

DocumentSchema *qzNewDocument(ManagedObjectContext *moc, const SettingsSchema *known)
{
    if (!moc)
        return nullptr;
    // The default kind is fetched before the insert, in a call of its own. The caller's settings
    // record spares the look-up.
    const std::optional<QString> kind = moc->performDirectAndWait([moc, known] {
        const SettingsSchema *settings = known ? known : qzSettingsSingleton(moc);
        return settings ? settings->sDefaultDoctype() : QString();
    });
    // A failed call and a missing settings record both end as a null id, which leads to a debit
    // receipt below.
    const QString kindId = kind.value_or(QString());
    const bool credit = kindId == qzCreditKindId();
    // Only the credit id and the built-in document type are taken over from the setting; any other
    // id, such as that of a type added by the user, starts the document as a debit receipt.
    const QString doctype = kindId == qzDefaultDocumentTypeUid() ? kindId : QString();
    // Capturing by reference is sound because the call waits for the lambda, so the locals outlive
    // it.
    return moc->performAndWaitResult([&]() -> DocumentSchema * {
        DocumentSchema *doc = DocumentSchema::qzInsert(moc);
        if (!doc)
            return nullptr;
        // Needs the inserted document, since the default currency is found through its context.
        // The plain setter is used because the code needs no normalising and a new document gets
        // no rate yet.
        doc->setCurrencyCode(defaultCurrencyCode(*doc));
        doc->setBusy(false);
        doc->setArchived(false);
        doc->setStar(false);
        doc->setCredit(credit);
        doc->setDoctype(doctype);
        doc->setConfirmed(false);
        doc->setOcr(false);
        return doc;
    });
}

void qzRegisterDocumentValueKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Getter = QVariant (*)(const DocumentSchema &);
        // The lambdas capture nothing, so they convert to plain function pointers. Absent results
        // are turned into an invalid QVariant, which lets a reader by key tell no value from an
        // empty text or a zero.
        const struct { const char *key; Getter get; } keys[] = {
            {"qzDocType", [](const DocumentSchema &d) { return QVariant(qzDocType(d)); }},
            {"qzIsDocument", [](const DocumentSchema &d) { return QVariant(qzIsDocument(d)); }},
            {"qzReadIsReceipt", [](const DocumentSchema &d) { return QVariant(qzReadIsReceipt(d)); }},
            {"qzIsCredit", [](const DocumentSchema &d) { return QVariant(qzIsCredit(d)); }},
            {"qzReadIsCredit", [](const DocumentSchema &d) {
                 const auto v = qzReadIsCredit(d);
                 return v ? QVariant(*v) : QVariant();
             }},
            {"defaultCurrencyCode", [](const DocumentSchema &d) { return QVariant(defaultCurrencyCode(d)); }},
            {"qzIsDefaultCurrency", [](const DocumentSchema &d) { return QVariant(qzIsDefaultCurrency(d)); }},
            {"currencyString", [](const DocumentSchema &d) { return textVariant(currencyString(d)); }},
            {"qzCurrencyCode", [](const DocumentSchema &d) { return textVariant(qzCurrencyCode(d)); }},
            {"qzReadCurrencyCode", [](const DocumentSchema &d) { return textVariant(qzReadCurrencyCode(d)); }},
            {"qzPaymentDate", [](const DocumentSchema &d) {
                 // Wrapped directly, an invalid QDateTime would give a variant that itself counts
                 // as valid, so it is replaced by an empty one.
                 const QDateTime v = qzPaymentDate(d);
                 return v.isValid() ? QVariant(v) : QVariant();
             }},
            {"dayDate", [](const DocumentSchema &d) {
                 const QDateTime v = dayDate(d);
                 return v.isValid() ? QVariant(v) : QVariant();
             }},
            {"dateString", [](const DocumentSchema &d) { return QVariant(dateString(d)); }},
            {"significantDate", [](const DocumentSchema &d) {
                 const QDateTime v = significantDate(d);
                 return v.isValid() ? QVariant(v) : QVariant();
             }},
            {"year", [](const DocumentSchema &d) { return QVariant(qlonglong(year(d))); }},
            {"qzGross", [](const DocumentSchema &d) { return decimalVariant(qzGross(d)); }},
            {"qzNet", [](const DocumentSchema &d) { return decimalVariant(qzNet(d)); }},
            {"qzReadNet", [](const DocumentSchema &d) { return decimalVariant(qzReadNet(d)); }},
            {"qzReadTax", [](const DocumentSchema &d) { return decimalVariant(qzReadTax(d)); }},
            {"taxString", [](const DocumentSchema &d) { return textVariant(taxString(d)); }},
            {"grossString", [](const DocumentSchema &d) { return textVariant(grossString(d)); }},
            {"grossWithCurrencyString", [](const DocumentSchema &d) { return textVariant(grossWithCurrencyString(d)); }},
            {"referenceNumber", [](const DocumentSchema &d) { return QVariant(qlonglong(referenceNumber(d))); }},
            {"hasBankPaymentData", [](const DocumentSchema &d) { return QVariant(hasBankPaymentData(d)); }},
            {"amountNormalized", [](const DocumentSchema &d) { return decimalVariant(amountNormalized(d)); }},
            {"amountString", [](const DocumentSchema &d) { return textVariant(amountString(d)); }},
            {"amountWithCurrencyString", [](const DocumentSchema &d) { return textVariant(amountWithCurrencyString(d)); }},
            {"qzNetNormalized", [](const DocumentSchema &d) { return decimalVariant(qzNetNormalized(d)); }},
            {"taxNormalized", [](const DocumentSchema &d) { return decimalVariant(taxNormalized(d)); }},
            {"signedNet", [](const DocumentSchema &d) { return decimalVariant(signedNet(d)); }},
            {"signedTax", [](const DocumentSchema &d) { return decimalVariant(signedTax(d)); }},
            {"signedAmount", [](const DocumentSchema &d) { return decimalVariant(signedAmount(d)); }},
            {"signedGross", [](const DocumentSchema &d) { return decimalVariant(signedGross(d)); }},
            {"signedNetNormalized", [](const DocumentSchema &d) { return decimalVariant(signedNetNormalized(d)); }},
            {"signedTaxNormalized", [](const DocumentSchema &d) { return decimalVariant(signedTaxNormalized(d)); }},
            {"signedAmountNormalized", [](const DocumentSchema &d) { return decimalVariant(signedAmountNormalized(d)); }},
            {"grossMagic", [](const DocumentSchema &d) { return grossMagic(d); }},
        };
        for (const auto &entry : keys) {
            // Copied out of the entry because the registered lambda outlives this local table.
            const Getter get = entry.get;
            BaseSchema::registerComputedKey(EntityKind::document, QString::fromLatin1(entry.key),
                                            [get](const BaseSchema &record) {
                                                // The cast is not checked at run time; it relies on
                                                // the key being registered for EntityKind::document
                                                // alone.
                                                return get(static_cast<const DocumentSchema &>(record));
                                            });
        }
    });
}

} // namespace tavrel::model
