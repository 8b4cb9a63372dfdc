/*
 * Turns loosely typed invoice entries, held as QVariant maps and lists, into JSON records for the
 * import. Small readers check the stored type of a value and give nothing on a mismatch, so a
 * wrong type ends as null or an empty list instead of a converted value. grandTotalRecord builds
 * one record with them; grandTotalRecords first checks the whole list, then converts and logs its
 * entries one by one.
 */
#include "import/convert/grandtotalrecords.h"
#include "import/importcontract.h"

#include "foundation/decimal.h"
#include "foundation/log.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tavrel::import {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;

namespace {

// Tests the stored type, because toString() alone would also turn the number 12 into "12". An
// empty text still counts as a text here; callers that need content test for it themselves.
std::optional<QString> textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

// toMap() converts a hash as well, so the code after this deals with one kind of dictionary.
std::optional<QVariantMap> dictionaryOf(const QVariant &value)
{
    return isDictionary(value) ? std::optional<QVariantMap>(value.toMap()) : std::nullopt;
}

std::optional<QVariantList> listOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? std::optional<QVariantList>(value.toList()) : std::nullopt;
}

// Takes texts only: an amount stored as a floating-point number is refused, which keeps binary
// rounding out of the decimals.
std::optional<Decimal> decimalOf(const QVariant &value)
{
    const auto text = textOf(value);
    return text ? Decimal::fromString(*text) : std::nullopt;
}

QzJSONValue orNull(const std::optional<QString> &text) { return text ? QzJSONValue(*text) : QzJSONValue(nullptr); }

QzJSONValue dateValue(const QVariant &value)
{
    const auto date = grandTotalDate(value);
    return date ? QzJSONValue::other(QVariant(*date)) : QzJSONValue(nullptr);
}

// Gives one [rate, amount] pair for each usable tax, so "19" and "1.90" become [19, 1.90]. An item
// that is no dictionary is read as an empty map, finds neither number and is dropped by the same
// test as an incomplete one.
QzJSONValue::Array taxPairs(const QVariant &taxes)
{
    QzJSONValue::Array pairs;
    for (const QVariant &item : listOf(taxes).value_or(QVariantList())) {
        const QVariantMap tax = dictionaryOf(item).value_or(QVariantMap());
        const auto rate = decimalOf(tax.value(QStringLiteral("rateAsString")));
        const auto amount = decimalOf(tax.value(QStringLiteral("taxAsString")));
        if (rate && amount)
            pairs.push_back(QzJSONValue::Array{*rate, *amount});
    }
    return pairs;
}

// The fixed tag comes first, then the user's own from a comma-separated text: " a, ,b " adds "a"
// and "b". Blank pieces are skipped, repeated ones are kept.
QzJSONValue::Array tagTitles(const QVariantMap &entry)
{
    QzJSONValue::Array tags{QStringLiteral("GrandTotal")};
    const QVariantMap custom = dictionaryOf(entry.value(QStringLiteral("customFields"))).value_or(QVariantMap());
    if (const auto text = textOf(custom.value(QStringLiteral("tags")))) {
        for (const QString &part : text->trimmed().split(QLatin1Char(','))) {
            if (const QString title = part.trimmed(); !title.isEmpty())
                tags.push_back(title);
        }
    }
    return tags;
}

// The XML of the first e-invoice file: "einvoices" → "files" → first → "content".
std::optional<QString> eInvoiceXML(const QVariantMap &entry)
{
    const QVariantMap einvoices = dictionaryOf(entry.value(QStringLiteral("einvoices"))).value_or(QVariantMap());
    const QVariantList files = listOf(einvoices.value(QStringLiteral("files"))).value_or(QVariantList());
    // The lookups above fall back to empty containers and need no test of their own, but first()
    // must not be called on an empty list.
    if (files.isEmpty())
        return std::nullopt;
    const auto content = textOf(dictionaryOf(files.first()).value_or(QVariantMap()).value(QStringLiteral("content")));
    return content && !content->isEmpty() ? content : std::nullopt;
}

} // namespace

