#pragma once

#include "export/exporttable.h"

#include <QString>
#include <QStringList>

namespace tavrel::exports {

// The spreadsheet letters of a 0-based column: A…Z, AA…, ZZ, AAA.
QString xlsColumnName(int index);

// A category title made into a name a workbook accepts: no [ ] : * ? / \,
// no apostrophe at either end, at most 31 characters, not empty, and not
// one of taken (compared ignoring case; a number is added then). The name
// is added to taken.
QString xlsSheetName(const QString &title, QStringList &taken);

// Writes the table as one workbook: one sheet, or with byCategory one
// sheet per category in title order after a sheet "Unassigned" for the
// documents without a category or whose category is gone. Each sheet has a
// bold header, one row per document, a bold sum under each summed column
// and the configured widths. False with *error when the file was not
// written completely.
bool writeXlsx(const ExportTable &table, const QString &path, bool byCategory, QString *error);

} // namespace tavrel::exports
