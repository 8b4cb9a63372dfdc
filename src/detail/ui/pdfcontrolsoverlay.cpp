/*
 * Builds the floating bar's buttons and keeps a copy of the view's display mode, auto scaling and
 * lock state. The zoom buttons act on the view first and read the copy back; the fit and mode
 * buttons change the copy first and push it into the view. Both ways end in refreshButtons, which
 * sets the checked plates and the menu's visibility from the copy. Showing and hiding go through
 * setShown, which fades an opacity effect, while a single-shot timer, started anew by each use,
 * hides the bar. Widths are fitted by changing layout spacing only.
 */
#include "detail/ui/pdfcontrolsoverlay.h"

#include "detail/ui/kvpdfview.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>

#include <algorithm>

namespace tavrel::detail::ui {

namespace {

constexpr int kHideAfterMs = 2000;
constexpr int kFadeMs = 250;

// A symbol from the icon theme, else the fallback glyph drawn in white.
QIcon symbol(const QString &themeName, const QString &fallback, int size)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    // Twice the pixels at a ratio of 2: an 18 point symbol gets 36 by 36 pixels while the painter
    // still works in 0 to 18. The ratio has to be set before the painter opens on the pixmap, or
    // the glyph would fill only a quarter of it.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(size - 2);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, fallback);
    return QIcon(pixmap);
}

// A symbol on the dark bar, whatever the palette: a selected mode and zoom
// to fit show a light plate behind their symbol.
class HudButton : public QToolButton
{
public:
    // With WA_Hover Qt repaints the button when the pointer enters or leaves, which the plate
    // drawn for underMouse() depends on.
    explicit HudButton(QWidget *parent) : QToolButton(parent) { setAttribute(Qt::WA_Hover); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked() || underMouse()) {
            painter.setPen(Qt::NoPen);
            // 51 of 255 is a fifth for a checked button, 26 about a tenth for one merely hovered;
            // checked wins when both hold.
            painter.setBrush(QColor(255, 255, 255, isChecked() ? 51 : 26));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QSize size = iconSize();
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setOpacity(isChecked() ? 1.0 : 0.85);
        icon().paint(&painter, target);
    }
};

class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedSize(1, 24); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 77)); }
};

} // namespace

PDFControlsOverlay::PDFControlsOverlay(KVPDFView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("PDFControlsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 16); // 14 by 10 inside the drawn body
    layout->setSpacing(12);
    // Wraps a zoom command for a button. The view is read again after the command, so whatever it
    // changed in mode or auto scaling shows in the buttons; the lock state is passed back in
    // unchanged.
    const auto restart = [this](std::function<void(KVPDFView &)> act) {
        return [this, act] {
            if (m_view)
                act(*m_view);
            syncFromPDFView(m_isLocked);
            restartHideTimer();
        };
    };
    layout->addWidget(addButton(QStringLiteral("zoomOut"), QStringLiteral("zoom-out"), QStringLiteral("−"), tr("Zoom Out"),
                                restart([](KVPDFView &v) { v.zoomOut(); }), 15));
    layout->addWidget(addButton(QStringLiteral("actualSize"), QStringLiteral("zoom-original"), QStringLiteral("1"),
                                tr("Actual Size"), restart([](KVPDFView &v) { v.setActualSize(); }), 15));
    layout->addWidget(addButton(QStringLiteral("zoomIn"), QStringLiteral("zoom-in"), QStringLiteral("+"), tr("Zoom In"),
                                restart([](KVPDFView &v) { v.zoomIn(); }), 15));
    layout->addWidget(new Divider(this));
    layout->addWidget(addButton(QStringLiteral("zoomToFit"), QStringLiteral("zoom-fit-best"), QStringLiteral("⤢"),
                                tr("Zoom to Fit"),
                                [this] {
                                    m_autoScales = !m_autoScales;
                                    applyToPDFView();
                                },
                                15));
    layout->addWidget(new Divider(this));
    auto *modes = new QHBoxLayout;
    modes->setSpacing(6);
    const struct
    {
        const char *name;
        const char *theme;
        const char *fallback;
        const char *tooltip;
    } modeButtons[] = {{"singlePage", "view-paged", "▯", QT_TR_NOOP("Single Page")},
                       {"singlePageContinuous", "view-continuous", "☰", QT_TR_NOOP("Single Page Continuous")},
                       {"twoPages", "view-dual", "◫", QT_TR_NOOP("Two Pages")},
                       {"twoPagesContinuous", "view-dual-continuous", "▦", QT_TR_NOOP("Two Pages Continuous")}};
    // The index is the value later cast to KVPDFView::DisplayMode, so this table, the enum and the
    // names in refreshButtons must keep the same order.
    for (int mode = 0; mode < 4; ++mode)
        modes->addWidget(addButton(QString::fromLatin1(modeButtons[mode].name), QString::fromLatin1(modeButtons[mode].theme),
                                   QString::fromUtf8(modeButtons[mode].fallback), tr(modeButtons[mode].tooltip),
                                   [this, mode] {
                                       m_displayMode = mode;
                                       applyToPDFView();
                                   },
                                   14));
    layout->addLayout(modes);
    m_modes = modes;
    m_menuDivider = new Divider(this);
    layout->addWidget(m_menuDivider);
    layout->addWidget(addButton(QStringLiteral("pdfMenu"), QStringLiteral("document-properties"), QStringLiteral("⋯"),
                                tr("PDF Document"),
                                [this] {
                                    // Stopped so that the timer cannot fade the bar out while the
                                    // host's callback runs; it starts again once that returns.
                                    m_hideTimer.stop();
                                    setShown(true);
                                    // Done before the host is called, so the current page is
                                    // already the one in the middle of the pane when the menu is
                                    // made.
                                    if (m_view)
                                        m_view->setCurrentPageIndex(m_view->pageAtCentre());
                                    if (showPDFMenu)
                                        showPDFMenu(QCursor::pos());
                                    restartHideTimer();
                                },
                                15));

    m_effect = new QGraphicsOpacityEffect(this);
    // Opacity 0, m_isVisible false and the mouse attribute below describe the same hidden state.
    // They must agree from the start, because setShown does nothing when the flag already has the
    // wanted value.
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);
    m_fade = new QPropertyAnimation(m_effect, "opacity", this);
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideAfterMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { setShown(false); });
    // Has to come after all buttons and the menu divider exist, since refreshButtons looks them up
    // and uses them.
    syncFromPDFView(false);
    adjustSize();
}

