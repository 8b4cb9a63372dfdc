#pragma once

#include "foundation/decimal.h"
#include "foundation/qzjsonvalue.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

// "export" is a keyword, so the subsystem's namespace is "exports".
namespace tavrel::exports {

class GatherLookup;

// One column of the export's or the report's table. Two entries are equal
// when all eight fields are.
struct ColumnConfig
{
    QString id;
    QString title;
    bool hidden = false;
    bool fixed = false;
    std::optional<int> col;   // width factor of the XLSX column (× 12 characters)
    std::optional<int> align; // report text alignment: 0 left, 1 right, 2 centred
    std::optional<bool> sum;
    std::optional<bool> wrapped;

    bool operator==(const ColumnConfig &) const = default;

    // Nothing when "id" or "title" is not a text.
    static std::optional<ColumnConfig> fromDictionary(const tavrel::foundation::QzJSONValue::Object &dictionary);
    tavrel::foundation::QzJSONValue::Object dictionary() const;
};

// What the catalogue takes of its library: the default currency for the
// three converted columns and the tax rates, each of which gets a column.
struct CatalogueContext
{
    QString currency = QStringLiteral("USD");
    QList<double> taxRates;
};

// The id of a tax rate's column and value: "tax" and the rate's text ("tax19").
QString taxRateColumnId(double rate);

// Every column there is, in its default order, with its default titles.
QList<ColumnConfig> columnCatalogue(const CatalogueContext &context);

// The stored list merged with the catalogue: the stored order, titles and
// visibility survive, columns that no longer exist go, new ones come at the
// end, and the layout flags always follow the catalogue. An empty or
// unreadable list gives the catalogue.
QList<ColumnConfig> mergedColumns(const CatalogueContext &context,
                                  const std::optional<tavrel::foundation::QzJSONValue> &stored);

// The list's stored form: compact JSON, keys sorted, slashes not escaped.
tavrel::foundation::QzJSONValue columnDictionaries(const QList<ColumnConfig> &columns);

// One document's values keyed by column id, with "type" "row". Texts stay
// texts, amounts are Decimals, the payment date a QDateTime; a value the
// document lacks is the empty text. With sign, a debit receipt's amounts are
// negated. On the queue of the document's context.
QVariantMap columnValues(const tavrel::model::DocumentSchema &doc, bool sign, const QList<double> &taxRates);
// The same values, with the contact, category, library and local zone
// taken from a lookup made once for the documents read together.
QVariantMap columnValues(const tavrel::model::DocumentSchema &doc, bool sign, const QList<double> &taxRates,
                         GatherLookup &lookup);

// The amount columns whose values the sign flag changes.
bool isSignedColumn(const QString &id);

} // namespace tavrel::exports
