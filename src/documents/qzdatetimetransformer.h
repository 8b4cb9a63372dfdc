#pragma once

#include <QString>
#include <QVariant>

namespace tavrel::documents {

// Shows a date as a short date-and-time text of the user's locale, one way
// only. Every instance shares one formatter, made at first use with the
// locale of that moment, so the same date reads the same everywhere.
class QzDateTimeTransformer
{
public:
    static QString name() { return QStringLiteral("QzDateTimeTransformer"); }
    static bool allowsReverseTransformation() { return false; }
    // A date gives its text; anything else, a null value included, gives a null value.
    QVariant transformedValue(const QVariant &value) const;
};

} // namespace tavrel::documents
