#pragma once

#include <QFont>

namespace tavrel::uikit {

// Whether the ten digits of the font have one width, so that amounts set
// one below the other line up.
bool hasTabularDigits(const QFont &font);

// The font itself when its digits have one width; else the same size and
// weight in a face whose digits do (DejaVu Sans, which Debian installs with
// every desktop), else in the fixed-width system font. Qt 6.4 has no switch
// for the font feature that asks a face for its tabular figures.
QFont tabularDigitsFont(const QFont &base);

} // namespace tavrel::uikit
