// Feeds outside bytes to the parsers that read what other installations and
// sync clients put into a library folder: asset URLs, the info file and
// transaction files. The first byte picks the parser.
#include "storage/assetinfo.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        if (const auto info = tavrel::storage::assetInfoFromAssetUrl(QString::fromUtf8(bytes)); info && !info->clientId.isEmpty()) {
            // What parses must build back into a URL that parses the same.
            const auto again = tavrel::storage::assetInfoFromAssetUrl(info->assetUrl());
            if (!again || again->index != info->index || again->size != info->size || again->checksum != info->checksum)
                __builtin_trap();
        }
        break;
    case 1:
        if (const auto info = tavrel::storage::SyncInfoFile::decode(bytes)) {
            // What decodes must encode into something that decodes again.
            if (!tavrel::storage::SyncInfoFile::decode(info->encode()))
                __builtin_trap();
        }
        break;
    default:
        try {
            tavrel::storage::parseTransactionFile(bytes, true);
        } catch (const tavrel::storage::QzTransactionException &) {
        }
        break;
    }
    return 0;
}
