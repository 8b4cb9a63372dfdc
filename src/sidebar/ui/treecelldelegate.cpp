/*
 * Draws each sidebar row, hit-tests its action button and places its title editor, working from
 * the row's rectangle and the roles of the tree model. Painting lets the style draw the bare row
 * first, then lays the icon glyph, the title and either the button or the badge over it. Painting
 * and editing share titleRect, and painting and mouse handling share actionButtonRect, so what is
 * seen and what reacts stay aligned. A click on the button leaves as a notification that carries
 * the node and, when a widget is known, the button's place on the screen.
 */
#include "sidebar/ui/treecelldelegate.h"

#include "sidebar/sidebartreemodel.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrel::sidebar::ui {

namespace {
bool hovered(const QStyleOptionViewItem &option)
{
    return option.state & QStyle::State_MouseOver;
}
} // namespace

// The width comes from the base class. The height is fixed because titleRect uses fixed offsets: 1
// from the top plus 18 of height fits a row of 20.
QSize KVTreeCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

// Keeps 23 pixels on the left for the icon. The wide right inset applies with a badge, or when an
// editable row is hovered; hover alone changes nothing on other rows. In a row from 0 with width
// 200 the title is 161 wide plain and 131 with a badge, so it then ends at 153, left of the button
// at 169. In very narrow rows the width stops at 0 instead of turning negative.
QRect KVTreeCellDelegate::titleRect(const QRect &row, bool badge, bool hovered, bool editable)
{
    const int inset = (badge || (hovered && editable)) ? kBadgeInset : kPlainInset;
    return QRect(row.left() + 23, row.top() + 1, std::max(0, row.width() - 23 - inset), 18);
}

// QRect::right() is left + width - 1, so a row from 0 with width 200 gives a button from 169 to
// 190. In a row 20 high it is 16 high.
QRect KVTreeCellDelegate::actionButtonRect(const QRect &row)
{
    return QRect(row.right() - 30, row.top() + 2, 22, row.height() - 4);
}

// The table is built on the first call and kept. A name it lacks yields a bullet, so the row still
// shows a mark. As the glyphs are text, they take the painter's pen colour.
QString KVTreeCellDelegate::glyphFor(const QString &imageName)
{
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("HomeTemplate"), QStringLiteral("\u2302")},
        {QStringLiteral("UnconfirmedTemplate"), QStringLiteral("\u2709")},
        {QStringLiteral("UnpaidTemplate"), QStringLiteral("\u20AC")},
        {QStringLiteral("StarMarkTemplate"), QStringLiteral("\u2605")},
        {QStringLiteral("EmptyTemplate"), QStringLiteral("\u25CC")},
        {QStringLiteral("RecentTemplate"), QStringLiteral("\u21BB")},
        {QStringLiteral("TrashTemplate"), QStringLiteral("\u2716")},
        {QStringLiteral("FolderTemplate"), QStringLiteral("\u25A4")},
        {QStringLiteral("ProviderTemplate"), QStringLiteral("\u263A")},
        {QStringLiteral("CategoryTemplate"), QStringLiteral("\u25C6")},
        {QStringLiteral("TagTemplate"), QStringLiteral("\u2691")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("\u2699")},
    };
    return glyphs.value(imageName, QStringLiteral("\u2022"));
}

void KVTreeCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The title is saved before text and icon are blanked, so that the style paints the row
    // without them; otherwise the title would appear twice.
    const QString title = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool group = index.data(SidebarTreeModel::SourceGroupRole).toBool();
    const bool editable = index.data(SidebarTreeModel::EditableTitleRole).toBool();
    const bool dimmed = index.data(SidebarTreeModel::DimmedRole).toBool();
    const QString badge = index.data(SidebarTreeModel::BadgeRole).toString();
    const bool selected = opt.state & QStyle::State_Selected;
    const bool hover = hovered(opt) && !group;
    const QPalette &palette = opt.palette;
    const QRect row = opt.rect;

    // The view uses one painter for many rows, so pen, font, brush and render hint must not leak
    // into the next one. Both ways out, the early return for headers and the end, need their own
    // restore.
    painter->save();
    if (group) {
        QFont font = opt.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(row.left() + 2, row.top(), row.width() - 4, row.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, title.toUpper());
        painter->restore();
        return;
    }
    // The icon in the accent colour, as template images are tinted.
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Highlight));
    painter->drawText(QRect(row.left(), row.top() + 1, 18, 18), Qt::AlignCenter,
                      glyphFor(index.data(SidebarTreeModel::ImageNameRole).toString()));

    // Selection wins over dimming: a dimmed row that is selected gets the highlighted text colour.
    QColor text = dimmed ? palette.color(QPalette::Disabled, QPalette::Text) : palette.color(QPalette::Text);
    if (selected)
        text = palette.color(QPalette::HighlightedText);
    painter->setPen(text);
    painter->setFont(opt.font);
    const QRect titleArea = titleRect(row, !badge.isEmpty(), hover, editable);
    painter->drawText(titleArea, Qt::AlignVCenter | Qt::AlignLeft,
                      opt.fontMetrics.elidedText(title, Qt::ElideRight, titleArea.width()));

    const QRect right(row.right() - 40, row.top() + 3, 36, row.height() - 6);
    if (hover && editable) {
        // The action button takes the badge's place.
        const QRect button = actionButtonRect(row);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Button));
        painter->drawRoundedRect(button, 4, 4);
        painter->setPen(palette.color(QPalette::ButtonText));
        painter->drawText(button, Qt::AlignCenter, QStringLiteral("\u22EF"));
    } else if (!badge.isEmpty()) {
        QFont font = opt.font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        painter->setFont(font);
        // The pill is at least 20 wide and grows to the left from a fixed right edge. In a row
        // from 0 with width 200 that edge is 194, so a text 14 wide gives a pill of 24, from 171
        // to 194.
        const int width = std::max(20, QFontMetrics(font).horizontalAdvance(badge) + 10);
        const QRect pill(right.right() - width + 1, right.top(), width, right.height());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor fill = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Mid);
        fill.setAlphaF(selected ? 0.35 : 0.45);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->drawText(pill, Qt::AlignCenter, badge);
    }
    painter->restore();
}

bool KVTreeCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // The event type is tested first because the cast to QMouseEvent relies on it. Acting on
    // release leaves the press to the default handling.
    if (event->type() == QEvent::MouseButtonRelease && index.data(SidebarTreeModel::EditableTitleRole).toBool()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QRect button = actionButtonRect(option.rect);
        const TreeNodePtr node = index.data(SidebarTreeModel::NodeRole).value<TreeNodePtr>();
        if (mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint()) && node
            && node->isDropTarget()) {
            QVariantMap info;
            // The row's rectangle is in the viewport's coordinates.
            const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
            const QWidget *area = view ? view->viewport() : option.widget;
            // With no widget in the option there is nothing to map from, and the info goes out
            // without an anchor.
            if (area)
                info.insert(QStringLiteral("anchor"), QRect(area->mapToGlobal(button.topLeft()), button.size()));
            foundation::QzNotificationCenter::defaultCenter().post(foundation::qz_showTreeItemPopover,
                                                                   QVariant::fromValue(node), info);
            // True marks the release as handled, so the base class does not see it; other events
            // fall through to it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void KVTreeCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    // Hover is passed as false, so only a badge widens the inset and the editor's width does not
    // depend on the mouse. The margin around the title makes it 165 by 20 for a plain row of 200
    // by 20.
    editor->setGeometry(titleRect(option.rect, !index.data(SidebarTreeModel::BadgeRole).toString().isEmpty(), false,
                                  true)
                            .adjusted(-2, -1, 2, 1));
}

} // namespace tavrel::sidebar::ui
