/*
 * Draws one row of the document list: a column of icons at the left, then two lines of text.
 * CellLayout::of() decides from the document and the list's mode which icons show, at what height
 * and with which tooltip; paint() and helpEvent() both reach it through layoutFor(), so the
 * tooltip agrees with the icon drawn. The document, mode, payment setting and default currency
 * come from callbacks in the context and are asked for anew each time. Nothing is cached between
 * rows.
 */
#include "documents/ui/kvdocumentlistcell.h"

#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "uikit/localization.h"
#include "uikit/transformers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tavrel::documents::ui {

namespace {

// Pixels from the row's left edge. An icon covers 8 to 19 and text starts at 28; helpEvent() takes
// whatever lies left of kTextX as the icon column.
constexpr int kIconX = 8;
constexpr int kIconSize = 11;
constexpr int kTextX = 28;
// A document the import found to be a copy of one already in the library.
constexpr qint64 kDuplicateStatus = 333;

// Tests the higher limit first: 12 days fail the test for 15, pass the one for 11 and give orange.
QString unpaidImageForAge(qint64 days)
{
    if (days >= 15)
        return QStringLiteral("ListUnpaidRed");
    if (days >= 11)
        return QStringLiteral("ListUnpaidOrange");
    return QStringLiteral("ListUnpaid");
}

} // namespace

// The match is exact; other nodes, an empty uid included, get the normal layout.
CellLayout::Mode CellLayout::modeForNode(const QString &nodeUid)
{
    if (nodeUid == QLatin1String("filter/recent"))
        return Mode::recentImports;
    if (nodeUid == QLatin1String("filter/notpaid"))
        return Mode::unpaid;
    return Mode::normal;
}

CellLayout CellLayout::of(const tavrel::model::DocumentSchema &document, Mode mode, bool showPayment, bool defaultCurrency,
                          const QDateTime &now)
{
    CellLayout cell;
    cell.contactWidthInset = defaultCurrency ? 40 : 140;
    // Unpaid rows return early with an icon but neither star nor tooltip. A document dated 1 March
    // seen on 13 March has age 12, so dueDays is 12 and the icon orange. An invalid date, a future
    // one or an age of one day leaves dueDays unset and the icon plain.
    if (mode == Mode::unpaid) {
        const QDateTime date = document.date();
        // Counts calendar days, not spans of 24 hours: from shortly before midnight to shortly
        // after it is already one day.
        const qint64 age = date.isValid() ? date.date().daysTo(now.date()) : 0;
        if (age > 1)
            cell.dueDays = age;
        cell.statusImage = unpaidImageForAge(age > 1 ? age : 0);
        cell.statusY = 31;
        return cell;
    }
    // The status counts as a duplicate in the recent imports alone; there it takes precedence over
    // the unconfirmed mark. In other modes such a document is treated like the rest.
    const bool duplicate = mode == Mode::recentImports && document.statusCode() == kDuplicateStatus;
    cell.star = document.star();
    cell.starY = 20;
    cell.statusY = 20;
    if (!document.confirmed() || duplicate) {
        cell.statusImage = duplicate ? QStringLiteral("ListDuplicate") : QStringLiteral("ListUnconfirmed");
        cell.statusTooltip = uikit::localizedText(duplicate ? QStringLiteral("list.tooltipDuplicate") : QStringLiteral("Unconfirmed"));
    } else if (showPayment && document.doctype().isEmpty() && !document.paymentDate().isValid()) {
        cell.statusImage = QStringLiteral("ListUnpaid");
    }
    // Star and status share the height 20 while one of them shows. With both, the star moves up to
    // 10 and the status down to 31, because they would otherwise be drawn over each other.
    if (!cell.statusImage.isEmpty() && cell.star) {
        cell.statusY = 31;
        cell.starY = 10;
    }
    return cell;
}

KVDocumentTableCellView::KVDocumentTableCellView(Context context, QObject *parent)
    : QStyledItemDelegate(parent), m_context(std::move(context))
{
}

