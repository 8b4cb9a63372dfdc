#pragma once

#include "export/columnconfig.h"

#include "foundation/decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace tavrel::exports {

// One cell of the export table: nothing, a text, or an amount. Dates are
// text by now; amounts keep every digit until a writer formats them.
using ExportValue = std::variant<std::monostate, QString, tavrel::foundation::Decimal>;

struct ExportRow
{
    QList<ExportValue> values; // one per visible column
    QString categoryUid;       // empty when the document has none
    QString uid;               // the document's
};

// The table the CSV and XLSX writers write, gathered from the records on
// the main thread so that the writers need no record at all.
struct ExportTable
{
    QStringList titles;               // one per visible column, "" for a column without a title
    QList<ColumnConfig> columns;      // the visible columns, in order
    QList<ExportRow> rows;            // one per document that has values
    QHash<QString, QString> categories; // uid → title of the categories that still exist
};

} // namespace tavrel::exports
