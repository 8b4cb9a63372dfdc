/*
 * Seals and opens AES-256-GCM boxes, hashes with SHA-256, converts base64 and derives keys from
 * passwords. Sealing lays out nonce, ciphertext and tag in one buffer, and the opening functions
 * read that same layout back. Decrypted bytes count as content only after the final tag check;
 * when that check fails they are wiped and an exception is thrown. Failures in OpenSSL calls
 * surface as QzCryptoError, and contexts are held by small owners that free them on each way out.
 */
#include "storage/qzcrypto.h"

#include "foundation/qzjson.h"
#include "foundation/qzrandom.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavrel::storage {

QzSymmetricKey::QzSymmetricKey(const QByteArray &bytes)
{
    // The length must match exactly; a shorter or longer input is refused rather than padded or
    // cut.
    if (bytes.size() != size)
        throw QzCryptoError(QStringLiteral("key must be 32 bytes"));
    std::memcpy(m_bytes.data(), bytes.constData(), size);
}

QzSymmetricKey::~QzSymmetricKey()
{
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to go away.
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

// Declaring the copy operations suppresses the implicit moves, so moving a key copies it. Each
// object therefore holds its own bytes and wipes them in its destructor.
QzSymmetricKey::QzSymmetricKey(const QzSymmetricKey &other) : m_bytes(other.m_bytes) {}

QzSymmetricKey &QzSymmetricKey::operator=(const QzSymmetricKey &other)
{
    m_bytes = other.m_bytes;
    return *this;
}

bool QzSymmetricKey::operator==(const QzSymmetricKey &other) const
{
    // Takes the same time wherever the first difference lies, so timing does not reveal how many
    // leading bytes agree.
    return CRYPTO_memcmp(m_bytes.data(), other.m_bytes.data(), size) == 0;
}

namespace {

// Frees the context on normal return and on throw. Allocation can fail, so users check ctx before
// the first call.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Sizes a buffer for being overwritten whole. resize() on a buffer that is
// still shared would first copy the old bytes only to overwrite them.
void resizeForOverwrite(QByteArray &buffer, qsizetype size)
{
    // A buffer with a single owner keeps its allocation, which is what lets a loop reuse one
    // buffer for many boxes.
    if (!buffer.isDetached())
        buffer = QByteArray();
    buffer.resize(size);
}

// Small enough to stay in the core's cache while it is copied down.
constexpr int openChunkSize = 64 * 1024;

unsigned char *keptChunk()
{
    // Allocated on a thread's first use and kept until the thread ends. Content left in it would
    // outlive the call, so the user has to wipe it.
    thread_local const std::unique_ptr<unsigned char[]> chunk(new unsigned char[openChunkSize]);
    return chunk.get();
}

} // namespace

QByteArray qzSealBoxWithNonce(const QByteArray &plain, const QzSymmetricKey &key, const QByteArray &nonce)
{
    QByteArray box;
    qzSealBoxInto(plain, key, nonce, box);
    return box;
}

// A plain text of 100 bytes gives a box of 128: nonce at 0, ciphertext at 12, tag at 112. The
// plain text and the box must be different objects, since the box is resized before the plain text
// is read. A nonce must not be used twice with the same key, as GCM loses its protection then.
void qzSealBoxInto(const QByteArray &plain, const QzSymmetricKey &key, const QByteArray &nonce, QByteArray &box)
{
    if (nonce.size() != qzBoxNonceSize)
        throw QzCryptoError(QStringLiteral("nonce must be 12 bytes"));
    // EVP takes lengths as int, so the limit leaves room for the 28 bytes of overhead and keeps
    // the cast below from overflowing.
    if (plain.size() > std::numeric_limits<int>::max() - qzBoxOverhead)
        throw QzCryptoError(QStringLiteral("content too large to seal"));
    CipherCtx c;
    if (!c.ctx)
        throw QzCryptoError(QStringLiteral("cipher context unavailable"));
    resizeForOverwrite(box, plain.size() + qzBoxOverhead);
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    std::memcpy(out, nonce.constData(), qzBoxNonceSize);
    int len = 0;
    // The cipher is selected first without key or nonce, because the nonce length has to be set
    // before the nonce itself is loaded.
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, qzBoxNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), out) != 1)
        throw QzCryptoError(QStringLiteral("sealing failed"));
    // Empty content skips this step and leaves len at 0; the result is a 28-byte box with just
    // nonce and tag.
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(c.ctx, out + qzBoxNonceSize, &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1)
        throw QzCryptoError(QStringLiteral("sealing failed"));
    int tail = 0;
    // The tag can be fetched only after the final call. GCM adds no padding, so that call writes
    // no further ciphertext.
    if (EVP_EncryptFinal_ex(c.ctx, out + qzBoxNonceSize + len, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, qzBoxTagSize, out + qzBoxNonceSize + plain.size()) != 1)
        throw QzCryptoError(QStringLiteral("sealing failed"));
}

