/*
 * Defines the columns of a document export, merges them with a stored arrangement and produces a
 * document's values under the same ids. The catalogue is rebuilt from the currency and tax rates
 * on each call, and stored settings contribute only order, titles and visibility. Columns travel
 * to and from JSON as dictionaries, while values come back as a map keyed by column id. The ids
 * tie the steps together, and for the rate columns this needs the same list of rates in the
 * catalogue and in the call for the values.
 */
#include "export/columnconfig.h"

#include "export/gatherlookup.h"

#include "foundation/qzstrings.h"
#include "model/context/libraryassets.h"
#include "model/context/librarycontext.h"
#include "model/records/displaytext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"

#include <QSet>
#include <QTimeZone>

namespace tavrel::exports {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;

// An entry of the wrong kind counts as missing: a hidden of 1 instead of true reads as false.
// Without a text id and title there is no column, while an absent col, align, sum or wrapped stays
// unset, which is not the same as 0 or false.
std::optional<ColumnConfig> ColumnConfig::fromDictionary(const QzJSONValue::Object &dictionary)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = dictionary.find(QString::fromLatin1(key));
        if (it == dictionary.end() || it->second.kind() != QzJSONValue::Kind::string)
            return std::nullopt;
        return it->second.toString();
    };
    const auto flag = [&](const char *key) -> std::optional<bool> {
        const auto it = dictionary.find(QString::fromLatin1(key));
        if (it == dictionary.end() || it->second.kind() != QzJSONValue::Kind::boolean)
            return std::nullopt;
        return it->second.toBool();
    };
    const auto integer = [&](const char *key) -> std::optional<int> {
        const auto it = dictionary.find(QString::fromLatin1(key));
        if (it == dictionary.end() || it->second.kind() != QzJSONValue::Kind::integer)
            return std::nullopt;
        return static_cast<int>(it->second.toInt64());
    };
    const auto id = text("id");
    const auto title = text("title");
    if (!id || !title)
        return std::nullopt;
    ColumnConfig column;
    column.id = *id;
    column.title = *title;
    column.hidden = flag("hidden").value_or(false);
    column.fixed = flag("fixed").value_or(false);
    column.col = integer("col");
    column.align = integer("align");
    column.sum = flag("sum");
    column.wrapped = flag("wrapped");
    return column;
}

QzJSONValue::Object ColumnConfig::dictionary() const
{
    QzJSONValue::Object out;
    out[QStringLiteral("id")] = id;
    out[QStringLiteral("title")] = title;
    out[QStringLiteral("hidden")] = hidden;
    out[QStringLiteral("fixed")] = fixed;
    // Unset values leave out their key, so that fromDictionary() finds them unset again.
    if (col)
        out[QStringLiteral("col")] = *col;
    if (align)
        out[QStringLiteral("align")] = *align;
    if (sum)
        out[QStringLiteral("sum")] = *sum;
    if (wrapped)
        out[QStringLiteral("wrapped")] = *wrapped;
    return out;
}

QString taxRateColumnId(double rate)
{
    // Fifteen significant digits hide the rounding noise of a double and leave no trailing zeros:
    // 19.0 gives tax19 and 7.7 gives tax7.7. Stored lists contain these ids, so with another
    // format mergedColumns() would no longer recognise their rate columns.
    return QStringLiteral("tax") + QString::number(rate, 'g', 15);
}

QList<ColumnConfig> columnCatalogue(const CatalogueContext &context)
{
    using tavrel::foundation::qzLocalized;
    // The optional arguments are col, align, sum and wrapped, in that order; an empty pair of
    // braces leaves one unset.
    const auto column = [](const char *id, const QString &title, bool hidden, bool fixed, std::optional<int> col = {},
                           std::optional<int> align = {}, std::optional<bool> sum = {},
                           std::optional<bool> wrapped = {}) {
        return ColumnConfig{QString::fromLatin1(id), title, hidden, fixed, col, align, sum, wrapped};
    };
    const auto lc = [](const char *text) { return qzLocalized(QString::fromUtf8(text)); };
    // The currency is put in after translation, so each language can place it where it belongs.
    const auto withCurrency = [&](const char *format) { return lc(format).replace(QStringLiteral("%@"), context.currency); };
    // This is the column order until a stored list gives another. A column added here also needs
    // its value in valuesOf().
    QList<ColumnConfig> catalogue{
        column("id", lc("ID"), true, false),
        column("reference", lc("Reference"), true, true),
        column("date", lc("Date"), false, true),
        column("paid", lc("Paid"), true, true),
        column("provider", lc("Contact"), false, false, 3),
        column("category", lc("Category"), false, false, 3),
        column("tags", lc("Tags"), false, false, 3),
        column("title", lc("Title"), true, false, 3),
        column("filename", lc("Export File Name"), true, false, 3),
        column("note", lc("Note"), false, false, 3, {}, {}, true),
        column("currency", lc("Currency"), true, true),
        column("tax", lc("Tax"), true, true, {}, 1, true),
        column("gross", lc("Amount"), true, true, {}, 1, true),
        column("taxNorm", withCurrency("Tax in %@"), false, true, {}, 1, true),
        column("netNorm", withCurrency("Net in %@"), false, true, {}, 1, true),
        column("amount", withCurrency("Amount in %@"), false, true, {}, 1, true),
        column("exchangeRate", lc("Exchange Rate"), true, true, {}, 1),
        column("exchangeRateDate", lc("Exchange Rate Date"), true, true),
        column("credit", lc("Document Type"), true, false, 3),
    };
    // A rate of 19 adds the column tax19 with the title "Tax 19%" where the text is untranslated.
    // The doubled percent sign is reduced by hand, since replace() does no formatting of its own.
    for (double rate : context.taxRates) {
        QString title = lc("Tax %@%%");
        title.replace(QStringLiteral("%@"), QString::number(rate, 'g', 15)).replace(QStringLiteral("%%"), QStringLiteral("%"));
        catalogue << ColumnConfig{taxRateColumnId(rate), title, false, true, std::nullopt, 1, true, std::nullopt};
    }
    return catalogue;
}

