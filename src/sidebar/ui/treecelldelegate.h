#pragma once

#include <QStyledItemDelegate>

namespace tavrel::sidebar::ui {

// How one sidebar row looks and what its action button does: the node's
// icon and title (dimmed for archived records, bold for section headers),
// its badge at the right edge and, while the mouse is over a contact,
// category or tag, the action button in the badge's place, which asks for
// the row's popover. Rows are 20 points high.
class KVTreeCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 20;
    static constexpr int kBadgeInset = 46;
    static constexpr int kPlainInset = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The title's room: the row less the icon and the right inset, which is
    // wider while a badge or the action button shows.
    static QRect titleRect(const QRect &row, bool badge, bool hovered, bool editable);
    static QRect actionButtonRect(const QRect &row);
    // The glyph drawn for a node's icon name.
    static QString glyphFor(const QString &imageName);
};

} // namespace tavrel::sidebar::ui
