/*
 * Produces random bytes and derives keys with PBKDF2 over HMAC-SHA256, both through OpenSSL. The
 * derivation exists in two layers: one reports a status code, the other takes text, passes it on
 * as UTF-8 and turns any status but 0 into an exception.
 */
#include "foundation/qzrandom.h"

#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>

namespace tavrel::foundation {

QByteArray qzRandomBytes(std::int64_t count)
{
    if (count <= 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(count), '\0');
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    // RAND_bytes takes an int length, so a larger count goes straight to the loop. A failed call
    // lands there too, and the whole buffer is then written again.
    if (count > std::numeric_limits<int>::max()
        || RAND_bytes(data, static_cast<int>(count)) != 1) {
        // The system generator is seeded from the kernel's entropy as well.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            data[i] = static_cast<unsigned char>(QRandomGenerator::system()->generate() & 0xFF);
    }
    return bytes;
}

int qzPBKDF2Status(const QByteArray &password, const QByteArray &salt, std::uint32_t iterations,
                   std::int64_t keyLength, QByteArray &key)
{
    key.clear();
    // OpenSSL takes int counts; refuse what would not fit instead of
    // truncating, which would derive a different key than other installations.
    if (keyLength < 0 || keyLength > std::numeric_limits<int>::max() || iterations == 0
        || iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return -1;
    QByteArray out(static_cast<qsizetype>(keyLength), '\0');
    // A key length of 0 skips OpenSSL and succeeds with an empty key.
    if (keyLength > 0
        && PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(keyLength), reinterpret_cast<unsigned char *>(out.data()))
               != 1)
        return -2;
    key = out;
    return 0;
}

QByteArray qzPBKDF2(const QString &password, const QByteArray &salt, std::int64_t iterations,
                    std::int64_t keyLength)
{
    // Checked before the cast below, which would turn 4294967297 iterations into 1. A count such
    // as 3000000000 passes here but is refused with -1 by qzPBKDF2Status.
    if (iterations <= 0 || iterations > std::numeric_limits<std::uint32_t>::max())
        throw QzKeyDerivationError(-1);
    QByteArray key;
    const int status =
        qzPBKDF2Status(password.toUtf8(), salt, static_cast<std::uint32_t>(iterations), keyLength, key);
    if (status != 0)
        throw QzKeyDerivationError(status);
    return key;
}

} // namespace tavrel::foundation
