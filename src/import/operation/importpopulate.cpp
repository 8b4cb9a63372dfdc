/*
 * Turns a map of extracted values into fields of a document record, and merges e-invoice values
 * over a feature script's before that. Both maps are loosely typed, so a value is checked for its
 * type before it is written, and one that fails leaves its field alone, except that the OCR flag
 * and the currency fall back to a default. populateDoc writes the text first, then stops early if
 * values are unwanted or no settings exist. The document's exchange rate is updated last, once
 * date, amounts and currency are in place.
 */
#include "import/operation/importpopulate.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzdecimalconversion.h"
#include "model/context/exchangerateupdater.h"
#include "model/context/librarycontext.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "recognition/orvkit.h"
#include "recognition/recordglue.h"

#include <QTimeZone>

#include <cmath>

namespace tavrel::import {

namespace {

// Rejects NaN and infinity as well as non-numbers, so they never reach the decimal conversion or
// the date check.
bool isFiniteNumber(const QVariant &v)
{
    return tavrel::foundation::qzIsNumber(v) && std::isfinite(v.toDouble());
}

std::optional<double> number(const QVariantMap &info, const QString &key)
{
    const QVariant v = info.value(key);
    if (!isFiniteNumber(v))
        return std::nullopt;
    return v.toDouble();
}

// No conversion takes place: a number under the key gives nothing. An empty string does count as a
// value, which is how an IBAN can be cleared.
std::optional<QString> text(const QVariantMap &info, const QString &key)
{
    const QVariant v = info.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

// The presence of the key decides, even when its value is empty.
bool eInvoiceStatesAccount(const QVariantMap &eInvoice)
{
    // A debited invoice states that there is no account to pay to.
    return eInvoice.contains(QStringLiteral("iban")) || eInvoice.value(QStringLiteral("debited")).toBool();
}

QVariantMap withEInvoiceValues(const QVariantMap &features, const QVariantMap &eInvoice)
{
    QVariantMap merged = features;
    // A stated tax comes with its own rates: the script's rates belong to
    // the tax it read and would be written beside the invoice's.
    if (eInvoice.contains(QStringLiteral("tax"))) {
        // populateDoc prefers a single taxRate over the taxes list. If the script's taxRate of 19
        // stayed beside an invoice's list for 7 and 19 percent, the list would be ignored and the
        // whole tax booked at 19.
        merged.remove(QStringLiteral("taxRate"));
        merged.remove(QStringLiteral("taxes"));
    }
    for (const char *key : {"date", "gross", "tax", "taxRate", "taxes", "iban", "currency"}) {
        const QString name = QString::fromLatin1(key);
        if (eInvoice.contains(name))
            merged.insert(name, eInvoice.value(name));
    }
    // The empty string overwrites an IBAN the script found; merely leaving the key out would let
    // that one through to the document.
    if (eInvoiceStatesAccount(eInvoice) && !eInvoice.contains(QStringLiteral("iban")))
        merged.insert(QStringLiteral("iban"), QString());
    return merged;
}

void populateDoc(const QVariantMap &info, tavrel::model::DocumentSchema &doc, bool skipValues, bool currencyStated,
                 const tavrel::model::SettingsSchema *settings)
{
    // Keys only: the values are document text, amounts and IBANs.
    QZ_LOG_INFO(QStringLiteral("Populate doc: ") + tavrel::recognition::describeResultForLog(info));
    if (const auto content = text(info, QStringLiteral("text"))) {
        doc.setContent(*content);
        doc.setMetaData(tavrel::recognition::RecordGlue::matchingKey(doc));
    }
    // Reset first, so a document being filled again does not keep an earlier flag when the key is
    // missing or not a bool.
    doc.setOcr(false);
    if (const QVariant ocr = info.value(QStringLiteral("ocr")); ocr.typeId() == QMetaType::Bool)
        doc.setOcr(ocr.toBool());
    if (skipValues)
        return;
    // Settings passed in win over the lookup. A document without a context leaves them null, and
    // the function then returns with text, key and OCR flag already written.
    if (!settings)
        if (tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext())
            settings = tavrel::model::qzSettingsSingleton(moc);
    if (!settings) {
        QZ_LOG_WARNING(QStringLiteral("No settings found in import populateDoc"));
        return;
    }
    const bool takeTitle = settings->sFeatureIdentifier();
    const bool takeCurrency = settings->sFeatureCurrency();
    if (takeTitle)
        if (const auto title = text(info, QStringLiteral("title")))
            doc.setTitle(*title);
    // Only whole day counts pass: 20000.0 is taken, 20000.5 is dropped and the document keeps its
    // date.
    if (const auto days = number(info, QStringLiteral("date")); days && std::floor(*days) == *days) {
        const QDate day = tavrel::recognition::dateFromDays(qint64(*days));
        if (day.isValid())
            tavrel::model::setDayDate(doc, day.startOfDay());
    }
    if (const auto gross = number(info, QStringLiteral("gross")))
        doc.setGross(tavrel::foundation::Decimal::fromDouble(*gross).twoDigits());
    if (const auto tax = number(info, QStringLiteral("tax"))) {
        const tavrel::foundation::Decimal rounded = tavrel::foundation::Decimal::fromDouble(*tax).twoDigits();
        // A tax such as 0.004 becomes zero here, and then neither the tax nor its rates are
        // written.
        if (!rounded.isZero()) {
            doc.setTax(rounded);
            if (const auto rate = number(info, QStringLiteral("taxRate"))) {
                tavrel::model::qzSetTaxDetail(doc, *rate, rounded);
            } else if (const QVariant taxes = info.value(QStringLiteral("taxes")); taxes.typeId() == QMetaType::QVariantList) {
                for (const QVariant &entry : taxes.toList()) {
                    const QVariantList pair = entry.toList();
                    // Each entry is a pair of percent and amount: [19, 3.8] records 3.8 at 19
                    // percent, while [0, 5] and [7, 0] are passed over. A malformed entry is
                    // skipped without losing the others.
                    if (pair.size() < 2 || !isFiniteNumber(pair.at(0)) || !isFiniteNumber(pair.at(1)))
                        continue;
                    const double percent = pair.at(0).toDouble();
                    const double amount = pair.at(1).toDouble();
                    if (percent > 0 && amount != 0)
                        tavrel::model::qzSetTaxDetail(doc, percent, tavrel::foundation::Decimal::fromDouble(amount));
                }
            }
        }
    }
    if (const auto iban = text(info, QStringLiteral("iban")))
        doc.setIban(*iban);
    const auto currency = takeCurrency || currencyStated ? text(info, QStringLiteral("currency")) : std::nullopt;
    // Written even when no currency was accepted, so the default replaces whatever code the
    // document had.
    doc.setCurrencyCode(currency.value_or(tavrel::model::defaultCurrencyCode(doc)));
    // Rates fetched before convert the document at once; the lookup after
    // the import asks the service for the others.
    if (const auto library = tavrel::model::LibraryContext::of(doc.managedObjectContext()))
        if (const auto updater = library->exchangeRateUpdater())
            updater->updateExchangeRateFromCache(doc);
}

} // namespace tavrel::import
