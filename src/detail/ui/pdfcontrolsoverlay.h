#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace tavrel::detail::ui {

class KVPDFView;

// The translucent bar that floats over the bottom of the PDF: zoom out,
// actual size, zoom in, zoom to fit, the four display modes and, unless the
// document is locked, the page-edit menu. Shown while the pointer moves over
// the pane, it fades out 2 s after the last movement or use, at once when the
// pointer leaves; fading takes 0.25 s, and while hidden clicks go through to
// the PDF below.
class PDFControlsOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit PDFControlsOverlay(KVPDFView *view);

    // The state: copied from the view, pushed into it.
    void syncFromPDFView(bool documentLocked);
    void applyToPDFView();
    void restartHideTimer();
    void hideNow();
    // Shows the bar (with its fade) and keeps it for 2 s.
    void showForPointer(bool documentLocked);
    bool isShown() const { return m_isVisible; }
    double opacity() const;
    bool isLocked() const { return m_isLocked; }
    QToolButton *button(const QString &name) const; // by object name: "zoomOut", "singlePage", "pdfMenu", …
    // Takes its full spacing where the pane has room for it, and closes up
    // the gaps and insets, never the buttons, where it has not: every button
    // stays inside a pane at least minimumFitWidth() wide.
    void fitInto(int width);
    int minimumFitWidth() const;

    // Pops up the page-edit menu at a global point (the host builds it).
    std::function<void(const QPoint &globalPoint)> showPDFMenu;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setShown(bool shown);
    void refreshButtons();
    QToolButton *addButton(const QString &name, const QString &themeIcon, const QString &fallback, const QString &tooltip,
                           std::function<void()> action, int size);

    QPointer<KVPDFView> m_view;
    int m_displayMode = 0;
    bool m_autoScales = false;
    bool m_isVisible = false;
    bool m_isLocked = false;
    QTimer m_hideTimer;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QWidget *m_menuDivider = nullptr;
    QLayout *m_modes = nullptr;
};

} // namespace tavrel::detail::ui
