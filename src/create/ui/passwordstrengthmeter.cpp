/*
 * Paints a strength bar with a caption and maps a strength to a band, colour and word. Two values
 * are kept apart: the strength last set decides colour and caption at once, while the shown
 * strength follows it by animation and decides only the bar's length. An error text replaces the
 * caption and its colour but leaves the bar alone.
 */
#include "create/ui/passwordstrengthmeter.h"

#include "uikit/localization.h"

#include <QPainter>

#include <algorithm>

namespace tavrel::create::ui {

// Each lower bound belongs to its band: 0.25 is fair, 0.5 good, 0.75 strong. 1.0 is strong as
// well.
StrengthBand qzStrengthBand(double strength)
{
    if (strength >= 0.0 && strength < 0.25)
        return StrengthBand::weak;
    if (strength >= 0.25 && strength < 0.5)
        return StrengthBand::fair;
    if (strength >= 0.5 && strength < 0.75)
        return StrengthBand::good;
    return StrengthBand::strong;
}

QColor qzStrengthColor(StrengthBand band)
{
    switch (band) {
    case StrengthBand::weak:
        return QColor(255, 59, 48);
    case StrengthBand::fair:
        return QColor(255, 149, 0);
    case StrengthBand::good:
        return QColor(230, 190, 0);
    case StrengthBand::strong:
        break;
    }
    return QColor(52, 199, 89);
}

QString qzStrengthWord(StrengthBand band)
{
    switch (band) {
    case StrengthBand::weak:
        return tavrel::uikit::localizedText(QStringLiteral("Weak password"));
    case StrengthBand::fair:
        return tavrel::uikit::localizedText(QStringLiteral("Fair password"));
    case StrengthBand::good:
        return tavrel::uikit::localizedText(QStringLiteral("Good password"));
    case StrengthBand::strong:
        break;
    }
    return tavrel::uikit::localizedText(QStringLiteral("Strong password"));
}

// The animation finds its target by the name of the property, so the string must match the
// Q_PROPERTY; each step goes through setShownStrength.
PasswordStrengthMeter::PasswordStrengthMeter(QWidget *parent)
    : QWidget(parent), m_animation(this, "shownStrength")
{
    setObjectName(QStringLiteral("passwordStrengthMeter"));
    m_animation.setDuration(300);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PasswordStrengthMeter::setStrength(double strength)
{
    if (strength == m_strength)
        return;
    m_strength = strength;
    m_animation.stop();
    // Starts from what is on screen, so a change in mid-run does not make the bar jump: on the way
    // from 0 to 0.8, at 0.3, a new strength of 0.5 runs from 0.3 to 0.5.
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(std::clamp(strength, 0.0, 1.0));
    m_animation.start();
    update();
}

void PasswordStrengthMeter::setErrorText(const std::optional<QString> &text)
{
    m_error = text;
    update();
}

void PasswordStrengthMeter::setShownStrength(double value)
{
    m_shown = value;
    update();
}

QString PasswordStrengthMeter::caption() const { return m_error ? *m_error : qzStrengthWord(qzStrengthBand(m_strength)); }

QColor PasswordStrengthMeter::captionColor() const
{
    return m_error ? qzStrengthColor(StrengthBand::weak) : qzStrengthColor(qzStrengthBand(m_strength));
}

QSize PasswordStrengthMeter::sizeHint() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // Bar, gap and one line of the small font; paintEvent draws the caption from y 12 with the
    // same font factor, so the two must change together.
    return QSize(200, 8 + 4 + QFontMetrics(small).height());
}

void PasswordStrengthMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track(Qt::gray);
    track.setAlphaF(0.2);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 0, width(), 8), 4, 4);
    const double fill = width() * std::clamp(m_shown, 0.0, 1.0);
    if (fill > 0) {
        painter.setBrush(qzStrengthColor(qzStrengthBand(m_strength)));
        painter.drawRoundedRect(QRectF(0, 0, fill, 8), 4, 4);
    }
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(captionColor());
    painter.drawText(QRect(0, 12, width(), height() - 12), Qt::AlignLeft | Qt::AlignTop, caption());
}

} // namespace tavrel::create::ui
