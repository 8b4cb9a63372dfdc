#pragma once

#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace tavrel::exports {

// Told before each page is drawn (0-based) and once more when all are; an
// answer of false stops the drawing there.
using PageProgress = std::function<bool(int page, int pages)>;

// One column of a printed table: width 0 shares what the fixed columns
// leave; align 0 left, 1 right, 2 centred.
struct PrintColumn
{
    QString id;
    double width = 0;
    int align = 0;
};

// A table laid out on pages: a title over the first page, the header row
// repeated on every page, shaded rows, a bold row of sums and page numbers.
// Rows are plain texts by column id; a row with "summary" true is the sum.
struct PrintSection
{
    QFont font;
    QString title;
    QVariantMap headers;
    QList<QVariantMap> rows;
    QList<PrintColumn> columns;
    QMarginsF cellMargins{5, 5, 5, 5};
    QMarginsF pageMargins{40, 20, 20, 40}; // left, top, right, bottom, in points
    QSizeF pageSize{595, 842};             // points
};

// Rows per page, in order. A row too high for a page is cut to 160 points
// and a text too wide for its cell is clipped, so no row is ever left out.
struct PrintPages
{
    QList<QList<int>> rows;   // row indices of each page
    QList<double> rowHeights; // per row, in points
};

// The pages of the section; nothing with *error when the table would need
// more than maxPages pages.
std::optional<PrintPages> layoutPages(const PrintSection &section, QString *error, int maxPages = 2000);

// Draws the pages onto a printer or PDF writer set up for the section's
// page size (points), a new page for each after the first. Stopped by
// progress, it answers false with an empty *error.
bool paintPages(const PrintSection &section, const PrintPages &pages, QPagedPaintDevice &device, QString *error,
                const PageProgress &progress = {});
// One page as the preview shows it.
void paintPage(const PrintSection &section, const PrintPages &pages, int index, QPainter &painter);

// The section as a PDF file; a failed or stopped write leaves the path as
// it was.
bool writeSectionPdf(const PrintSection &section, const QString &path, QString *error, int maxPages = 2000,
                     const PageProgress &progress = {});

} // namespace tavrel::exports
