#pragma once

#include "export/exporttable.h"

#include <QByteArray>
#include <QString>

namespace tavrel::exports {

// One field of the CSV export, quoted: amounts in the user's number format,
// texts as they are with double quotes doubled. A text that a spreadsheet
// program would take for a formula (beginning with = + - or @) gets a
// leading apostrophe so that it stays text; amounts are numbers and keep
// their minus sign.
QString csvField(const ExportValue &value);
// Fields joined by ";" and ended by a line feed, as UTF-8.
QByteArray csvLine(const QList<ExportValue> &values);
// The whole file: byte-order mark, header line, one line per row.
QByteArray csvBytes(const ExportTable &table);

} // namespace tavrel::exports
