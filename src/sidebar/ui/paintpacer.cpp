#include "sidebar/ui/paintpacer.h"

#include <QCoreApplication>
#include <QEvent>

namespace tavrel::sidebar::ui {

PaintPacer::PaintPacer(QObject *parent) : QObject(parent)
{
    m_next.setSingleShot(true);
    // A coarse timer may end a little early, which would hold the paint
    // back once more.
    m_next.setTimerType(Qt::PreciseTimer);
    connect(&m_next, &QTimer::timeout, this, &PaintPacer::paintHeldBack);
}

void PaintPacer::engage(QWidget *window)
{
    if (window == m_window)
        return;
    disengage();
    if (!window)
        return;
    m_window = window;
    m_lastPaint.invalidate();
    // A widget painted at once (a progress bar's new value) is asked to
    // paint itself, not its window: the whole application's paints are
    // seen, those of this window's widgets paced.
    QCoreApplication::instance()->installEventFilter(this);
}

void PaintPacer::disengage()
{
    if (!m_window)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    // The last state (the batch's end) is not left waiting for a frame.
    if (m_next.isActive()) {
        m_next.stop();
        paintHeldBack();
    }
    m_window.clear();
}

bool PaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType() || !m_window
        || static_cast<QWidget *>(watched)->window() != m_window)
        return false;
    if (m_lastPaint.isValid() && m_lastPaint.elapsed() < frameMs) {
        // What was marked stays marked (Qt asks the window for no further
        // paint until one is done): the window's paint asked below paints
        // it all, a widget's own included.
        ++m_heldBack;
        if (!m_next.isActive())
            m_next.start(int(frameMs - m_lastPaint.elapsed()));
        return true;
    }
    m_next.stop();
    m_lastPaint.start();
    return false;
}

void PaintPacer::paintHeldBack()
{
    if (m_window)
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

} // namespace tavrel::sidebar::ui
