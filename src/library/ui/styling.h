#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace tavrel::library::ui {

// The text styles of the loading screens, relative to the application font.
enum class TextStyle { title, title3, body, caption };

void applyTextStyle(QWidget *label, TextStyle style);
// Secondary text: the window text colour, faded.
void applySecondaryColor(QWidget *label);
// A fixed text colour that stays readable in both appearances.
void applyTextColor(QWidget *label, const QColor &color);
// A wrapped explanation of a fixed width, given the height its lines need.
void setWrappedText(QLabel *label, const QString &text, int width);
// The table text for a key, or the key itself.
QString uiText(const QString &key);

} // namespace tavrel::library::ui