QList<ColumnConfig> mergedColumns(const CatalogueContext &context, const std::optional<QzJSONValue> &stored)
{
    const QList<ColumnConfig> catalogue = columnCatalogue(context);
    QList<ColumnConfig> read;
    if (stored && stored->kind() == QzJSONValue::Kind::array)
        for (const QzJSONValue &entry : stored->toArray())
            if (entry.kind() == QzJSONValue::Kind::object)
                if (auto column = ColumnConfig::fromDictionary(entry.toObject()))
                    read << *column;
    // A missing list, one of the wrong kind and one without a single readable column all give the
    // plain catalogue.
    if (read.isEmpty())
        return catalogue;
    QList<ColumnConfig> merged;
    QSet<QString> noted;
    for (const ColumnConfig &entry : read) {
        // A list edited by hand or by an older version may name a column
        // twice; the first entry wins, as in the editor.
        if (noted.contains(entry.id))
            continue;
        // Ids the catalogue does not have are dropped, such as tax16 once 16 is no longer among
        // the rates.
        const auto known = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const ColumnConfig &c) { return c.id == entry.id; });
        if (known == catalogue.end())
            continue;
        // Starts from the catalogue's column, so fixed, col, align, sum and wrapped follow the
        // code even where the stored entry says otherwise.
        ColumnConfig column = *known;
        column.title = entry.title;
        column.hidden = entry.hidden;
        merged << column;
        noted.insert(entry.id);
    }
    // Columns the stored list lacks follow at the end with their defaults. A stored list of note
    // and date gives note, date, id, reference and so on, with a new rate's column last.
    for (const ColumnConfig &column : catalogue)
        if (!noted.contains(column.id))
            merged << column;
    return merged;
}

QzJSONValue columnDictionaries(const QList<ColumnConfig> &columns)
{
    QzJSONValue::Array list;
    list.reserve(static_cast<std::size_t>(columns.size()));
    // The array order carries the column order, which mergedColumns() takes up again.
    for (const ColumnConfig &column : columns)
        list.emplace_back(column.dictionary());
    return QzJSONValue(std::move(list));
}

bool isSignedColumn(const QString &id)
{
    static const QSet<QString> ids{QStringLiteral("tax"), QStringLiteral("gross"), QStringLiteral("taxNorm"),
                                   QStringLiteral("netNorm"), QStringLiteral("amount")};
    // The digit test accepts the rate columns, such as tax19, but not every id that merely starts
    // with tax.
    return ids.contains(id) || (id.startsWith(QLatin1String("tax")) && id.size() > 3 && (id[3].isDigit()));
}

namespace {

// A missing value and NaN both become an empty text, while zero stays a Decimal. A reader of the
// map therefore has to expect either type under the same key.
QVariant decimalOrEmpty(const std::optional<Decimal> &value)
{
    if (!value || value->isNaN())
        return QString(QLatin1String(""));
    return QVariant::fromValue(*value);
}

// Gives an empty string that is not null, where a default QString() would be null.
QString textOrEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString(QLatin1String("")));
}

