/*
 * Formats a QDateTime or QDate variant as short local text.
 */
#include "documents/qzdatetimetransformer.h"

#include <QDateTime>
#include <QLocale>

namespace tavrel::documents {

QVariant QzDateTimeTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QDateTime>() && value.metaType() != QMetaType::fromType<QDate>())
        return QVariant();
    // A plain QDate becomes the start of its day, so its text shows midnight as the time.
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return QVariant();
    static const QLocale formatter;  // the locale at first use, never changed afterwards
    return formatter.toString(date.toLocalTime(), QLocale::ShortFormat);
}

} // namespace tavrel::documents
