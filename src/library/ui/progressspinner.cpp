/*
 * Draws a ring of fading spokes and turns it by moving the bright spoke one place per timer tick.
 * The timer runs only between the show and hide events, so a hidden spinner costs no wake-ups.
 */
#include "library/ui/progressspinner.h"

#include <QPainter>

#include <cmath>

namespace tavrel::library::ui {

namespace {
constexpr int kSpokes = 12;
constexpr int kBaseSize = 32;
} // namespace

QzProgressSpinner::QzProgressSpinner(double scale, QWidget *parent) : QWidget(parent), m_scale(scale)
{
    setAccessibleName(tr("Progress"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize QzProgressSpinner::sizeHint() const
{
    // A scale of 1.5 gives 48 pixels and 1.2 gives 38, rounded from 38.4.
    const int side = int(std::lround(kBaseSize * m_scale));
    return {side, side};
}

void QzProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void QzProgressSpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void QzProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side / 2.0;
    const double inner = outer * 0.45;
    const double thickness = std::max(1.5, side / 12.0);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // Age 0 is opaque and age 11 has an alpha of 0.2, so the oldest spoke stays visible.
        // Adding kSpokes above keeps the age from going negative: step 2 and spoke 5 give 9.
        color.setAlphaF(1.0 - 0.8 * age / double(kSpokes - 1));
        QPen pen(color, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        // The round cap adds half the thickness beyond the line's end, so the line stops that much
        // short to stay inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(outer - thickness / 2.0)));
        painter.restore();
    }
}

} // namespace tavrel::library::ui
