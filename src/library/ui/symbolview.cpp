/*
 * Paints one of a few symbols as vector shapes, with all coordinates given as fractions of the
 * widget's shorter side so that they scale with it. The colour is resolved at each paint, so a
 * symbol without a colour of its own follows the palette.
 */
#include "library/ui/symbolview.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrel::library::ui {

QzSymbolView::QzSymbolView(Symbol symbol, int side, QWidget *parent) : QWidget(parent), m_symbol(symbol), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

// An empty value returns the symbol to the faded text colour.
void QzSymbolView::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

void QzSymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.value_or(palette().color(QPalette::WindowText));
    // Only the palette's colour is faded; a colour set by the caller is used as given.
    if (!m_color)
        color.setAlphaF(0.65);
    const double s = std::min(width(), height());
    // Centres the square in the widget: at 60 by 48 the side is 48 and the drawing moves 6 to the
    // right.
    p.translate((width() - s) / 2.0, (height() - s) / 2.0);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    switch (m_symbol) {
    case Symbol::lock: {
        // Shackle, then the body.
        QPen pen(color, s * 0.11, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(s * 0.30, s * 0.46);
        shackle.lineTo(s * 0.30, s * 0.32);
        // Starts at the left end of the circle and sweeps clockwise over the top to the right end,
        // since negative angles run clockwise in Qt.
        shackle.arcTo(QRectF(s * 0.30, s * 0.10, s * 0.40, s * 0.40), 180, -180);
        shackle.lineTo(s * 0.70, s * 0.46);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Drawn after the shackle and starting at 0.44, so it covers the ends of the legs, which
        // reach down to 0.46.
        p.drawRoundedRect(QRectF(s * 0.18, s * 0.44, s * 0.64, s * 0.48), s * 0.08, s * 0.08);
        break;
    }
    case Symbol::cloudDownload: {
        QPainterPath cloud;
        cloud.addEllipse(QRectF(s * 0.08, s * 0.38, s * 0.36, s * 0.32));
        cloud.addEllipse(QRectF(s * 0.26, s * 0.18, s * 0.44, s * 0.44));
        cloud.addEllipse(QRectF(s * 0.54, s * 0.34, s * 0.38, s * 0.36));
        cloud.addRect(QRectF(s * 0.24, s * 0.46, s * 0.52, s * 0.24));
        // The parts overlap, and the default odd-even rule would leave holes there. The winding
        // rule has to be set before simplified merges them into one outline.
        cloud.setFillRule(Qt::WindingFill);
        p.drawPath(cloud.simplified());
        // The arrow cut out of the cloud in the window colour.
        QColor cut = palette().color(QPalette::Window);
        // The arrow is painted over the cloud, not erased from it, so it looks like a cut-out only
        // on a background of the window colour.
        QPen pen(cut, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.5, s * 0.32), QPointF(s * 0.5, s * 0.62));
        p.drawLine(QPointF(s * 0.38, s * 0.50), QPointF(s * 0.5, s * 0.62));
        p.drawLine(QPointF(s * 0.62, s * 0.50), QPointF(s * 0.5, s * 0.62));
        break;
    }
    case Symbol::capsLock: {
        QPainterPath arrow;
        arrow.moveTo(s * 0.5, s * 0.08);
        arrow.lineTo(s * 0.92, s * 0.52);
        arrow.lineTo(s * 0.68, s * 0.52);
        arrow.lineTo(s * 0.68, s * 0.70);
        arrow.lineTo(s * 0.32, s * 0.70);
        arrow.lineTo(s * 0.32, s * 0.52);
        arrow.lineTo(s * 0.08, s * 0.52);
        arrow.closeSubpath();
        p.drawPath(arrow);
        // The bar starts at 0.78, leaving a gap of 0.08 below the arrow's stem, about 4 pixels at
        // a side of 48.
        p.drawRect(QRectF(s * 0.32, s * 0.78, s * 0.36, s * 0.12));
        break;
    }
    }
}

} // namespace tavrel::library::ui
