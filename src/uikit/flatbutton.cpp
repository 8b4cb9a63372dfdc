/*
 * Implements a button that paints itself and fades between an off and an on set of colours.
 * Presses, keys and setStateOn decide m_on, applyColors then moves the shown colours towards the
 * matching set, and paintEvent draws with them. The state flips at the press, not at the release,
 * so the user sees the effect at once; the release settles it and emits clicked.
 */
#include "uikit/flatbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "uikit/drawing.h"

namespace tavrel::uikit {

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

FlatButton::FlatButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(title);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
}

QSize FlatButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, QAbstractButton::text());
    // Text of 40x16 with an icon 16 wide gives 40 + 22 + 24 = 86 by 28; the result doesn't go
    // below 32 by 28.
    const int iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
    return {std::max(text.width() + iconWidth + 24, 32), std::max(text.height() + 12, 28)};
}

void FlatButton::setMomentary(bool momentary)
{
    m_momentary = momentary;
    applyColors(m_on);
}

void FlatButton::setGlow(double radius, double opacity)
{
    m_glowRadius = radius;
    m_glowOpacity = opacity;
    applyColors(m_on);
}

// The references off and on name two members. Both are set before the single applyColors call, so
// it sees the new pair complete.
void FlatButton::setColorPair(QColor &off, QColor &on, const QColor &newOff, const QColor &newOn)
{
    off = newOff;
    on = newOn;
    applyColors(m_on);
}

void FlatButton::setBorderColors(const QColor &off, const QColor &on)
{
    setColorPair(m_borderColor, m_activeBorderColor, off, on);
}

void FlatButton::setIconColors(const QColor &off, const QColor &on)
{
    setColorPair(m_iconColor, m_activeIconColor, off, on);
}

void FlatButton::setTextColors(const QColor &off, const QColor &on)
{
    setColorPair(m_textColor, m_activeTextColor, off, on);
}

void FlatButton::setStateOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    applyColors(on);
}

void FlatButton::applyColors(bool on)
{
    m_animation.stop();
    // Each run connects a new lambda with its own start and target, so the old one must go, or
    // both would write the shown colours.
    m_animation.disconnect(this);
    // Starting from the colours shown now, not from those of the other state, lets a fade broken
    // off halfway turn round without a jump.
    const QColor fromButton = m_shownButton, fromBorder = m_shownBorder, fromIcon = m_shownIcon;
    const QColor toButton = on ? m_activeButtonColor : m_buttonColor;
    const QColor toBorder = on ? m_activeBorderColor : m_borderColor;
    const QColor toIcon = on ? m_activeIconColor : m_iconColor;
    m_shownText = on ? m_activeTextColor : m_textColor;
    const int duration = on ? m_onDuration : m_offDuration;
    // Off screen there is nothing to animate: the colours are set at once.
    if (duration <= 0 || !isVisible() || (fromButton == toButton && fromBorder == toBorder && fromIcon == toIcon)) {
        m_shownButton = toButton;
        m_shownBorder = toBorder;
        m_shownIcon = toIcon;
        update();
        return;
    }
    m_animation.setDuration(duration);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &v) {
        const double t = v.toDouble();
        m_shownButton = mix(fromButton, toButton, t);
        m_shownBorder = mix(fromBorder, toBorder, t);
        m_shownIcon = mix(fromIcon, toIcon, t);
        update();
    });
    m_animation.start();
}

void FlatButton::flip()
{
    m_on = !m_on;
    setChecked(m_on);
    applyColors(m_on);
}

void FlatButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_inside = true;
    flip();
}

void FlatButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside == m_inside)
        return;
    m_inside = inside;
    // Leaving takes back the flip made at the press and ends the press, so coming back with the
    // button still down doesn't resume it.
    if (!inside) {
        flip();
        m_pressed = false;  // a later release sends nothing
    }
}

void FlatButton::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // A momentary button flips back before the signal, so clicked carries the state from before
    // the press.
    if (m_momentary)
        flip();
    emit clicked(m_on);
}

void FlatButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A key acts in one step without a release, so a momentary button keeps its state and just
        // emits.
        if (!m_momentary)
            flip();
        emit clicked(m_on);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FlatButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Forgetting the press keeps a later release from emitting clicked. While disabled, mouse
        // events pass through to the widget beneath.
        m_pressed = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        update();
    }
    QAbstractButton::changeEvent(event);
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    // A pen straddles its path, so insetting by half its width keeps the whole border inside the
    // widget: width 2 gives an inset of 1.
    const QRectF box = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2,
                                               -m_borderWidth / 2);
    if (m_glowRadius > 0 && m_glowOpacity > 0 && m_on) {
        QColor glow = m_activeIconColor;
        glow.setAlphaF(float(m_glowOpacity));
        p.setPen(QPen(glow, m_glowRadius));
        p.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);
    }
    p.setPen(m_borderWidth > 0 ? QPen(m_shownBorder, m_borderWidth) : Qt::NoPen);
    p.setBrush(m_shownButton);
    p.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);

    const QString title = text();
    const QSize iconSz = iconSize();
    const QIcon shownIcon = m_on && !m_alternateIcon.isNull() ? m_alternateIcon : icon();
    const int textWidth = fontMetrics().horizontalAdvance(title);
    const int gap = shownIcon.isNull() || title.isEmpty() ? 0 : 6;
    const int contentWidth = (shownIcon.isNull() ? 0 : iconSz.width()) + gap + textWidth;
    // In a button 100 wide, an icon of 16 and text of 40 make a content of 62, so the icon starts
    // at 19 and the text at 41.
    int x = (width() - contentWidth) / 2;
    if (!shownIcon.isNull()) {
        const QImage mask = shownIcon.pixmap(iconSz, devicePixelRatioF()).toImage();
        // The icon serves as a mask that takes the shown colour. No name is passed, so the copy
        // isn't cached: during a fade nearly every frame has a new colour, and each would leave an
        // entry behind.
        const QImage tinted = imageWithColor(mask, m_shownIcon);
        p.drawImage(QRect(x, (height() - iconSz.height()) / 2, iconSz.width(), iconSz.height()), tinted);
        x += iconSz.width() + gap;
    }
    p.setPen(m_shownText);
    p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    if (hasFocus()) {
        QColor focus = palette().color(QPalette::Highlight);
        p.setPen(QPen(focus, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_cornerRadius, m_cornerRadius);
    }
}

} // namespace tavrel::uikit
