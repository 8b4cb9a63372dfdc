/*
 * Searches arbitrary UTF-8 text for dates twice, with the usa flag off and then on, and traps on
 * an invalid date or, in the callback, on a negative position or a length below one.
 */
#include "recognition/kvreceiptparserdate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const tavrel::recognition::KVReceiptParserDate parser;
    for (bool usa : {false, true}) {
        const auto dates = parser.findDatesInText(text, usa, [&](const QString &, qsizetype at, qsizetype len, const QDate &d) {
            if (at < 0 || len <= 0 || !d.isValid())
                __builtin_trap();
        });
        for (const QDate &d : dates)
            if (!d.isValid())
                __builtin_trap();
    }
    return 0;
}