std::optional<QDateTime> grandTotalDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }
    const auto text = textOf(value);
    if (!text)
        return std::nullopt;
    // A date and a time with its zone; a bare date or a local time is no
    // point in time.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
    // This checks the shape only: "2024-13-01T10:00:00Z" gets past it and is turned away below, as
    // month 13 makes the parsed date invalid.
    if (!form.match(*text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<Object> grandTotalRecord(const QVariantMap &entry)
{
    const auto uid = textOf(entry.value(QStringLiteral("uid")));
    if (!uid || uid->isEmpty())
        return std::nullopt;

    // The presence of the key decides, not its value: "notes" of a wrong type gives null notes and
    // does not fall back to "description".
    const QVariant notes = entry.contains(QStringLiteral("notes")) ? entry.value(QStringLiteral("notes"))
                                                                    : entry.value(QStringLiteral("description"));
    // A missing or unreadable gross is written as null, not 0, so it cannot be taken for an
    // invoice over nothing.
    const auto gross = decimalOf(entry.value(QStringLiteral("grossAsString")));
    Object record{
        {QStringLiteral("date"), dateValue(entry.value(QStringLiteral("dateSent")))},
        {QStringLiteral("datePayment"), dateValue(entry.value(QStringLiteral("datePaid")))},
        {QStringLiteral("title"), orNull(textOf(entry.value(QStringLiteral("name"))))},
        {QStringLiteral("notes"), orNull(textOf(notes))},
        {QStringLiteral("amountsOriginal"),
         Object{{QStringLiteral("gross"), gross ? QzJSONValue(*gross) : QzJSONValue(nullptr)},
                {QStringLiteral("currency"), orNull(textOf(entry.value(QStringLiteral("currency"))))},
                {QStringLiteral("taxDetails"), taxPairs(entry.value(QStringLiteral("taxes")))}}},
        {QStringLiteral("isConfirmed"), true},
        {QStringLiteral("isCredit"), true},
        {QStringLiteral("contact"), orNull(textOf(entry.value(QStringLiteral("clientName"))))},
    };
    // Held back from the record until the e-invoice has been looked for, as that may add one more
    // tag.
    QzJSONValue::Array tags = tagTitles(entry);
    if (const auto xml = eInvoiceXML(entry)) {
        // The XML travels inside the record as UTF-8 bytes, while "asset" below carries just the
        // address of the PDF; nothing is fetched here.
        record[QStringLiteral("assetOriginal")] = Object{{QStringLiteral("data"), xml->toUtf8()},
                                                         {QStringLiteral("name"), QStringLiteral("grandtotal.xml")},
                                                         {QStringLiteral("mime"), QStringLiteral("application/xml")}};
        tags.push_back(QString(contract::eInvoiceTag));
    }
    record[QStringLiteral("tags")] = std::move(tags);
    if (const auto url = textOf(entry.value(QStringLiteral("url"))); url && !url->isEmpty()) {
        record[QStringLiteral("asset")] = Object{{QStringLiteral("url"), *url},
                                                 {QStringLiteral("name"), QStringLiteral("grandtotal.pdf")},
                                                 {QStringLiteral("mime"), QStringLiteral("application/pdf")}};
    }
    return record;
}

std::optional<std::vector<Object>> grandTotalRecords(const QVariant &entries)
{
    const auto list = listOf(entries);
    // One item that is no dictionary refuses the whole list before any record is built, whereas a
    // missing uid costs only its own entry. An empty list passes, as all_of is true for it, and
    // gives an empty vector, not nullopt.
    const bool ofDictionaries =
        list && std::all_of(list->begin(), list->end(), [](const QVariant &item) { return isDictionary(item); });
    if (!ofDictionaries) {
        QZ_LOG_WARNING(QStringLiteral("Invalid plist format for GrandTotal import"));
        return std::nullopt;
    }
    std::vector<Object> records;
    for (const QVariant &item : *list) {
        const QVariantMap entry = item.toMap();
        auto record = grandTotalRecord(entry);
        if (!record) {
            QZ_LOG_WARNING(QStringLiteral("Item without UID found in GrandTotal import"));
            continue;
        }
        // Amounts and client names are the user's business: the log gets
        // the entry's uid and the record's keys only.
        QStringList keys;
        for (const auto &[key, value] : *record)
            keys.append(key);
        static const QRegularExpression control(QStringLiteral("[\\x00-\\x1F\\x7F]"));
        // The uid is text from outside: it is cut to 80 characters, and a line break in it becomes
        // "?" so that it cannot begin a log line of its own. The swap is one for one, so the
        // length stays within 80.
        const QString uid = entry.value(QStringLiteral("uid")).toString().left(80).replace(control, QStringLiteral("?"));
        QZ_LOG_INFO(QStringLiteral("Importing GrandTotal entry with UID: ") + uid +
                    QStringLiteral(" (keys: ") + keys.join(QLatin1Char(',')) + QLatin1Char(')'));
        // Moved last, because the loop above still reads the record's keys.
        records.push_back(std::move(*record));
    }
    return records;
}

} // namespace tavrel::import
