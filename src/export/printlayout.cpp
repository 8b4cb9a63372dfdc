/*
 * Turns a table section into pages in two passes: the layout measures the rows and assigns their
 * indices to pages, and the painting draws those pages in coordinates of one unit per point. Both
 * passes take column widths, header height and page top from the same helpers, so rows are drawn
 * where the layout counted them. A PrintPages therefore belongs to the section it was laid out
 * from, and changing that section's rows, columns or margins calls for a new layout. Writing a PDF
 * runs both passes and replaces the target only after both succeeded.
 */
#include "export/printlayout.h"

#include "foundation/qzstrings.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <optional>

namespace tavrel::exports {

namespace {

constexpr double kTitleBand = 30;
constexpr double kMaxRowHeight = 160;
constexpr double kPoint = 1.0;

bool isSummary(const QVariantMap &row)
{
    return row.value(QStringLiteral("summary")).toBool();
}

// Widths in points, in column order. The default page leaves 595 - 40 - 20 = 535 between its
// margins; fixed columns of 100 and 135 leave 300, so two columns of width 0 get 150 each. When
// the fixed columns already use up the page, the sharing ones get 0, not a negative width.
QList<double> columnWidths(const PrintSection &section)
{
    const double inner = section.pageSize.width() - section.pageMargins.left() - section.pageMargins.right();
    double fixed = 0;
    int shared = 0;
    for (const PrintColumn &c : section.columns) {
        fixed += c.width;
        shared += c.width <= 0 ? 1 : 0;
    }
    const double each = shared ? std::max(0.0, inner - fixed) / shared : 0;
    QList<double> widths;
    for (const PrintColumn &c : section.columns)
        widths << (c.width > 0 ? c.width : each);
    return widths;
}

QFont boldOf(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

// The height of the tallest wrapped cell plus the cell margins, never less than one line of text
// and never more than kMaxRowHeight. The font has to be the one the row is painted with, since
// bold text is wider and may wrap onto more lines.
double rowHeight(const PrintSection &section, const QVariantMap &row, const QList<double> &widths, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double height = metrics.height();
    for (qsizetype i = 0; i < section.columns.size(); ++i) {
        // A column squeezed to 0 would come out negative once its cell margins are taken off.
        const double width = std::max(1.0, widths[i] - section.cellMargins.left() - section.cellMargins.right());
        // The huge height leaves the wrapped text room to grow, so the bound tells its full
        // height.
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap,
                                                  row.value(section.columns[i].id).toString());
        height = std::max(height, bound.height());
    }
    return std::min(kMaxRowHeight, height + section.cellMargins.top() + section.cellMargins.bottom());
}

// Where the header row starts. With a top margin of 20, a titled first page starts it at 50 and
// the following pages at 20.
double topOf(const PrintSection &section, int page)
{
    return section.pageMargins.top() + (page == 0 && !section.title.isEmpty() ? kTitleBand : 0);
}

Qt::Alignment alignmentOf(int align)
{
    return (align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
}

void paintRow(const PrintSection &section, const QVariantMap &row, const QList<double> &widths, double y, double height,
              const QFont &font, QPainter &painter)
{
    double x = section.pageMargins.left();
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < section.columns.size(); ++i) {
        const QRectF cell(x, y, widths[i], height);
        const QRectF text = cell.marginsRemoved(section.cellMargins);
        // The clip must not outlive the cell: restoring brings back the clip of the whole row that
        // paintPage set.
        painter.save();
        // Text that does not fit stays inside its cell.
        painter.setClipRect(cell);
        painter.drawText(text, int(alignmentOf(section.columns[i].align)) | Qt::TextWordWrap,
                         row.value(section.columns[i].id).toString());
        painter.restore();
        x += widths[i];
    }
}

} // namespace

// Fills each page from the top until the next row would cross the bottom margin. With the default
// page, a title, and header and rows 25 high, the first page starts its rows at 75 and takes 29 of
// them before 802; later pages start at 45 and take 30.
std::optional<PrintPages> layoutPages(const PrintSection &section, QString *error, int maxPages)
{
    PrintPages pages;
    const QList<double> widths = columnWidths(section);
    const double headerHeight = rowHeight(section, section.headers, widths, boldOf(section.font));
    for (const QVariantMap &row : section.rows)
        pages.rowHeights << rowHeight(section, row, widths, isSummary(row) ? boldOf(section.font) : section.font);
    const double bottom = section.pageSize.height() - section.pageMargins.bottom();
    QList<int> current;
    double y = topOf(section, 0) + headerHeight;
    for (int i = 0; i < section.rows.size(); ++i) {
        // The first row of a page is taken even if it does not fit. Without that test such a row
        // would open one empty page after another.
        if (y + pages.rowHeights[i] > bottom && !current.isEmpty()) {
            pages.rows << current;
            current.clear();
            // Checked only when a row needs a further page, so a table that fills exactly maxPages
            // pages still passes.
            if (pages.rows.size() >= maxPages) {
                if (error)
                    *error = QStringLiteral("The report would need more than %1 pages").arg(maxPages);
                return std::nullopt;
            }
            // The finished pages' count is the index of the page now begun, which leaves the title
            // band out from the second page on.
            y = topOf(section, int(pages.rows.size())) + headerHeight;
        }
        current << i;
        y += pages.rowHeights[i];
    }
    // The last page is still open after the loop. A section without rows gets one page here,
    // showing just the header.
    pages.rows << current;
    return pages;
}

void paintPage(const PrintSection &section, const PrintPages &pages, int index, QPainter &painter)
{
    const QList<double> widths = columnWidths(section);
    const double innerWidth = section.pageSize.width() - section.pageMargins.left() - section.pageMargins.right();
    const double left = section.pageMargins.left();
    // The top already lies below the title band, so the title is drawn upwards from it.
    double y = topOf(section, index);
    if (index == 0 && !section.title.isEmpty()) {
        QFont titleFont = section.font;
        titleFont.setPointSizeF(16);
        painter.setFont(titleFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(left, y - kTitleBand, innerWidth, kTitleBand), Qt::AlignLeft | Qt::AlignVCenter, section.title);
    }
    const QFont bold = boldOf(section.font);
    const double headerHeight = rowHeight(section, section.headers, widths, bold);
    const auto rule = [&](double at) { painter.fillRect(QRectF(left, at, innerWidth, 0.2 * kPoint), QColor(128, 128, 128)); };
    paintRow(section, section.headers, widths, y, headerHeight, bold, painter);
    y += headerHeight;
    rule(y);
    // Starts over on each page, so a page's first row has the darker shade unless it is the
    // summary.
    int shade = 1;
    // An index past the last page gives an empty list, and the page shows the header and its
    // number alone.
    for (int row : pages.rows.value(index)) {
        const QVariantMap &values = section.rows[row];
        const double height = pages.rowHeights[row];
        const bool summary = isSummary(values);
        if (!summary)
            painter.fillRect(QRectF(left, y, innerWidth, height), shade % 2 ? QColor::fromRgbF(0.9, 0.9, 0.9) : QColor::fromRgbF(0.98, 0.98, 0.98));
        painter.save();
        painter.setClipRect(QRectF(left, y, innerWidth, height));
        paintRow(section, values, widths, y, height, summary ? bold : section.font, painter);
        painter.restore();
        y += height;
        if (!summary)
            rule(y);
        ++shade;
    }
    painter.setFont(section.font);
    painter.setPen(Qt::black);
    QString number = tavrel::foundation::qzLocalized(QStringLiteral("Page %@"));
    // The number is put in after the translation, which may place it anywhere in the text.
    number.replace(QStringLiteral("%@"), QString::number(index + 1));
    // By default this spans 812 to 832, inside the bottom margin that begins at 802, so it stays
    // clear of the rows.
    painter.drawText(QRectF(left, section.pageSize.height() - 30, innerWidth, 20), Qt::AlignRight | Qt::AlignVCenter, number);
}

bool paintPages(const PrintSection &section, const PrintPages &pages, QPagedPaintDevice &device, QString *error,
                const PageProgress &progress)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The pages could not be drawn");
        return false;
    }
    // Lay out in points whatever the device's resolution.
    const double scale = device.logicalDpiX() / 72.0;
    // A 600 dpi printer gets a factor of about 8.33, a writer set to 72 dpi a factor of 1.
    painter.scale(scale, scale);
    const int count = int(pages.rows.size());
    // One turn more than there are pages: for three pages progress hears 0, 1, 2 and then 3, and
    // may still refuse at that last call.
    for (int i = 0; i <= count; ++i) {
        if (progress && !progress(i, count)) {
            if (error)
                error->clear();
            painter.end();
            return false;
        }
        if (i == count)
            break;
        // The device begins with its first page open; a new one here would leave a blank sheet in
        // front.
        if (i > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("A new page could not be started");
            painter.end();
            return false;
        }
        paintPage(section, pages, i, painter);
    }
    return painter.end();
}

bool writeSectionPdf(const PrintSection &section, const QString &path, QString *error, int maxPages, const PageProgress &progress)
{
    // Laid out before the file is opened, so a table that is too long never touches the disk.
    const auto pages = layoutPages(section, error, maxPages);
    if (!pages)
        return false;
    // Written beside the path and moved over it only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1 could not be written").arg(path);
        return false;
    }
    bool ok = false;
    {
        // The writer has its own block because it must finish the PDF on destruction before the
        // file's size is looked at and the file committed.
        QPdfWriter writer(&file);
        writer.setResolution(72);
        // No margins here: the section's margins are already part of the coordinates and would
        // otherwise count twice.
        writer.setPageLayout(QPageLayout(QPageSize(section.pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        writer.setCreator(QStringLiteral("Tavrel"));
        ok = paintPages(section, *pages, writer, error, progress);
    }
    if (!ok || file.size() == 0 || !file.commit()) {
        file.cancelWriting();
        // When the drawing failed, paintPages has already set the message, and the empty one of a
        // stop has to stay empty.
        if (ok && error)
            *error = QStringLiteral("%1 could not be written").arg(path);
        return false;
    }
    return true;
}

} // namespace tavrel::exports
