/*
 * Runs the currency search over arbitrary UTF-8 text with CAD handed in, and traps on a reported
 * range outside its text, or when entries come with a set currency code not three characters long.
 */
#include "recognition/kvreceiptparsercurrency.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    tavrel::recognition::KVReceiptParserCurrency parser;
    const auto entries = parser.findInText(text, false, QStringLiteral("CAD"), [&](const QString &t, qsizetype at, qsizetype len, const auto &) {
        if (at < 0 || len <= 0 || at + len > t.size())
            __builtin_trap();
    });
    if (!entries.isEmpty() && parser.currencyCode() && parser.currencyCode()->size() != 3)
        __builtin_trap();
    return 0;
}
