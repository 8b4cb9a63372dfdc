#pragma once

#include "export/vqprintdocument.h"

namespace tavrel::exports {

// The report's table: a title over the first page, the header row in bold
// on every page, shaded rows with hairlines under them, a bold row of sums
// without either, page numbers at the foot and rows no higher than 160
// points.
class KVPrintDocumentSectionDefault : public VQPrintDocumentSection
{
public:
    QFont baseFont = QFont(QStringLiteral("Helvetica"), 8);
    QString titleString;
    // "type" "header" and, per shown column, its identifier and title.
    QVariantMap headers;

    std::optional<VQPrintMargins> pageMarginsForPageIndex(VQPrintDocument &, int index) override;
    std::optional<QList<VQPrintColumn>> columnsForValues(VQPrintDocument &, const QVariantMap &values, VQPrintPageView &page) override;
    void didAddPageView(VQPrintDocument &, VQPrintPageView &page) override;
    void didAddRowView(VQPrintDocument &, VQPrintRowView &row) override;
    std::optional<QVariantMap> headersForPageIndex(VQPrintDocument &, int) override { return headers; }
    std::optional<QList<VQPrintColumn>> headerColumnsForPageIndex(VQPrintDocument &, int) override;
    std::optional<double> heightForRowView(VQPrintDocument &, VQPrintRowView *row) override;
};

} // namespace tavrel::exports
