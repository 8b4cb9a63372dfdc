#pragma once

#include "storage/qzcrypto.h"

#include <QString>

#include <memory>

namespace tavrel::storage {
class QzStorage;
struct SyncEncryptionInfo;
}

namespace tavrel::library {

// The key of a sealed library this process has just written at path, for
// the opening that follows: that opening takes it (once; any later one asks
// for the password) instead of asking the user for the password typed a
// moment ago. Held in memory only, never written or logged; a new hand-over
// replaces one not taken. Any thread.
void qzHandOverKey(const QString &path, std::shared_ptr<const tavrel::storage::QzSymmetricKey> key);

// Takes the key handed over for path and gives it to storage when it opens
// the encryption block's check value; false (the key gone either way) when
// none was handed over for path or it belongs to another block.
bool qzUnlockWithHandedKey(tavrel::storage::QzStorage &storage, const QString &path,
                           const tavrel::storage::SyncEncryptionInfo &encryption);

} // namespace tavrel::library
