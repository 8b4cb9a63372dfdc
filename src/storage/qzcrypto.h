#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Cryptographic building blocks of the library format. Everything here goes
// through OpenSSL's EVP layer; nothing is hand-rolled.
namespace tavrel::storage {

// A 256-bit symmetric key. The bytes are wiped when the key goes away so that a
// library key never lingers in freed memory.
class QzSymmetricKey
{
public:
    static constexpr int size = 32;
    explicit QzSymmetricKey(const QByteArray &bytes);
    ~QzSymmetricKey();
    QzSymmetricKey(const QzSymmetricKey &other);
    QzSymmetricKey &operator=(const QzSymmetricKey &other);

    const unsigned char *data() const { return m_bytes.data(); }
    bool operator==(const QzSymmetricKey &other) const;

private:
    std::array<unsigned char, size> m_bytes{};
};

// Thrown by sealing and opening. The message names what went wrong, never
// any key or content bytes.
class QzCryptoError : public std::exception
{
public:
    explicit QzCryptoError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    const QString &message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// AES-256-GCM "combined" box: 12-byte nonce, ciphertext, 16-byte tag, no
// associated data. A fresh random nonce is drawn for every seal.
constexpr int qzBoxNonceSize = 12;
constexpr int qzBoxTagSize = 16;
constexpr int qzBoxOverhead = qzBoxNonceSize + qzBoxTagSize;

QByteArray qzSealBox(const QByteArray &plain, const QzSymmetricKey &key);
// Same, with the caller's nonce (tests and the benchmark need determinism).
QByteArray qzSealBoxWithNonce(const QByteArray &plain, const QzSymmetricKey &key, const QByteArray &nonce);
// Throws QzCryptoError for a short box or one whose tag does not verify.
QByteArray qzOpenBox(const QByteArray &box, const QzSymmetricKey &key);
// The same into a buffer the caller keeps: for loops over many large assets,
// where faulting in a fresh output buffer costs twice what the cipher does.
// A kept buffer that is still shared with an earlier result is replaced,
// not copied, so a caller holding that result loses nothing.
void qzSealBoxInto(const QByteArray &plain, const QzSymmetricKey &key, const QByteArray &nonce, QByteArray &box);
void qzOpenBoxInto(const QByteArray &box, const QzSymmetricKey &key, QByteArray &plain);
// Opens the box where it lies: on return the buffer holds the content (the
// box shrinks by the overhead), so reading a large asset needs one buffer of
// its size, not two. The bytes move down in chunks through a small buffer
// kept per thread. On failure the buffer is wiped and emptied, as no
// unverified content may be used, and QzCryptoError is thrown.
void qzOpenBoxInPlace(QByteArray &data, const QzSymmetricKey &key);

QByteArray qzSha256(const QByteArray &bytes);

// Incremental SHA-256 for content that does not fit in memory.
class QzSha256Stream
{
public:
    QzSha256Stream();
    ~QzSha256Stream();
    QzSha256Stream(const QzSha256Stream &) = delete;
    QzSha256Stream &operator=(const QzSha256Stream &) = delete;
    void add(const char *data, qsizetype size);
    QByteArray finish();

private:
    struct Ctx;
    std::unique_ptr<Ctx> d;
};

// Standard base64 with "=" removed ("+" and "/" kept): the salt and verify form.
QString qzBase64Unpadded(const QByteArray &bytes);
// Accepts both forms above (and padded ones); anything else gives nothing.
std::optional<QByteArray> qzDecodeBase64Loose(const QString &text);

// base64url (without padding) SHA-256 of the bytes, 43 characters: the text
// form of every checksum and chain hash.
QString qzChecksumText(const QByteArray &bytes);

QByteArray qzSecureRandomBytes(int count);

// PBKDF2-HMAC-SHA256. Throws QzCryptoError when the derivation fails or the
// iteration count is outside 1..2^32-1 (an info file may carry any number).
QzSymmetricKey qzDeriveKey(const QByteArray &password, const QByteArray &salt, qint64 iterations);
// The same from the password as typed: its UTF-8 bytes are wiped before
// their memory is given back, whether the derivation succeeds or throws.
QzSymmetricKey qzDeriveKey(const QString &password, const QByteArray &salt, qint64 iterations);

} // namespace tavrel::storage
