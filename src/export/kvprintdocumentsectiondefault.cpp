/*
 * Answers the print layout's questions about margins, fonts and row heights, and adds shading,
 * title, page number and hairlines once a row or page is there. The row maps steer it: a true
 * "summary" marks the row of sums and a "type" of "header" the header row, so whoever builds the
 * rows must set these keys.
 */
#include "export/kvprintdocumentsectiondefault.h"

#include "export/vqprintviews.h"

#include "foundation/qzstrings.h"

namespace tavrel::exports {

namespace {

constexpr double kTitleBand = 30;
constexpr double kMaxRowHeight = 160;

bool isSummary(const QVariantMap &values)
{
    const QVariant summary = values.value(QStringLiteral("summary"));
    return summary.metaType() == QMetaType::fromType<bool>() && summary.toBool();
}

QFont boldOf(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

} // namespace

// A title widens the first page's top margin, say from 20 to 50, and didAddPageView draws it in
// those 30 points; the condition must stay the same in both.
std::optional<VQPrintMargins> KVPrintDocumentSectionDefault::pageMarginsForPageIndex(VQPrintDocument &, int index)
{
    VQPrintMargins margins = pageMargins;
    if (index == 0 && !titleString.isEmpty())
        margins.top += kTitleBand;
    return margins;
}

std::optional<QList<VQPrintColumn>> KVPrintDocumentSectionDefault::columnsForValues(VQPrintDocument &, const QVariantMap &values,
                                                                                   VQPrintPageView &page)
{
    // The bold font is set on the page's own columns and stays there for later rows of that page;
    // buildReport puts the row of sums last.
    if (isSummary(values))
        for (VQPrintColumn &column : page.columns)
            column.font = boldOf(baseFont);
    return page.columns;
}

std::optional<QList<VQPrintColumn>> KVPrintDocumentSectionDefault::headerColumnsForPageIndex(VQPrintDocument &document, int)
{
    QList<VQPrintColumn> bold;
    // The copies are made bold, so the section's own columns keep their font for the rows below.
    for (const VQPrintColumn &column : columns()) {
        VQPrintColumn copy = column.copy();
        copy.font = boldOf(column.font.value_or(document.font));
        bold << copy;
    }
    return bold;
}

std::optional<double> KVPrintDocumentSectionDefault::heightForRowView(VQPrintDocument &, VQPrintRowView *row)
{
    // A row 200 points high gets 160, one of 40 keeps its height.
    return row ? std::min(row->frame.height(), kMaxRowHeight) : 20.0;
}

void KVPrintDocumentSectionDefault::didAddRowView(VQPrintDocument &, VQPrintRowView &row)
{
    if (isSummary(row.values) || row.values.value(QStringLiteral("type")) == QStringLiteral("header"))
        return;
    const double grey = row.index % 2 ? 0.9 : 0.98;
    row.backgroundColor = QColor::fromRgbF(grey, grey, grey, 1.0);
}

void KVPrintDocumentSectionDefault::didAddPageView(VQPrintDocument &, VQPrintPageView &page)
{
    const QRectF inner = page.innerRect();
    if (page.index == 0 && !titleString.isEmpty()) {
        QFont title = baseFont;
        title.setPointSizeF(16);
        page.addSubview(VQPrintCellView::cellViewWithFrame(QRectF(inner.x(), inner.y() - kTitleBand, inner.width(), kTitleBand),
                                                           titleString, title));
    }
    QString number = tavrel::foundation::qzLocalized(QStringLiteral("Page %@"));
    // The index counts from 0, so the first page shows 1.
    number.replace(QStringLiteral("%@"), QString::number(page.index + 1));
    page.addSubview(VQPrintCellView::cellViewWithFrame(QRectF(inner.x(), page.frame.height() - 30, inner.width(), 20), number,
                                                       baseFont, 1));
    const QList<VQPrintRowView *> rows = page.rows;
    for (const VQPrintRowView *row : rows) {
        if (isSummary(row->values))
            continue;
        auto rule = std::make_unique<VQPrintFrameView>();
        // The line starts at the row's lower edge: y 100 and height 20 put it at 120.
        rule->frame = QRectF(row->frame.x(), row->frame.y() + row->frame.height(), row->frame.width(), 0.2);
        rule->lineWidth = 0.2;
        rule->frameColor = QColor(128, 128, 128);
        page.addSubview(std::move(rule));
    }
}

} // namespace tavrel::exports
