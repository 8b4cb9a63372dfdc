/*
 * Feeds the same bytes to two JSON readers: the document reader, whose result is written, read
 * again and compared, and the page reader, which runs even when no document came out and only has
 * to survive.
 */
#include "recognition/smartfounddocument.h"

#include <cstddef>
#include <cstdint>

// Whatever reads must write, and what is written must read back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto doc = tavrel::recognition::SmartFoundDocument::fromJsonData(bytes)) {
        const auto out = doc->toData(false);
        if (!out)
            __builtin_trap();
        const auto back = tavrel::recognition::SmartFoundDocument::fromJsonData(*out);
        if (!back || !(*back == *doc))
            __builtin_trap();
    }
    tavrel::recognition::SmartFoundPage::fromJsonData(bytes);
    return 0;
}
