/*
 * Paints a widget's background in a colour chosen afresh at each paint from the view's own
 * settings, a process-wide switch and the current appearance. The setters and palette or style
 * changes only schedule a repaint; currentColor makes the choice.
 */
#include "library/ui/dualappearancecolorview.h"

#include "uikit/appearance.h"

#include <QEvent>
#include <QPainter>

#include <atomic>

namespace tavrel::library::ui {

namespace {
// Shared by all views of this class; atomic, so it can be read and set from different threads.
std::atomic<bool> g_appearanceColors{false};
} // namespace

KVDualAppearanceColorView::KVDualAppearanceColorView(QWidget *parent) : QWidget(parent) {}

void KVDualAppearanceColorView::setLightColor(const QColor &color)
{
    m_light = color;
    update();
}

void KVDualAppearanceColorView::setDarkColor(const QColor &color)
{
    m_dark = color;
    update();
}

void KVDualAppearanceColorView::setAppliesBackgroundColor(bool applies)
{
    m_applies = applies;
    update();
}

// Schedules no repaint: a view already on screen takes up the new setting when it is next painted.
void KVDualAppearanceColorView::setAppearanceColorsInForce(bool inForce)
{
    g_appearanceColors = inForce;
}

bool KVDualAppearanceColorView::appearanceColorsInForce()
{
    return g_appearanceColors;
}

// The view's own switch comes first, then the process-wide one; the light and dark colours count
// only when both are on.
QColor KVDualAppearanceColorView::currentColor() const
{
    if (!m_applies)
        return Qt::transparent;
    if (!appearanceColorsInForce())
        return palette().color(QPalette::Window);
    return uikit::QzAppearanceObserver::isDarkAppearance() ? m_dark : m_light;
}

void KVDualAppearanceColorView::paintEvent(QPaintEvent *)
{
    // Resolved at paint time, so a palette switch shows with the repaint
    // that follows it.
    const QColor color = currentColor();
    if (color.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

void KVDualAppearanceColorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

} // namespace tavrel::library::ui
