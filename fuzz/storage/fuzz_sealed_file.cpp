// Arbitrary bytes as a sealed file another installation wrote into a sealed
// library (a transaction, the info file, an asset): open it with the
// library's key, and read what opens as the storage does. A box that does
// not open must be refused with the crypto error, never read past its end;
// what a box holds is as untrusted as a plain file, so the input is also
// sealed with the key and read back. Any crash, hang or sanitizer report is
// a fault; so is a box that opens differently in place than into a copy.
#include "storage/qzcrypto.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tavrel::storage;

const QzSymmetricKey &libraryKey()
{
    // The corpus boxes are sealed with this key.
    static const QzSymmetricKey key(QByteArray(QzSymmetricKey::size, '\x07'));
    return key;
}

void readOpened(const QByteArray &plain)
{
    SyncInfoFile::decode(plain);
    try {
        parseTransactionFile(plain, true);
    } catch (const QzTransactionException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray box(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<QByteArray> opened;
    try {
        opened = qzOpenBox(box, libraryKey());
    } catch (const QzCryptoError &) {
    }
    QByteArray inPlace = box;
    try {
        qzOpenBoxInPlace(inPlace, libraryKey());
        if (!opened || inPlace != *opened)
            __builtin_trap();
    } catch (const QzCryptoError &) {
        if (opened)
            __builtin_trap();
    }
    if (opened)
        readOpened(*opened);

    const QByteArray sealed = qzSealBoxWithNonce(box, libraryKey(), QByteArray(qzBoxNonceSize, '\x01'));
    const QByteArray back = qzOpenBox(sealed, libraryKey());
    if (back != box)
        __builtin_trap();
    readOpened(back);
    return 0;
}
