/*
 * Decodes arbitrary bytes as UTF-8, runs the IBAN check on the whole text and the bank search over
 * it, and traps when a found entry's IBAN fails that same check.
 */
#include "recognition/kvreceiptparserbank.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    tavrel::recognition::KVReceiptParserBank::validateIBAN(text);
    const auto entries = tavrel::recognition::KVReceiptParserBank().findBankInfoInText(text);
    for (const auto &e : entries)
        if (!tavrel::recognition::KVReceiptParserBank::validateIBAN(e.value(QStringLiteral("iban")).toString()))
            __builtin_trap();
    return 0;
}
