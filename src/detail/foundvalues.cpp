/*
 * Turns the values a script finds on PDF pages into typed elements with a page and a box, and
 * decides how each is highlighted against a document. findValues extracts the words of one page at
 * a time, has them parsed and passes the answer to foundValuesOfAnswer, which checks its
 * structure. highlightOf then compares a single element with a FoundComparison. That is a snapshot
 * of the document's fields, so it has to be taken again after the document changes.
 */
#include "detail/foundvalues.h"

#include "foundation/qzdates.h"
#include "foundation/qzdecimalconversion.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "recognition/foundextraction.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/orvkit.h"

#include <cmath>

namespace tavrel::detail {

using tavrel::foundation::Decimal;

namespace {

// All four numbers are required: a missing key yields an invalid value, which is not a number, and
// the whole box is refused. Infinity and NaN are refused too, as they would spoil the rectangle.
std::optional<QRectF> boxOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap box = value.toMap();
    double numbers[4];
    const char *keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const QVariant n = box.value(QLatin1String(keys[i]));
        numbers[i] = n.toDouble();
        if (!tavrel::foundation::qzIsNumber(n) || !std::isfinite(numbers[i]))
            return std::nullopt;
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// Null means that the entry is to be dropped: an unknown type, a value of the wrong kind or one
// that cannot be used. Type names must match exactly.
std::shared_ptr<const KVFoundElement> elementOf(const QString &type, const QVariant &value)
{
    if (type == QLatin1String("amount")) {
        if (!tavrel::foundation::qzIsNumber(value) || !std::isfinite(value.toDouble()))
            return nullptr;
        return std::make_shared<KVFoundNumber>(Decimal::fromDouble(value.toDouble()).twoDigits());
    }
    if (type == QLatin1String("day")) {
        if (!tavrel::foundation::qzIsNumber(value))
            return nullptr;
        const double days = value.toDouble();
        // A day must be a whole number: 20000 goes on to the conversion, 20000.5 is refused
        // instead of being rounded to a neighbouring day.
        if (!std::isfinite(days) || std::floor(days) != days)
            return nullptr;
        const QDate date = tavrel::recognition::dateFromDays(qint64(days));
        if (!date.isValid())
            return nullptr;
        return std::make_shared<KVFoundDate>(date);
    }
    // The remaining types need text. An empty string is refused, since it could equal an empty
    // field of the document and count as a match.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return nullptr;
    if (type == QLatin1String("iban"))
        return std::make_shared<KVFoundIBAN>(value.toString());
    if (type == QLatin1String("vatid"))
        return std::make_shared<KVFoundVatId>(value.toString());
    if (type == QLatin1String("identifier"))
        return std::make_shared<KVFoundIdentifier>(value.toString());
    return nullptr;
}

// Amounts are compared in cents, as they are stored.
bool sameAmount(const Decimal &a, const Decimal &b) { return a.twoDigits() == b.twoDigits(); }

} // namespace

FoundComparison FoundComparison::of(const tavrel::model::DocumentSchema &doc)
{
    FoundComparison c;
    // A NaN amount is treated as absent, so it takes no part in the comparison.
    if (const auto gross = doc.gross(); gross && !gross->isNaN())
        c.gross = *gross;
    if (const auto tax = doc.tax(); tax && !tax->isNaN())
        c.taxes.push_back(*tax);
    // The total tax and the single tax amounts go into one list. With a total of 26 made up of 19
    // and 7, a found 26, 19 or 7 each counts as tax.
    for (const auto &detail : tavrel::model::qzTaxDetailsList(doc))
        c.taxes.push_back(detail.amount());
    // Only the calendar day is kept, so the time of day cannot prevent a match.
    if (const QDateTime day = tavrel::model::dayDate(doc); day.isValid())
        c.date = tavrel::foundation::qzCalendarDay(day);
    c.iban = doc.iban();
    c.title = doc.title();
    if (const tavrel::model::ContactSchema *contact = tavrel::model::qzContact(doc)) {
        c.hasContact = true;
        c.contactIban = contact->iban();
        c.contactVatId = contact->vatId();
    }
    return c;
}

// The answer must be a map with a true boolean "success" and a map "info" holding a list "found";
// otherwise the result is empty. The page index comes from the caller and is given to every value.
std::vector<FoundValue> foundValuesOfAnswer(const std::optional<QVariantMap> &answer, int pageIndex)
{
    std::vector<FoundValue> out;
    if (!answer || answer->isEmpty())
        return out;
    const QVariant success = answer->value(QStringLiteral("success"));
    const QVariant info = answer->value(QStringLiteral("info"));
    if (success.typeId() != QMetaType::Bool || !success.toBool() || info.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariant found = info.toMap().value(QStringLiteral("found"));
    if (found.typeId() != QMetaType::QVariantList)
        return out;
    // A malformed entry is skipped on its own: if the second of three has no "h" in its box, the
    // first and third are still returned, in order.
    for (const QVariant &entryValue : found.toList()) {
        if (entryValue.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = entryValue.toMap();
        const QVariant type = entry.value(QStringLiteral("type"));
        if (type.typeId() != QMetaType::QString)
            continue;
        const std::optional<QRectF> box = boxOf(entry.value(QStringLiteral("box")));
        if (!box)
            continue;
        auto element = elementOf(type.toString(), entry.value(QStringLiteral("value")));
        if (!element)
            continue;
        out.push_back(FoundValue{std::move(element), pageIndex, *box});
    }
    return out;
}

// Returns whether the value is already in the document, and its colour. The held key affects only
// the colour of numbers, never the match.
FoundHighlight highlightOf(const KVFoundElement &element, const FoundComparison &document, bool taxKeyHeld)
{
    if (const auto *number = dynamic_cast<const KVFoundNumber *>(&element)) {
        const Decimal value = number->decimalNumber().value_or(Decimal());
        const bool isGross = document.gross && !value.isZero() && sameAmount(*document.gross, value);
        bool isTax = false;
        for (const Decimal &tax : document.taxes)
            isTax = isTax || sameAmount(tax, value);
        // The gross takes precedence over tax. With a gross of 119 and a tax of 19, a found 119
        // keeps the amount colour even with the key held, and 19 gets the tax colour. A found 50
        // matches nothing and gets the tax colour only while the key is held.
        const bool taxColour = !isGross && (isTax || taxKeyHeld);
        return {isGross || isTax, taxColour ? foundcolor::tax() : foundcolor::amount()};
    }
    // Both dates must be present, because two empty optionals would compare as equal.
    if (const auto *date = dynamic_cast<const KVFoundDate *>(&element))
        return {document.date && date->date() && *document.date == *date->date(), foundcolor::date()};
    const QString text = element.string().value_or(QString());
    // An IBAN may match the document's own or its contact's, while a VAT ID is compared with the
    // contact's only.
    if (dynamic_cast<const KVFoundIBAN *>(&element))
        return {text == document.iban || (document.hasContact && text == document.contactIban), foundcolor::iban()};
    if (dynamic_cast<const KVFoundVatId *>(&element))
        return {document.hasContact && text == document.contactVatId, foundcolor::vatId()};
    // Whatever is left, such as an identifier, is compared with the title.
    return {text == document.title, foundcolor::ident()};
}

// Results follow the order of pages, and an index without a page is skipped.
std::vector<FoundValue> findValues(const tavrel::pdf::SmartPDFDocument &pdf, const QList<int> &pages,
                                   const tavrel::recognition::FeatureLibrary *library,
                                   tavrel::recognition::JavascriptFeaturesAPI &api)
{
    std::vector<FoundValue> out;
    for (const int index : pages) {
        const auto page = pdf.smartPage(index);
        if (!page)
            continue;
        // Each page is parsed as a document of its own, since an answer is assigned to a single
        // page index.
        tavrel::recognition::SmartFoundDocument one;
        one.pages = std::vector<tavrel::recognition::SmartFoundPage>{tavrel::recognition::FoundExtraction::extractFoundWords(*page)};
        std::vector<FoundValue> values = foundValuesOfAnswer(api.parseFound(one, library), index);
        std::move(values.begin(), values.end(), std::back_inserter(out));
    }
    return out;
}

} // namespace tavrel::detail
