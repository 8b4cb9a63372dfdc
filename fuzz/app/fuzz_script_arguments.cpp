// Arbitrary JSON as the argument dictionary of a scripting call: parse the
// export and import arguments and build the export query. Any crash, hang or
// sanitizer report is a fault; so is an accepted record kind or date
// attribute outside the known lists (they name tables and columns).
#include "app/scripting.h"

#include "foundation/qzjson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value =
        tavrel::foundation::qzJSONParse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    const QVariant variant = value->toVariant();
    if (variant.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap arguments = variant.toMap();
    QString error;
    if (const auto exported = tavrel::app::parseExportArguments(arguments, &error)) {
        if (!tavrel::app::exportableEntities().contains(exported->entity)
            || !tavrel::app::exportDateAttributes().contains(exported->dateType))
            __builtin_trap();
        tavrel::app::buildExportPredicate(*exported);
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    error.clear();
    if (!tavrel::app::parseImportArguments(arguments, &error) && error.isEmpty())
        __builtin_trap();
    return 0;
}