// Each callback may be unset: the mode is then normal, payment marks are off and the currency is
// empty. An empty currency on either side counts as the default one.
CellLayout KVDocumentTableCellView::layoutFor(const tavrel::model::DocumentSchema &document) const
{
    const CellLayout::Mode mode = m_context.mode ? m_context.mode() : CellLayout::Mode::normal;
    const bool showPayment = m_context.showPayment && m_context.showPayment();
    const QString currency = m_context.defaultCurrency ? m_context.defaultCurrency() : QString();
    const bool defaultCurrency = document.currencyCode().isEmpty() || currency.isEmpty() || document.currencyCode() == currency;
    return CellLayout::of(document, mode, showPayment, defaultCurrency);
}

// The names are those set by CellLayout::of(); a name not listed here draws nothing.
void KVDocumentTableCellView::drawStatusImage(QPainter &painter, const QString &name, const QRectF &rect)
{
    // The images are drawn here rather than read from files: a dot in the
    // colour of the state, a second ring for a duplicate.
    QColor colour;
    if (name == QLatin1String("ListUnconfirmed"))
        colour = QColor(0x1e, 0x7c, 0xf2);
    else if (name == QLatin1String("ListDuplicate"))
        colour = QColor(0x9b, 0x4d, 0xca);
    else if (name == QLatin1String("ListUnpaidOrange"))
        colour = QColor(0xf0, 0x8a, 0x24);
    else if (name == QLatin1String("ListUnpaidRed"))
        colour = QColor(0xe0, 0x36, 0x2e);
    else if (name == QLatin1String("ListUnpaid"))
        colour = QColor(0x8e, 0x8e, 0x93);
    else
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The prefix covers the three unpaid names, which differ in colour alone. They get a ring with
    // two hands, like a clock. The ring is inset by one pixel so that its stroke stays within the
    // rectangle.
    if (name.startsWith(QLatin1String("ListUnpaid"))) {
        painter.setPen(QPen(colour, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
        painter.drawLine(QPointF(rect.center().x(), rect.top() + 3), QPointF(rect.center().x(), rect.center().y()));
        painter.drawLine(rect.center(), QPointF(rect.right() - 3, rect.center().y()));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(rect);
        if (name == QLatin1String("ListDuplicate")) {
            painter.setPen(QPen(colour, 1.2));
            painter.setBrush(Qt::NoBrush);
            // The second ring reaches 2.5 pixels beyond the dot. With the icon at 8 to 19 it spans
            // about 5 to 22, still clear of the text at 28.
            painter.drawEllipse(rect.adjusted(-2.5, -2.5, 2.5, 2.5));
        }
    }
    painter.restore();
}

namespace {

// Five points from ten corners that alternate between the outer and the inner radius, 36 degrees
// apart, starting at the top. A width of 13 gives radii of 6.5 and about 2.9.
void drawStar(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    QPainterPath path;
    const QPointF c = rect.center();
    const double outer = rect.width() / 2.0;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
    painter.restore();
}

} // namespace

void KVDocumentTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style draws the background and selection from this copy. initStyleOption() fills in the
    // text, so clearing it has to come after, or the style would write it beneath the row's own
    // text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    QWidget *widget = const_cast<QWidget *>(option.widget);
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // An index without a document keeps the plain background. This return comes before
    // painter->save(), so save and restore stay paired.
    const tavrel::model::DocumentSchema *document = m_context.document ? m_context.document(index) : nullptr;
    if (!document)
        return;
    const CellLayout cell = layoutFor(*document);
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    // On a selected row both lines and the star take the highlighted text colour; the status image
    // keeps its own.
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);
    painter->save();
    if (cell.star)
        drawStar(*painter, QRectF(r.left() + kIconX - 1, r.top() + cell.starY - 6, kIconSize + 2, kIconSize + 2),
                 selected ? text : QColor(0xf2, 0xb2, 0x1b));
    if (!cell.statusImage.isEmpty())
        drawStatusImage(*painter, cell.statusImage, QRectF(r.left() + kIconX, r.top() + cell.statusY - 5, kIconSize, kIconSize));

    const uikit::KVAmountTransformer amountText;
    // The amount is settled before anything is laid out, as its width decides how much room the
    // contact gets.
    QString amount = uikit::textOf(amountText.transformedValue(document->value(QStringLiteral("gross"))));
    if (!amount.isEmpty() && !document->currencyCode().isEmpty())
        amount += QLatin1Char(' ') + document->currencyCode();
    else if (amount.isEmpty() && tavrel::model::qzReadIsReceipt(*document))
        // A receipt whose amount was not recognised keeps its currency in
        // the amount's place, as its gross-with-currency text does.
        amount = tavrel::model::currencyString(*document).value_or(QString());
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    // Measured with the bold font because the first line is drawn in it; the normal font's widths
    // would be wrong for the elision and the amount's place.
    const QFontMetrics boldMetrics(bold);
    const int amountWidth = boldMetrics.horizontalAdvance(amount);
    // In a row 300 wide with an amount of 60 the contact gets 300 - 28 - 60 - 16 = 196 and ends at
    // 224, before the amount starts at 231. A narrow row would go negative, hence the limit at
    // zero.
    const int contactWidth = std::max(0, r.width() - kTextX - amountWidth - 16);
    QString contact = document->value(QStringLiteral("qzContactTitle")).toString();
    if (contact.isEmpty())
        contact = document->title();
    // A pasted picture or a scan carries no file name and recognition may
    // find no title: the row still has to say what it is.
    if (contact.isEmpty())
        contact = uikit::localizedText(QStringLiteral("Untitled"));
    painter->setPen(text);
    const QRect line1(r.left() + kTextX, r.top() + 5, contactWidth, 18);
    painter->drawText(line1, Qt::AlignLeft | Qt::AlignVCenter, boldMetrics.elidedText(contact, Qt::ElideRight, contactWidth));
    painter->drawText(QRect(r.right() - amountWidth - 8, r.top() + 5, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter, amount);

    painter->setFont(option.font);
    painter->setPen(secondary);
    const uikit::KVShortDateTransformer dateText;
    QString second = uikit::textOf(dateText.transformedValue(document->value(QStringLiteral("date"))));
    if (second.isEmpty()) {
        // Without a document date the row shows when the document was added.
        QVariant added = document->value(QStringLiteral("importGroupDate"));
        if (added.isNull() || !added.toDateTime().isValid())
            added = document->dateCreated();
        second = uikit::textOf(dateText.transformedValue(added));
    }
    // The title is left out when the first line already shows it in place of a missing contact.
    // The separator appears only after a date.
    if (!document->title().isEmpty() && document->title() != contact)
        second += (second.isEmpty() ? QString() : QStringLiteral("  ·  ")) + document->title();
    QString due;
    // The localised text serves as a pattern whose %d is replaced by the number of days.
    if (cell.dueDays)
        due = uikit::localizedText(QStringLiteral("%d")).replace(QStringLiteral("%d"), QString::number(*cell.dueDays));
    const QFontMetrics metrics(option.font);
    // Includes a right margin of 8, taken off again when the text is drawn; without a due text no
    // room is reserved.
    const int dueWidth = due.isEmpty() ? 0 : metrics.horizontalAdvance(due) + 8;
    const int secondWidth = std::max(0, r.width() - kTextX - dueWidth - 8);
    painter->drawText(QRect(r.left() + kTextX, r.top() + 24, secondWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(second, Qt::ElideRight, secondWidth));
    if (!due.isEmpty())
        painter->drawText(QRect(r.right() - dueWidth, r.top() + 24, dueWidth - 8, 17), Qt::AlignRight | Qt::AlignVCenter, due);
    painter->restore();
}

// The height is the same for each row. The offsets in paint() and CellLayout::of() are fixed
// pixels from the row's top and do not follow a change of kRowHeight.
QSize KVDocumentTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    Q_UNUSED(option);
    // As wide as the view makes it: the row never asks for more room.
    return {120, CellLayout::kRowHeight};
}

bool KVDocumentTableCellView::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const tavrel::model::DocumentSchema *document = m_context.document ? m_context.document(index) : nullptr;
    // Only the icon column answers with the status tooltip. Rows whose icon has none, such as the
    // unpaid ones, and the text area go to the base class.
    if (event && event->type() == QEvent::ToolTip && document && event->pos().x() - option.rect.left() < kTextX) {
        const CellLayout cell = layoutFor(*document);
        if (!cell.statusTooltip.isEmpty()) {
            QToolTip::showText(event->globalPos(), cell.statusTooltip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tavrel::documents::ui