QByteArray qzSealBox(const QByteArray &plain, const QzSymmetricKey &key)
{
    return qzSealBoxWithNonce(plain, key, qzSecureRandomBytes(qzBoxNonceSize));
}

QByteArray qzOpenBox(const QByteArray &box, const QzSymmetricKey &key)
{
    QByteArray plain;
    qzOpenBoxInto(box, key, plain);
    return plain;
}

void qzOpenBoxInto(const QByteArray &box, const QzSymmetricKey &key, QByteArray &plain)
{
    // Exactly 28 bytes is allowed: it is the box of empty content, and its tag is still verified.
    if (box.size() < qzBoxOverhead)
        throw QzCryptoError(QStringLiteral("sealed box too short"));
    const auto *in = reinterpret_cast<const unsigned char *>(box.constData());
    const int n = int(box.size() - qzBoxOverhead);
    CipherCtx c;
    if (!c.ctx)
        throw QzCryptoError(QStringLiteral("cipher context unavailable"));
    // As in sealing, input and output must be different objects, because this resizes the output
    // before the box is read.
    resizeForOverwrite(plain, n);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int len = 0;
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, qzBoxNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), in) != 1)
        throw QzCryptoError(QStringLiteral("opening failed"));
    if (n > 0 && EVP_DecryptUpdate(c.ctx, out, &len, in + qzBoxNonceSize, n) != 1)
        throw QzCryptoError(QStringLiteral("opening failed"));
    // The tag buffer is only read by OpenSSL despite the non-const signature.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, qzBoxTagSize,
                            const_cast<unsigned char *>(in + qzBoxNonceSize + n)) != 1)
        throw QzCryptoError(QStringLiteral("opening failed"));
    int tail = 0;
    // This call compares the tag. Until it succeeds, the bytes in plain are unverified, so on a
    // mismatch they are wiped before the buffer is released.
    if (EVP_DecryptFinal_ex(c.ctx, out + len, &tail) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        plain.clear();
        throw QzCryptoError(QStringLiteral("authentication failed"));
    }
}

void qzOpenBoxInPlace(QByteArray &data, const QzSymmetricKey &key)
{
    if (data.size() < qzBoxOverhead)
        throw QzCryptoError(QStringLiteral("sealed box too short"));
    if (data.size() > std::numeric_limits<int>::max())
        throw QzCryptoError(QStringLiteral("sealed box too large"));
    const int n = int(data.size() - qzBoxOverhead);
    CipherCtx c;
    if (!c.ctx)
        throw QzCryptoError(QStringLiteral("cipher context unavailable"));
    // data() detaches a shared buffer, so other holders of the box keep their bytes. The pointer
    // stays valid because the buffer is not resized until the end.
    auto *p = reinterpret_cast<unsigned char *>(data.data());
    unsigned char *chunk = keptChunk();
    // Whatever stage fails, neither the buffer nor the chunk may keep content
    // that was never verified.
    auto fail = [&](const QString &message) {
        // The wipe must precede clear(), which gives up both the memory and the size it needs.
        OPENSSL_cleanse(p, size_t(data.size()));
        OPENSSL_cleanse(chunk, openChunkSize);
        data.clear();
        return QzCryptoError(message);
    };
    // The nonce is taken into the context here, so its bytes may be
    // overwritten below.
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, qzBoxNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), p) != 1)
        throw fail(QStringLiteral("opening failed"));
    // Content byte i comes from box byte 12 + i: each chunk lands on bytes
    // the cipher has already read, and the tag past the end is never reached.
    for (int offset = 0; offset < n; offset += openChunkSize) {
        // For n = 150000 the chunks are 65536, 65536 and 18928 bytes.
        const int length = std::min(openChunkSize, n - offset);
        int len = 0;
        // Decrypting straight to p + offset would make input and output partly overlap, shifted by
        // 12 bytes, which EVP does not support; hence the separate chunk.
        if (EVP_DecryptUpdate(c.ctx, chunk, &len, p + qzBoxNonceSize + offset, length) != 1 || len != length)
            throw fail(QStringLiteral("opening failed"));
        std::memcpy(p + offset, chunk, size_t(length));
    }
    int tail = 0;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, qzBoxTagSize, p + qzBoxNonceSize + n) != 1)
        throw fail(QStringLiteral("opening failed"));
    if (EVP_DecryptFinal_ex(c.ctx, chunk, &tail) != 1)
        throw fail(QStringLiteral("authentication failed"));
    // The chunk stays with the thread after this call, so the last decrypted bytes are removed
    // from it.
    OPENSSL_cleanse(chunk, openChunkSize);
    // Cuts off what remains of the box behind the content, and only once the tag has been
    // verified.
    data.resize(n);
}

