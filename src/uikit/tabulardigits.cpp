/*
 * Finds a font whose digits share one width by measuring the font itself, then one named face, and
 * last the system's fixed-width font.
 */
#include "uikit/tabulardigits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

namespace tavrel::uikit {

bool hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    // Each digit is compared with the zero; differences up to 0.01 pass as rounding.
    for (char digit = '1'; digit <= '9'; ++digit)
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    return true;
}

QFont tabularDigitsFont(const QFont &base)
{
    if (hasTabularDigits(base))
        return base;
    QFont candidate(base);
    candidate.setFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    // Only a face that is really there: fontconfig would stand in another.
    if (QFontInfo(candidate).family() == QLatin1String("DejaVu Sans") && hasTabularDigits(candidate))
        return candidate;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font sized in pixels reports a point size of -1 and the reverse, so the size is carried
    // over in the unit it was set in.
    if (base.pointSizeF() > 0)
        fixed.setPointSizeF(base.pointSizeF());
    else if (base.pixelSize() > 0)
        fixed.setPixelSize(base.pixelSize());
    fixed.setWeight(base.weight());
    fixed.setItalic(base.italic());
    return fixed;
}

} // namespace tavrel::uikit