// Without a lookup each document's contact, category and library are
// looked up by the model and its dates converted through the system's
// local time.
QVariantMap valuesOf(const tavrel::model::DocumentSchema &doc, bool sign, const QList<double> &taxRates,
                     GatherLookup *lookup)
{
    using namespace tavrel::model;
    // Decides much of what follows: for a document that is no receipt, the currency, the exchange
    // rate, the payment date and the rate columns stay empty.
    const bool receipt = qzReadIsReceipt(doc);
    const bool credit = qzIsCredit(doc);
    QVariantMap values;
    // The one key here without a column in the catalogue; the others are column ids.
    values[QStringLiteral("type")] = QStringLiteral("row");
    values[QStringLiteral("id")] = doc.uid();
    values[QStringLiteral("reference")] = doc.name();
    values[QStringLiteral("title")] = doc.title();
    values[QStringLiteral("date")] = lookup ? qzShortDateText(doc.date(), lookup->localZone()) : dateString(doc);
    values[QStringLiteral("note")] = doc.notes();
    values[QStringLiteral("provider")] = textOrEmpty(lookup ? lookup->contactTitle(doc) : qzContactTitle(doc));
    values[QStringLiteral("category")] = textOrEmpty(lookup ? lookup->categoryTitle(doc) : qzCategoryTitle(doc));
    values[QStringLiteral("tags")] = qzTagsAsCommaSeparatedString(doc);
    // With sign set, the amounts come from the signed functions. These five keys and the rate
    // columns are the ones isSignedColumn() names, so the two places have to change together.
    values[QStringLiteral("tax")] = decimalOrEmpty(sign ? signedTax(doc) : qzReadTax(doc));
    values[QStringLiteral("gross")] = decimalOrEmpty(sign ? signedGross(doc) : qzGross(doc));
    values[QStringLiteral("currency")] = receipt ? textOrEmpty(qzReadCurrencyCode(doc)) : QString(QLatin1String(""));
    values[QStringLiteral("taxNorm")] = decimalOrEmpty(sign ? signedTaxNormalized(doc) : taxNormalized(doc));
    values[QStringLiteral("netNorm")] = decimalOrEmpty(sign ? signedNetNormalized(doc) : qzNetNormalized(doc));
    values[QStringLiteral("amount")] = decimalOrEmpty(sign ? signedAmountNormalized(doc) : amountNormalized(doc));
    QString rate(QLatin1String(""));
    QString rateDate(QLatin1String(""));
    // The default currency has no rate to show, so both exchange columns stay empty. The date is
    // filled only along with a usable rate.
    if (receipt && !qzIsDefaultCurrency(doc) && doc.exchangeRate() && !doc.exchangeRate()->isNaN()) {
        rate = doc.exchangeRate()->toString();
        // Converted to UTC first, which makes the fixed offset in the text true: 01:30 at one hour
        // ahead of UTC is written as 00:30:00 +0000.
        if (doc.exchangeRateDate().isValid())
            rateDate = doc.exchangeRateDate().toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       + QStringLiteral(" +0000");
    }
    values[QStringLiteral("exchangeRate")] = rate;
    values[QStringLiteral("exchangeRateDate")] = rateDate;
    // Stays a QDateTime in the map, unlike the date column, which is already text here.
    const QDateTime paid = receipt ? qzPaymentDate(doc) : QDateTime();
    values[QStringLiteral("paid")] = paid.isValid() ? QVariant(paid) : QVariant(QString(QLatin1String("")));
    QString fileName(QLatin1String(""));
    // Without a library or its assets the file name stays empty.
    if (const auto library = lookup ? lookup->library(doc) : LibraryContext::of(doc.managedObjectContext()))
        if (LibraryAssets *assets = library->assets())
            fileName = assets->promisedFileName(doc);
    values[QStringLiteral("filename")] = fileName;
    // The receipt test comes first, so a document that is no receipt is called a document whatever
    // its credit flag says.
    const char *kind = !receipt ? "export.doctype.document" : credit ? "export.doctype.credit" : "export.doctype.debit";
    values[QStringLiteral("credit")] = tavrel::foundation::qzLocalized(QString::fromLatin1(kind));
    for (double taxRate : taxRates) {
        const QString key = taxRateColumnId(taxRate);
        if (!receipt) {
            values[key] = QString(QLatin1String(""));
            continue;
        }
        // A receipt without tax at this rate gets no key at all, unlike the empty text above, so
        // looking the key up in the map gives an invalid QVariant.
        const std::optional<Decimal> tax = taxForRate(doc, taxRate, sign);
        if (tax && !tax->isNaN())
            values[key] = QVariant::fromValue(*tax);
    }
    return values;
}

} // namespace

QVariantMap columnValues(const tavrel::model::DocumentSchema &doc, bool sign, const QList<double> &taxRates)
{
    return valuesOf(doc, sign, taxRates, nullptr);
}

// The lookup is used only during the call and stays the caller's. It changes where titles, library
// and time zone come from, not which keys the map has.
QVariantMap columnValues(const tavrel::model::DocumentSchema &doc, bool sign, const QList<double> &taxRates,
                         GatherLookup &lookup)
{
    return valuesOf(doc, sign, taxRates, &lookup);
}

} // namespace tavrel::exports
