/*
 * Turns documents into tables: the stored column settings are merged with the catalogue, hidden
 * columns drop out, and the remaining values are put in column order. The settings are read
 * through the session on each call; without a session, columns, titles and rows come out empty.
 * The single row and the whole table both go through rowOf, so their values are formed by the same
 * rules.
 */
#include "export/kvexport.h"

#include "export/gatherlookup.h"

#include "model/records/categoryschema.h"
#include "model/records/displaytext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

namespace tavrel::exports {

using tavrel::foundation::Decimal;

KVExport::KVExport(tavrel::library::SessionLink library) : m_library(std::move(library)) {}

CatalogueContext KVExport::catalogueContext() const
{
    CatalogueContext context;
    if (const auto lib = session()) {
        context.currency = lib->currency();
        if (const tavrel::model::SettingsSchema *settings = lib->settingsShare())
            context.taxRates = tavrel::model::qzTaxRatesList(*settings);
    }
    return context;
}

QList<ColumnConfig> KVExport::exportColumns() const
{
    const auto lib = session();
    if (!lib)
        return {};
    std::optional<tavrel::foundation::QzJSONValue> stored;
    if (const tavrel::model::LocalSchema *local = lib->settingsLocal())
        stored = tavrel::model::qzExportColumns(*local);
    return mergedColumns(catalogueContext(), stored);
}

QStringList KVExport::columnTitles() const
{
    QStringList titles;
    for (const ColumnConfig &column : exportColumns())
        if (!column.hidden)
            titles << column.title;
    return titles;
}

// Walks the visible columns, not the values, so the row has one entry per column: with columns A,
// B, C and no value for B, the middle entry is a monostate and C stays third. A Decimal is kept as
// a number, a date becomes its short text and other values become strings.
QList<ExportValue> rowOf(const QList<ColumnConfig> &visible, const QVariantMap &values, const QTimeZone &localZone)
{
    QList<ExportValue> row;
    row.reserve(visible.size());
    for (const ColumnConfig &column : visible) {
        const QVariant value = values.value(column.id);
        if (value.metaType() == QMetaType::fromType<Decimal>())
            row << value.value<Decimal>();
        else if (value.metaType() == QMetaType::fromType<QDateTime>())
            row << tavrel::model::qzShortDateText(value.toDateTime(), localZone);
        else if (value.isValid())
            row << value.toString();
        else
            row << std::monostate{};
    }
    return row;
}

std::optional<QList<ExportValue>> KVExport::rowValues(const tavrel::model::DocumentSchema &doc, bool sign) const
{
    if (!session())
        return std::nullopt;
    QList<ColumnConfig> visible;
    for (const ColumnConfig &column : exportColumns())
        if (!column.hidden)
            visible << column;
    // Hiding every column gives no row at all, not an empty one.
    if (visible.isEmpty())
        return std::nullopt;
    return rowOf(visible, columnValues(doc, sign, catalogueContext().taxRates));
}

ExportTable KVExport::table(const QList<tavrel::model::DocumentSchema *> &docs, bool sign) const
{
    GatherLookup lookup(docs);
    return table(docs, sign, lookup);
}

ExportTable KVExport::table(const QList<tavrel::model::DocumentSchema *> &docs, bool sign, GatherLookup &lookup) const
{
    ExportTable table;
    if (!session())
        return table;
    for (const ColumnConfig &column : exportColumns())
        if (!column.hidden) {
            // Columns and titles grow in step, so one index fits both and the values of each row.
            table.columns << column;
            table.titles << column.title;
        }
    const QList<double> rates = catalogueContext().taxRates;
    table.rows.reserve(docs.size());
    for (const tavrel::model::DocumentSchema *doc : docs) {
        if (!doc)
            continue;
        ExportRow row;
        if (!table.columns.isEmpty())
            row.values = rowOf(table.columns, columnValues(*doc, sign, rates, lookup), lookup.localZone());
        row.categoryUid = doc->category();
        row.uid = doc->uid();
        // A missing or deleted category adds no title, though the row keeps its uid; a reader of
        // the table must allow for a uid without an entry.
        if (!row.categoryUid.isEmpty() && !table.categories.contains(row.categoryUid))
            if (const tavrel::model::CategorySchema *category = lookup.category(*doc))
                if (!category->qzIsDeleted())
                    table.categories.insert(row.categoryUid, category->title());
        // With every column hidden no row is kept, but the category titles above are still
        // gathered.
        if (!table.columns.isEmpty())
            table.rows << row;
    }
    return table;
}

} // namespace tavrel::exports
