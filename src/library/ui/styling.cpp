/*
 * Holds the shared text helpers of these screens; each changes the given widget's own font,
 * palette or size at the moment of the call and keeps no state.
 */
#include "library/ui/styling.h"

#include "uikit/localization.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

namespace tavrel::library::ui {

// Scales the font the label has now, so a style is applied once: a 10 point title becomes 17, and
// a second call would make it 28.9.
void applyTextStyle(QWidget *label, TextStyle style)
{
    QFont font = label->font();
    // A font set in pixels reports a point size of -1; 10 then stands in as the base.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::title:
        font.setPointSizeF(base * 1.7);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::title3:
        font.setPointSizeF(base * 1.35);
        break;
    case TextStyle::body:
        break;
    case TextStyle::caption:
        font.setPointSizeF(base * 0.9);
        break;
    }
    label->setFont(font);
}

void applySecondaryColor(QWidget *label)
{
    QPalette palette = label->palette();
    QColor color = palette.color(QPalette::WindowText);
    // The alpha is set, not multiplied, so repeated calls do not fade the text further.
    color.setAlphaF(0.65);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void applyTextColor(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The height is measured last, from the text, font and wrapping in place by then. A later change
// of text or font needs another call, or the old minimum height stays.
void setWrappedText(QLabel *label, const QString &text, int width)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    label->setFixedWidth(width);
    // Layouts ask a wrapped label for its height at the width of its hint,
    // not at the one it gets: its lines would be cut.
    label->setMinimumHeight(label->heightForWidth(width));
}

QString uiText(const QString &key)
{
    return uikit::localizedStringOrKey(key);
}

} // namespace tavrel::library::ui
