#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tavrel::sidebar::ui {

// Paints a window at most once a frame while it is engaged. During a batch
// import every saved document asks for the list, the counts and the
// progress to be drawn again, each ask a paint of the window of its own;
// the main thread that paints is the one that takes in the next document.
// What was asked meanwhile stays marked and is painted with the next frame,
// so the window keeps showing how far the batch got. Main thread.
class PaintPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int frameMs = 16;

    explicit PaintPacer(QObject *parent = nullptr);

    // Paces the given window from now on (none: nothing is paced); a paint
    // held back is asked again at once when pacing ends.
    void engage(QWidget *window);
    void disengage();
    bool engaged() const { return !m_window.isNull(); }
    // How many paints of the window were held back for a later frame.
    int heldBack() const { return m_heldBack; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintHeldBack();

    QPointer<QWidget> m_window;
    QElapsedTimer m_lastPaint;
    QTimer m_next;
    int m_heldBack = 0;
};

} // namespace tavrel::sidebar::ui
