/*
 * Finds a printer by name and turns its supported page sizes into a map of papers by name; an
 * unknown name gives nothing, a null printer an exception.
 */
#include "export/ui/vqprintprinterpapers.h"

#include <QPageSize>
#include <QPrinterInfo>

namespace tavrel::exports::ui {

std::optional<QMap<QString, VQPrintPaper>> VQPrintPrinterPapers::paperSizesAndNamesForPrinter(const QString &printer)
{
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        if (info.printerName().compare(printer, Qt::CaseInsensitive) == 0)
            return extractInfoFromPrinter(info);
    return std::nullopt;
}

QMap<QString, VQPrintPaper> VQPrintPrinterPapers::extractInfoFromPrinter(const QPrinterInfo &printer)
{
    if (printer.isNull())
        throw VQPrintException(QStringLiteral("Exception: Can't get paper list"), QStringLiteral("An error ocurred while getting a list of papers"));
    QMap<QString, VQPrintPaper> papers;
    // Sizes that give no VQPrintPaper are left out, so a known printer can yield an empty map,
    // unlike the nullopt for an unknown one.
    for (const QPageSize &page : printer.supportedPageSizes()) {
        // A later paper of the same name replaces the earlier.
        if (const auto paper = VQPrintPaper::fromPageSize(page))
            papers.insert(paper->name, *paper);
    }
    return papers;
}

} // namespace tavrel::exports::ui