QToolButton *PDFControlsOverlay::addButton(const QString &name, const QString &themeIcon, const QString &fallback,
                                           const QString &tooltip, std::function<void()> action, int size)
{
    auto *button = new HudButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The symbol is 3 larger than the size passed in: 15 gives 18 in a 32 square, and 14, used by
    // the mode buttons, gives 17 in a 28 square.
    button->setIcon(symbol(themeIcon, fallback, size + 3));
    button->setIconSize(QSize(size + 3, size + 3));
    button->setFixedSize(size == 14 ? QSize(28, 28) : QSize(32, 32));
    button->setCursor(Qt::ArrowCursor);
    connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

namespace {

// The bar's spacing at its fullest and at its closest: the gap between the
// groups, the gap between the layout buttons, the inset left and right
// (the drawn body sits 4 px inside the widget on either side).
struct BarSpacing
{
    int gap;
    int modeGap;
    int inset;
};
constexpr BarSpacing kFullSpacing{12, 6, 18};
constexpr BarSpacing kClosestSpacing{2, 0, 8};

// Sets the inset left and right alike and leaves the top and bottom margins as they are.
void applySpacing(QLayout &bar, QLayout &modes, const BarSpacing &spacing)
{
    bar.setSpacing(spacing.gap);
    modes.setSpacing(spacing.modeGap);
    const QMargins margins = bar.contentsMargins();
    bar.setContentsMargins(spacing.inset, margins.top(), spacing.inset, margins.bottom());
}

} // namespace

// Measures at full spacing first, whatever is set now, so a bar that was closed up opens again
// when the pane grows.
void PDFControlsOverlay::fitInto(int width)
{
    QLayout &bar = *layout();
    applySpacing(bar, *m_modes, kFullSpacing);
    const int full = bar.sizeHint().width();
    if (full > width) {
        // The room missing is taken from every gap in proportion.
        applySpacing(bar, *m_modes, kClosestSpacing);
        const int closest = bar.sizeHint().width();
        // With 420 at full, 320 at closest and a width of 370 the share is 0.5, giving a gap of 7,
        // a mode gap of 3 and an inset of 13. Fractions are cut off, so rounding never makes the
        // bar wider than the room. Below the closest width the share stays 0; equal widths would
        // divide by zero.
        const double share = full == closest ? 0.0 : std::clamp(double(width - closest) / (full - closest), 0.0, 1.0);
        const auto between = [share](int lo, int hi) { return lo + int((hi - lo) * share); };
        applySpacing(bar, *m_modes,
                     {between(kClosestSpacing.gap, kFullSpacing.gap), between(kClosestSpacing.modeGap, kFullSpacing.modeGap),
                      between(kClosestSpacing.inset, kFullSpacing.inset)});
    }
    adjustSize();
}

// Measures by setting the closest spacing for a moment and then putting the old one back.
// Restoring from the left margin alone is enough because applySpacing keeps both sides equal.
// Hidden widgets take no room in a layout, so a locked document gives a smaller width.
int PDFControlsOverlay::minimumFitWidth() const
{
    QLayout &bar = *layout();
    const int gap = bar.spacing();
    const int modeGap = m_modes->spacing();
    const QMargins margins = bar.contentsMargins();
    applySpacing(bar, *m_modes, kClosestSpacing);
    const int closest = bar.sizeHint().width();
    applySpacing(bar, *m_modes, {gap, modeGap, margins.left()});
    return closest;
}

double PDFControlsOverlay::opacity() const { return m_effect->opacity(); }

// Null when no child button has that name.
QToolButton *PDFControlsOverlay::button(const QString &name) const { return findChild<QToolButton *>(name); }

void PDFControlsOverlay::syncFromPDFView(bool documentLocked)
{
    if (!m_view)
        return;
    m_displayMode = int(m_view->displayMode());
    m_autoScales = m_view->autoScales();
    m_isLocked = documentLocked;
    refreshButtons();
}

void PDFControlsOverlay::applyToPDFView()
{
    if (!m_view)
        return;
    m_view->setDisplayMode(KVPDFView::DisplayMode(m_displayMode));
    m_view->setAutoScales(m_autoScales);
    refreshButtons();
    restartHideTimer();
}

void PDFControlsOverlay::refreshButtons()
{
    const char *modeNames[] = {"singlePage", "singlePageContinuous", "twoPages", "twoPagesContinuous"};
    for (int mode = 0; mode < 4; ++mode)
        if (QToolButton *b = button(QString::fromLatin1(modeNames[mode]))) {
            b->setCheckable(true);
            // Qt flips a checkable button before clicked is delivered. Setting every state again
            // from the copy keeps the current mode checked when it is clicked a second time, and
            // leaves exactly one of the four checked.
            b->setChecked(mode == m_displayMode);
        }
    if (QToolButton *fit = button(QStringLiteral("zoomToFit"))) {
        fit->setCheckable(true);
        fit->setChecked(m_autoScales);
    }
    // The divider goes with the menu button, or a locked bar would end in a stray line.
    m_menuDivider->setVisible(!m_isLocked);
    button(QStringLiteral("pdfMenu"))->setVisible(!m_isLocked);
    adjustSize();
}

// Starting a running timer begins its 2 s again.
void PDFControlsOverlay::restartHideTimer() { m_hideTimer.start(); }

// Skips only the wait; the bar still fades. The timer is stopped as it has nothing left to hide.
void PDFControlsOverlay::hideNow()
{
    m_hideTimer.stop();
    setShown(false);
}

void PDFControlsOverlay::showForPointer(bool documentLocked)
{
    // Read before the fade starts, so the bar does not appear with old states. On further pointer
    // movements setShown returns at once and only the timer is extended.
    syncFromPDFView(documentLocked);
    setShown(true);
    restartHideTimer();
}

void PDFControlsOverlay::setShown(bool shown)
{
    if (shown == m_isVisible)
        return;
    m_isVisible = shown;
    // Switched as the fade begins, not when it ends: a bar fading out already lets clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_fade->stop();
    // Starts from the opacity reached so far: a bar caught at 0.4 while fading out rises from 0.4
    // to 1 instead of jumping to 0 first.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
}

void PDFControlsOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The space left around the body, widest below, is where the shadow falls.
    const QRectF body = QRectF(rect()).adjusted(4, 2, -4, -6);
    // The shadow: black at a quarter, 4 points below.
    for (int i = 4; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        // The four rectangles overlap, so their alpha of 16 adds up to about 23 percent where all
        // lie on each other and thins out towards the edge.
        painter.setBrush(QColor(0, 0, 0, 16));
        painter.drawRoundedRect(body.translated(0, 4).adjusted(-i, -i + 2, i, i), 10 + i, 10 + i);
    }
    // Drawn over the shadow, black at 60 percent; the pen is still off from the loop, so there is
    // no outline.
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(body, 10, 10);
}

} // namespace tavrel::detail::ui
