/*
 * Draws a light frame over one found value and turns the pointer's entry, exit, click and
 * secondary click into signals, the first three with the value's element. The hover and faint
 * flags decide nothing but the colours of the next paint, so a change of either asks for a
 * repaint.
 */
#include "detail/ui/kvpdfbutton.h"

#include <QContextMenuEvent>
#include <QPainter>

namespace tavrel::detail::ui {

KVPDFButton::KVPDFButton(FoundValue value, FoundHighlight highlight, QWidget *parent)
    : QAbstractButton(parent), m_value(std::move(value)), m_highlight(std::move(highlight))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(m_value.element); });
}

void KVPDFButton::setFaint(bool faint)
{
    if (faint == m_faint)
        return;
    m_faint = faint;
    update();
}

void KVPDFButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_highlight.color;
    QColor border = m_highlight.color;
    // Half a pixel in on each side keeps the centred 1 px stroke inside the widget: a width of 40
    // is framed from 0.5 to 39.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_highlight.highlighted || m_hovered) {
        fill.setAlphaF(m_hovered ? 0.4f : 0.25f);
        border.setAlphaF(0.75f);
        painter.setPen(QPen(border, 1));
    } else {
        fill.setAlphaF(m_faint ? 0.1f : 0.0f);
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 3, 3);
}

void KVPDFButton::enterEvent(QEnterEvent *event)
{
    // Set before the signal, so a receiver asking isHovered() gets the new answer.
    m_hovered = true;
    update();
    emit entered(m_value.element);
    QAbstractButton::enterEvent(event);
}

void KVPDFButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    emit exited(m_value.element);
    QAbstractButton::leaveEvent(event);
}

void KVPDFButton::contextMenuEvent(QContextMenuEvent *event) { emit menuRequested(event->globalPos()); }

} // namespace tavrel::detail::ui
