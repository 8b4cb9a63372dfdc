#pragma once

#include "export/vqprintmodel.h"

class QPrinterInfo;

namespace tavrel::exports::ui {

// The papers of the printers the printing system knows.
struct VQPrintPrinterPapers
{
    // The papers of the first printer of that name, letter case aside;
    // none without one.
    static std::optional<QMap<QString, VQPrintPaper>> paperSizesAndNamesForPrinter(const QString &printer);
    // Throws VQPrintException when the printer gives no paper list.
    static QMap<QString, VQPrintPaper> extractInfoFromPrinter(const QPrinterInfo &printer);
};

} // namespace tavrel::exports::ui
