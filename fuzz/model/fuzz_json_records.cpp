// Arbitrary bytes as a document JSON record from outside (an import file,
// a scripting call, a pasted document): read it as the import does, its
// dates and the assets it carries. No folder is allowed and no address may
// be fetched, so no asset may come back except one embedded as data. Any
// crash, hang or sanitizer report is a fault of the readers.
#include "model/context/assetsource.h"
#include "model/json/documentjsonreader.h"

#include "foundation/qzjson.h"

#include <cstddef>
#include <cstdint>

namespace {

using tavrel::foundation::QzJSONValue;

void readAsset(const QzJSONValue &value)
{
    if (value.kind() != QzJSONValue::Kind::object)
        return;
    tavrel::model::AssetSourcePolicy policy;
    policy.maxBytes = 1024 * 1024;
    policy.allowAddress = [](const QUrl &) { return false; };
    const QzJSONValue::Object &asset = value.toObject();
    if (const auto bytes = tavrel::model::qzAssetBytesFromJSON(asset, policy)) {
        if (asset.find(QStringLiteral("data")) == asset.end())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavrel::foundation::QzJSONReadOptions options;
    options.json5 = true;
    options.decimals = true;
    const auto value =
        tavrel::foundation::qzJSONParse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), options);
    if (!value || value->kind() != QzJSONValue::Kind::object)
        return 0;
    for (const auto &[key, item] : value->toObject()) {
        if (key.startsWith(QLatin1String("date")))
            tavrel::model::dateFromJSONValue(item);
        if (item.kind() == QzJSONValue::Kind::array)
            for (const QzJSONValue &entry : item.toArray())
                readAsset(entry);
        else
            readAsset(item);
    }
    return 0;
}
