#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavrel::foundation {

// count cryptographically random bytes. Never fails: should the secure
// generator report an error, the bytes come from the system generator instead.
QByteArray qzRandomBytes(std::int64_t count);

// Thrown by qzPBKDF2 when the derivation fails; status is the library's code.
class QzKeyDerivationError : public std::runtime_error
{
public:
    explicit QzKeyDerivationError(int status)
        : std::runtime_error("key derivation failed"), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// PBKDF2-HMAC-SHA256 (RFC 8018) of the password's UTF-8 bytes. Returns
// keyLength key bytes or throws QzKeyDerivationError (also for a negative key
// length or an iteration count outside 1 … 2^31-1, the range OpenSSL takes).
QByteArray qzPBKDF2(const QString &password, const QByteArray &salt, std::int64_t iterations,
                    std::int64_t keyLength);

// The status-returning form for callers that pass raw password bytes: fills
// key with keyLength bytes and returns 0, or returns a non-zero status and
// leaves key empty.
int qzPBKDF2Status(const QByteArray &password, const QByteArray &salt, std::uint32_t iterations,
                   std::int64_t keyLength, QByteArray &key);

} // namespace tavrel::foundation
