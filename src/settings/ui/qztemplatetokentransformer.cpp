/*
 * Converts between stored template text and a QzTemplate by handing both directions to the
 * serializer, after an exact type check on the incoming QVariant.
 */
#include "settings/ui/qztemplatetokentransformer.h"

#include "settings/defaulttemplates.h"

namespace tavrel::settings::ui {

QVariant QzTemplateTokenTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QString>())
        return QVariant();
    const std::optional<QzTemplate> items = qzTemplateUnserialize(value.toString());
    // Text that cannot be unserialized gives the same invalid QVariant as a value of another type.
    return items ? QVariant::fromValue(*items) : QVariant();
}

std::optional<QVariant> QzTemplateTokenTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QzTemplate>())
        return QVariant(QString(QLatin1String("")));
    return QVariant(qzTemplateSerialize(value.value<QzTemplate>()));
}

} // namespace tavrel::settings::ui
