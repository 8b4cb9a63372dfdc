/*
 * Passes one encryption key from the writing of a library to its next opening through a single
 * process-wide slot under a mutex, and lets the storage have it only after it opens the check
 * value.
 */
#include "library/handedkey.h"

#include "foundation/log.h"
#include "storage/qzstorage.h"
#include "storage/syncinfofile.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <mutex>
#include <optional>

namespace tavrel::library {

namespace {

struct HandedKey
{
    QString place;
    std::shared_ptr<const tavrel::storage::QzSymmetricKey> key;
};

std::mutex g_lock;
std::optional<HandedKey> g_handed;

// One place however it is spelt (links, dots, a trailing slash).
QString placeOf(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when nothing exists there; the cleaned absolute path then stands
    // in, links unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

void qzHandOverKey(const QString &path, std::shared_ptr<const tavrel::storage::QzSymmetricKey> key)
{
    std::lock_guard guard(g_lock);
    // A null key empties the slot, so a filled slot always has a key to dereference.
    if (key)
        g_handed = HandedKey{placeOf(path), std::move(key)};
    else
        g_handed.reset();
}

bool qzUnlockWithHandedKey(tavrel::storage::QzStorage &storage, const QString &path,
                           const tavrel::storage::SyncEncryptionInfo &encryption)
{
    std::shared_ptr<const tavrel::storage::QzSymmetricKey> key;
    {
        std::lock_guard guard(g_lock);
        // Another path leaves the key waiting for its own opening.
        if (!g_handed || g_handed->place != placeOf(path))
            return false;
        // Taken under the lock, so of two racing openings only one gets it; the check below runs
        // unlocked.
        key = std::move(g_handed->key);
        g_handed.reset();
    }
    const auto verify = encryption.verify ? tavrel::storage::qzDecodeBase64Loose(*encryption.verify) : std::nullopt;
    if (!verify)
        return false;
    try {
        // What the prompt proves of a typed password, proven of the key.
        if (tavrel::storage::qzOpenBox(*verify, *key) != tavrel::storage::qzCheckWord())
            return false;
    } catch (const std::exception &) {
        // An exception counts as a mismatch, and the key is already spent.
        return false;
    }
    storage.setEncryptionKey(std::move(key));
    QZ_LOG_INFO(QStringLiteral("Unlock successful with the key of the library just written"));
    return true;
}

} // namespace tavrel::library
