// Arbitrary bytes as GrandTotal entries from outside (a pasteboard, a drop,
// an opened file): read them as JSON, turn the value into the records the
// import adds and write each record as the import does. Any crash, hang or
// sanitizer report is a fault of the entry conversion.
#include "import/convert/grandtotalrecords.h"

#include "foundation/qzjson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrel::foundation::QzJSONValue;
    const auto value =
        tavrel::foundation::qzJSONParse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    const QVariant entries = value->toVariant();
    // A single entry too, so that the fuzzer need not find the list first.
    if (entries.typeId() == QMetaType::QVariantMap) {
        if (const auto record = tavrel::import::grandTotalRecord(entries.toMap()))
            tavrel::foundation::qzJSONStringifyUtf8(QzJSONValue(*record));
    }
    if (const auto records = tavrel::import::grandTotalRecords(entries)) {
        if (records->size() > size_t(entries.toList().size()))
            __builtin_trap();
        for (const auto &record : *records)
            tavrel::foundation::qzJSONStringifyUtf8(QzJSONValue(record));
    }
    return 0;
}