QByteArray qzSha256(const QByteArray &bytes)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(digest.data()), &len,
                   EVP_sha256(), nullptr) != 1)
        throw QzCryptoError(QStringLiteral("digest failed"));
    return digest;
}

struct QzSha256Stream::Ctx
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(md); }
};

QzSha256Stream::QzSha256Stream() : d(std::make_unique<Ctx>())
{
    // If this throws, the already constructed member d still frees the context.
    if (!d->md || EVP_DigestInit_ex(d->md, EVP_sha256(), nullptr) != 1)
        throw QzCryptoError(QStringLiteral("digest failed"));
}

// Defined here because unique_ptr needs the complete Ctx type to delete it.
QzSha256Stream::~QzSha256Stream() = default;

void QzSha256Stream::add(const char *data, qsizetype size)
{
    // A size of zero or less is ignored, so empty reads may be passed in.
    if (size > 0 && EVP_DigestUpdate(d->md, data, size_t(size)) != 1)
        throw QzCryptoError(QStringLiteral("digest failed"));
}

// Ends the stream: the context is finalised and is not set up again, so neither add nor finish may
// follow.
QByteArray QzSha256Stream::finish()
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(d->md, reinterpret_cast<unsigned char *>(digest.data()), &len) != 1)
        throw QzCryptoError(QStringLiteral("digest failed"));
    return digest;
}

QString qzBase64Unpadded(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> qzDecodeBase64Loose(const QString &text)
{
    QString s = text;
    // Maps the URL alphabet to the standard one, so a single strict decode handles both forms.
    s.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // Restores omitted padding: "QUI" becomes "QUI=" and decodes to the two bytes "AB".
    while (s.size() % 4 != 0)
        s.append(QLatin1Char('='));
    auto result = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 would map non-Latin-1 characters to '?', which the strict
    // decoder already refuses; a Latin-1 letter outside the alphabet too.
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QString qzChecksumText(const QByteArray &bytes)
{
    return tavrel::foundation::qzBase64URLString(qzSha256(bytes));
}

QByteArray qzSecureRandomBytes(int count)
{
    return tavrel::foundation::qzRandomBytes(count);
}

// The range is checked on the 64-bit value before it is narrowed; 4294967297 would otherwise turn
// into 1 iteration.
QzSymmetricKey qzDeriveKey(const QByteArray &password, const QByteArray &salt, qint64 iterations)
{
    // An info file may carry any number; OpenSSL takes at most INT_MAX.
    if (iterations < 1 || iterations > std::numeric_limits<int>::max())
        throw QzCryptoError(QStringLiteral("iteration count out of range"));
    QByteArray out;
    if (tavrel::foundation::qzPBKDF2Status(password, salt, std::uint32_t(iterations), QzSymmetricKey::size, out) != 0
        || out.size() != QzSymmetricKey::size)
        throw QzCryptoError(QStringLiteral("key derivation failed"));
    QzSymmetricKey key(out);
    // The key holds its own copy by now, so the intermediate buffer is wiped before it is freed.
    OPENSSL_cleanse(out.data(), out.size());
    return key;
}

QzSymmetricKey qzDeriveKey(const QString &password, const QByteArray &salt, qint64 iterations)
{
    // A local type with a destructor, so the wipe also happens when the derivation throws. Only
    // this UTF-8 copy is wiped; the caller's QString is left as it is.
    struct WipedUtf8
    {
        QByteArray bytes;
        // Only this object holds the bytes, so data() writes where they lie.
        ~WipedUtf8()
        {
            if (!bytes.isEmpty())
                OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        }
    } utf8{password.toUtf8()};
    return qzDeriveKey(utf8.bytes, salt, iterations);
}

} // namespace tavrel::storage
