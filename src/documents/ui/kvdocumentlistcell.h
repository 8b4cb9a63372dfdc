#pragma once

#include <QDateTime>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::documents::ui {

// What one row of the list shows beside its texts: the star, the status
// icon (unconfirmed, duplicate, unpaid by age) and the age of an unpaid
// document. Geometry in the row's own points, y growing downwards from the
// top of a row of kRowHeight.
struct CellLayout
{
    enum class Mode { normal, recentImports, unpaid };
    static constexpr int kRowHeight = 46;

    bool star = false;
    int starY = 20;
    // "ListUnconfirmed", "ListDuplicate", "ListUnpaid", "ListUnpaidOrange",
    // "ListUnpaidRed"; empty when no status icon is shown.
    QString statusImage;
    QString statusTooltip;
    int statusY = 20;
    std::optional<qint64> dueDays;  // shown only in the unpaid node
    int contactWidthInset = 40;     // 140 in another currency than the library's

    static Mode modeForNode(const QString &nodeUid);
    // showPayment: the library's payment features are on.
    static CellLayout of(const tavrel::model::DocumentSchema &document, Mode mode, bool showPayment, bool defaultCurrency,
                         const QDateTime &now = QDateTime::currentDateTime());
};

// Draws the rows of the list form: contact and amount on the first line,
// date and title below, the status icons in the left margin. The node and
// the library's settings are read through the list that made it. Rows lay
// themselves out again when a saved change set changed what they draw
// (documents/listrepaint.h): they are drawn from the document's values at
// each paint.
class KVDocumentTableCellView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Context
    {
        std::function<CellLayout::Mode()> mode;
        std::function<bool()> showPayment;
        std::function<QString()> defaultCurrency;
        std::function<tavrel::model::DocumentSchema *(const QModelIndex &)> document;
    };
    explicit KVDocumentTableCellView(Context context, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    CellLayout layoutFor(const tavrel::model::DocumentSchema &document) const;
    static void drawStatusImage(QPainter &painter, const QString &name, const QRectF &rect);

private:
    Context m_context;
};

} // namespace tavrel::documents::ui
