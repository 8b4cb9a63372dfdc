// Arbitrary bytes as another application's pasteboard data (an XML property
// list or JSON): read it, turn banking rows and invoicing entries into the
// records the import adds, and make a pasted own-format document safe.
// Any crash, hang or sanitizer report is a fault of the pasteboard readers;
// so is a made-safe document that still names a file or address outside
// the allowed folder.
#include "import/convert/grandtotalrecords.h"
#include "import/paste/pasteboardhelper.h"

#include "foundation/qzjson.h"

#include <cstddef>
#include <cstdint>

namespace {

using tavrel::foundation::QzJSONValue;

// A made-safe asset names no file or address left to read.
bool namesOutside(const QzJSONValue::Object &document)
{
    for (const char *assetKey : {"asset", "assetOriginal"}) {
        const auto asset = document.find(QString::fromLatin1(assetKey));
        if (asset == document.end() || asset->second.kind() != QzJSONValue::Kind::object)
            continue;
        for (const char *key : {"fileurl", "path", "url"})
            if (asset->second.toObject().count(QString::fromLatin1(key)) != 0)
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto value = tavrel::import::parsePastedPropertyList(bytes);
    if (!value)
        return 0;
    tavrel::import::grandTotalRecords(value->toVariant());
    if (value->kind() != QzJSONValue::Kind::object)
        return 0;
    const QzJSONValue &rows = (*value)[QStringLiteral("transactions")];
    if (rows.kind() == QzJSONValue::Kind::array) {
        for (const QzJSONValue &row : rows.toArray())
            if (row.kind() == QzJSONValue::Kind::object)
                if (const auto record = tavrel::import::moneyMoneyRecord(row.toObject()))
                    tavrel::foundation::qzJSONStringifyUtf8(QzJSONValue(*record));
    }
    const auto safe = tavrel::import::sanitizePastedDocument(value->toObject(), {QStringLiteral("/nonexistent-allowed")});
    if (namesOutside(safe) || safe.count(QStringLiteral("isDeleted")) != 0)
        __builtin_trap();
    return 0;
}
