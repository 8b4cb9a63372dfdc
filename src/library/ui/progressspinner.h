#pragma once

#include <QTimer>
#include <QWidget>

namespace tavrel::library::ui {

// An indeterminate progress indicator: a ring of spokes whose bright end
// turns while the indicator is shown. `scale` enlarges it about its centre.
class QzProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit QzProgressSpinner(double scale = 1.0, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_scale;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace tavrel::library::ui
