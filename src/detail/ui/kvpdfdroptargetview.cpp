/*
 * Paints a centred placeholder, either a padlock or a sheet with an arrow and a caption, and
 * filters drags before passing dropped data on. The lock flag drives both sides: it picks the
 * picture and makes the enter, move and drop handlers refuse. While unlocked, enter and move judge
 * only whether the data's type is supported; the drop itself counts as taken only when the
 * readDrop callback returns true.
 */
#include "detail/ui/kvpdfdroptargetview.h"

#include "foundation/log.h"
#include "import/paste/pasteboardhelper.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavrel::detail::ui {

KVPDFDropTargetView::KVPDFDropTargetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KVPDFDropTargetView"));
    setAcceptDrops(true);
}

void KVPDFDropTargetView::setLocked(bool locked)
{
    // Painting and the drag handlers read this flag afresh each time, so a change made during a
    // drag counts from the next event on.
    m_locked = locked;
    update();
}

void KVPDFDropTargetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey = QColor::fromRgbF(0.498f, 0.498f, 0.498f, 1.0f);
    QColor faint = m_locked ? palette().color(QPalette::PlaceholderText) : palette().color(QPalette::WindowText);
    faint.setAlphaF(0.5f);
    const QString text = m_locked ? QString() : tr("Drop missing document here");
    QFont font = painter.font();
    font.setPixelSize(24);
    // A narrow pane wraps the words instead of cutting the line at its edges.
    const int textWidth = std::max(1, width() - 16);
    // Measured with the width, font and wrapping used for drawing below; the 10000 pixel height
    // only leaves room for the wrapped lines.
    const int textHeight = text.isEmpty() ? 0
                                          : QFontMetrics(font)
                                                .boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text)
                                                .height();
    const int iconSize = m_locked ? 80 : 100;
    // Icon, gap and text are centred as one block. With a height of 300 and text 30 high, the
    // total is 100 + 20 + 30 = 150, so the icon starts at 75 and the text at 195. Locked, the text
    // is empty and the icon is centred alone.
    const int total = iconSize + (textHeight ? 20 + textHeight : 0);
    const QRectF icon(width() / 2.0 - iconSize / 2.0, height() / 2.0 - total / 2.0, iconSize, iconSize);
    painter.setPen(QPen(faint, 3));
    painter.setBrush(Qt::NoBrush);
    if (m_locked) {
        // A padlock: the shackle over the body.
        const QRectF body(icon.left() + icon.width() * 0.15, icon.top() + icon.height() * 0.45, icon.width() * 0.7,
                          icon.height() * 0.5);
        painter.setBrush(faint);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(body, 6, 6);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faint, icon.width() * 0.1));
        // Qt counts arc angles in sixteenths of a degree, so this span is the upper half of the
        // ellipse.
        painter.drawArc(QRectF(icon.left() + icon.width() * 0.28, icon.top() + icon.height() * 0.08, icon.width() * 0.44,
                               icon.height() * 0.6),
                        0, 180 * 16);
    } else {
        // A sheet with an arrow into it.
        QPainterPath sheet;
        sheet.addRoundedRect(icon.adjusted(icon.width() * 0.18, 0, -icon.width() * 0.18, 0), 8, 8);
        painter.setPen(QPen(faint, 3, Qt::DashLine));
        painter.drawPath(sheet);
        painter.setPen(QPen(faint, 4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = icon.center();
        painter.drawLine(c + QPointF(0, -icon.height() * 0.22), c + QPointF(0, icon.height() * 0.2));
        painter.drawLine(c + QPointF(-icon.width() * 0.12, icon.height() * 0.08), c + QPointF(0, icon.height() * 0.2));
        painter.drawLine(c + QPointF(icon.width() * 0.12, icon.height() * 0.08), c + QPointF(0, icon.height() * 0.2));
    }
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(grey);
        painter.drawText(QRectF((width() - textWidth) / 2.0, icon.bottom() + 20, textWidth, textHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
}

void KVPDFDropTargetView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_locked) {
        if (!m_didShowLockedFeedback) {
            m_didShowLockedFeedback = true;
            QApplication::beep();
            QZ_LOG_INFO(QStringLiteral("Drop rejected: document is locked for revision safety"));
        }
        event->ignore();
        return;
    }
    m_didShowLockedFeedback = false;
    // A drag enter event is also a move event in Qt, so the type check lives in one place.
    dragMoveEvent(event);
}

void KVPDFDropTargetView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_locked) {
        event->ignore();
        return;
    }
    if (tavrel::import::PasteboardHelper::containsSupportedType(*event->mimeData())) {
        // accept() keeps the action set here, whereas acceptProposedAction() would put the
        // source's proposal back.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KVPDFDropTargetView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_didShowLockedFeedback = false;
    QWidget::dragLeaveEvent(event);
}

void KVPDFDropTargetView::dropEvent(QDropEvent *event)
{
    // The order matters: a locked view never calls the callback, and calling an empty
    // std::function would throw.
    if (m_locked || !readDrop || !readDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

} // namespace tavrel::detail::ui
