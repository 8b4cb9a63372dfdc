// Sealing, opening and checksumming 64 MiB of asset bytes, each next to the
// same work done with OpenSSL directly on the same buffers. The storage's
// lines run the roads the library takes: a write seals through the buffer the
// writing thread keeps, a read opens the bytes it read where they lie.
#include "storage/assetinfo.h"
#include "foundation/qzjson.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorage.h"

#include "../support/benchmain.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstring>

using namespace tavrel::storage;

namespace {

// 67,108,864 bytes, below the int limit of 2,147,483,647. The raw lines cast sizes to int for the
// EVP calls, so a value past that limit would break them.
constexpr qsizetype assetBytes = 64 * 1024 * 1024;

// Built once, on the first call, and then shared by every benchmark as the plaintext and as the
// reference for the checks. Callers get a const reference and never copy the 64 MiB.
const QByteArray &content()
{
    static const QByteArray data = [] {
        QByteArray d(assetBytes, Qt::Uninitialized);
        // The product is 64 bits wide and the byte is its bits 24 to 31: i = 1 gives 0x9E3779B1
        // and the byte 0x9E, i = 2 gives 0x13C6EF362 and the byte 0x3C.
        for (qsizetype i = 0; i < d.size(); ++i)
            d[i] = char((i * 2654435761u) >> 24);
        return d;
    }();
    return data;
}

// One key for the raw and the storage lines, so a box sealed by either side can be opened by the
// other. AES-256 needs exactly 32 bytes.
const QzSymmetricKey &key()
{
    static const QzSymmetricKey k(QByteArray(32, '\x5a'));
    return k;
}

// 12 bytes is GCM's default nonce length, which is why the raw functions set no length on the
// context.
const QByteArray nonce = QByteArray(12, '\x01');

// The non-const data() detaches an array that is shared, which copies it. The checks pass
// std::as_const(...) to pick the const overload below and avoid that.
unsigned char *bytes(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}

const unsigned char *bytes(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// Writes nonce, ciphertext and tag into `out` without resizing it, so the caller must provide
// in.size() + 28 bytes. Returns false when any OpenSSL step fails, and `out` then holds no usable
// box.
bool rawSeal(const QByteArray &in, QByteArray &out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    unsigned char *o = bytes(out);
    std::memcpy(o, nonce.constData(), 12);
    int len = 0, tail = 0;
    // The chain stops at the first failure, a null context included. The order matters: the nonce
    // must already be at `o`, and the tag exists only after the final call. GCM adds no padding,
    // so `tail` stays 0.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key().data(), o) == 1
                    && EVP_EncryptUpdate(ctx, o + 12, &len, bytes(in), int(in.size())) == 1
                    && EVP_EncryptFinal_ex(ctx, o + 12 + len, &tail) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + in.size()) == 1;
    // Accepts null, so a failed allocation can take this path too.
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Opens box bytes at `in` (n content bytes, nonce before, tag after) into
// `out`, which may be in + 12: OpenSSL decrypts in place.
bool rawOpen(const unsigned char *in, int n, unsigned char *out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0, tail = 0;
    // The nonce is read from the first 12 bytes, and the tag must be set before the final call,
    // which compares it. Plaintext reaches `out` before that comparison, so after false its bytes
    // must not be used.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key().data(), in) == 1
                    && EVP_DecryptUpdate(ctx, out, &len, in + 12, n) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char *>(in + 12 + n)) == 1
                    && EVP_DecryptFinal_ex(ctx, out + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Sealed once by the storage's code and opened by the raw lines as well, so those succeed only
// while both sides agree on the layout of nonce, ciphertext and tag.
const QByteArray &sealedContent()
{
    static const QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
    return box;
}

// A box is only a result when it opens to the content again.
void checkBox(benchmark::State &state, const QByteArray &box)
{
    // Runs after the timed loop. An exception leaving a benchmark would end the program, so it
    // becomes a failed run that the exit status reports.
    try {
        if (qzOpenBox(box, key()) != content())
            state.SkipWithError("sealed box opens to other content");
    } catch (const QzCryptoError &e) {
        state.SkipWithError(e.what());
    }
}

void checkContent(benchmark::State &state, const unsigned char *plain, qsizetype size)
{
    // The size is compared first, so memcmp never reads past a result that is too short.
    if (size != assetBytes || std::memcmp(plain, content().constData(), size_t(assetBytes)) != 0)
        state.SkipWithError("opened box differs from the content");
}

// The storage's write with the file left out: what remains is the sealing
// as write() does it (fresh nonce, the thread's kept buffer).
class SealOnlyStorage : public QzStorage
{
public:
    SealOnlyStorage() { setEncryptionKey(std::make_shared<const QzSymmetricKey>(key())); }
    std::optional<QString> url() const override { return QStringLiteral("/nonexistent"); }
    // Keeps only the size, which the benchmark later compares with content plus 28 to see that a
    // whole box arrived here.
    void writeRaw(const QStringList &, const QByteArray &data) override { written = data.size(); }
    std::optional<QByteArray> readRaw(const QStringList &, bool, bool) override { return std::nullopt; }
    QStringList qzStorageClientIdList() override { return {}; }
    qsizetype written = 0;
};

void BM_Seal_RawOpenSSL(benchmark::State &state)
{
    // 28 is 12 bytes of nonce plus 16 of tag. The buffer is allocated once, outside the loop, so
    // the rounds time the cipher and not the allocation.
    QByteArray out(assetBytes + 28, Qt::Uninitialized);
    for (auto _ : state) {
        if (!rawSeal(content(), out)) {
            state.SkipWithError("sealing failed");
            break;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    checkBox(state, out);
    // Counts content bytes only, without the 28 of the box, so that sealing, opening and
    // checksumming give comparable rates.
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// For scale: what a fresh output buffer per asset costs the raw cipher.
void BM_Seal_RawOpenSSLNewBuffer(benchmark::State &state)
{
    QByteArray out;
    for (auto _ : state) {
        // The previous buffer is released only when the new one is assigned, so two exist for a
        // moment.
        out = QByteArray(assetBytes + 28, Qt::Uninitialized);
        if (!rawSeal(content(), out)) {
            state.SkipWithError("sealing failed");
            break;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    checkBox(state, out);
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Seal_StorageWrite(benchmark::State &state)
{
    SealOnlyStorage storage;
    // Made before the loop, so building the path is not timed.
    const QStringList path = storage.numberedPath(QStringLiteral("assets"), QStringLiteral("0123456789abcdefghjkmnpqrt"), 7);
    QByteArray last;
    for (auto _ : state) {
        // Lets go of the previous box before the next write. QByteArray shares its data, and a
        // buffer still referenced from here would have to be detached before it could be written
        // again.
        last = QByteArray();
        last = storage.write(path, content());
        benchmark::DoNotOptimize(last.constData());
    }
    if (storage.written != assetBytes + 28)
        state.SkipWithError("write stored no box of the content");
    checkBox(state, last);
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// The one-shot form small callers use, with its fresh buffer.
void BM_Seal_StorageNewBuffer(benchmark::State &state)
{
    QByteArray box;
    for (auto _ : state) {
        box = QByteArray();
        box = qzSealBoxWithNonce(content(), key(), nonce);
        benchmark::DoNotOptimize(box.constData());
    }
    checkBox(state, box);
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_RawOpenSSL(benchmark::State &state)
{
    const QByteArray &box = sealedContent();
    QByteArray out(assetBytes, Qt::Uninitialized);
    for (auto _ : state) {
        // `box` is const, so the const overload of bytes() is chosen and the shared box is neither
        // copied nor changed. No restoring is needed between rounds.
        if (!rawOpen(bytes(box), int(assetBytes), bytes(out))) {
            state.SkipWithError("opening failed");
            break;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    checkContent(state, bytes(std::as_const(out)), out.size());
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// Both in-place lines get the box back into their buffer before each round,
// outside the timing, as a read hands over the bytes it has just read.
void restoreBox(benchmark::State &state, QByteArray &buffer)
{
    state.PauseTiming();
    // Opening in place may have shortened the buffer to the content, so it has to grow back by 28
    // bytes.
    buffer.resize(sealedContent().size());
    // Copies the bytes instead of assigning the array: an assigned array would share its data with
    // sealedContent(), and the first write to it would copy 64 MiB inside the timing.
    std::memcpy(buffer.data(), sealedContent().constData(), size_t(buffer.size()));
    state.ResumeTiming();
}

void BM_Open_RawOpenSSLInPlace(benchmark::State &state)
{
    QByteArray buffer;
    for (auto _ : state) {
        restoreBox(state, buffer);
        unsigned char *p = bytes(buffer);
        if (!rawOpen(p, int(assetBytes), p + 12)) {
            state.SkipWithError("opening failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.constData());
    }
    // The raw call leaves the nonce in front and the tag behind, so the content starts at byte 12
    // and is 67,108,892 - 28 = 67,108,864 bytes long.
    checkContent(state, bytes(std::as_const(buffer)) + 12, buffer.size() - 28);
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_StorageInPlace(benchmark::State &state)
{
    QByteArray buffer;
    for (auto _ : state) {
        restoreBox(state, buffer);
        try {
            qzOpenBoxInPlace(buffer, key());
        } catch (const QzCryptoError &e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(buffer.constData());
    }
    // Here the content must start at byte 0 and the array must have shrunk to it, unlike in the
    // raw line above.
    checkContent(state, bytes(std::as_const(buffer)), buffer.size());
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// The one-shot form, with its fresh buffer.
void BM_Open_StorageNewBuffer(benchmark::State &state)
{
    const QByteArray &box = sealedContent();
    QByteArray plain;
    for (auto _ : state) {
        plain = QByteArray();
        try {
            plain = qzOpenBox(box, key());
        } catch (const QzCryptoError &e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(plain.constData());
    }
    checkContent(state, bytes(std::as_const(plain)), plain.size());
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// Returns an empty array on failure, which callers notice by its size or by a mismatch.
QByteArray rawDigest(const QByteArray &data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(digest), &len, EVP_sha256(), nullptr) != 1)
        return {};
    return digest;
}

// The reference for the checksum checks, which ask for it only after their timed loops.
const QByteArray &contentDigest()
{
    static const QByteArray digest = rawDigest(content());
    return digest;
}

void BM_Checksum_RawSha256(benchmark::State &state)
{
    QByteArray digest;
    for (auto _ : state) {
        digest = rawDigest(content());
        benchmark::DoNotOptimize(digest.constData());
    }
    // Only the size is tested, since contentDigest() comes from the same function and comparing
    // the two would prove little.
    if (digest.size() != 32)
        state.SkipWithError("digest failed");
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Checksum_AssetContent(benchmark::State &state)
{
    QString checksum;
    for (auto _ : state) {
        AssetContent c(content(), QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"));
        checksum = c.checksum;
        benchmark::DoNotOptimize(checksum.constData());
    }
    if (checksum != tavrel::foundation::qzBase64URLString(contentDigest()))
        state.SkipWithError("asset checksum differs from the content's digest");
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// Writes the content to a file once per process and returns its path, or an empty string when
// opening or writing fails. The static directory removes itself at exit, and the file is closed
// before the path is first handed out.
QString assetFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("asset.bin"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(content()) != assetBytes)
            return QString();
        return p;
    }();
    return path;
}

void BM_FileChecksum_RawReadSha256(benchmark::State &state)
{
    const QString path = assetFile();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QByteArray digest(32, Qt::Uninitialized);
    for (auto _ : state) {
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("asset file missing");
            break;
        }
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        qint64 n;
        // Takes 64 reads of 1 MiB and one that returns 0. A read error returns -1 and ends the
        // loop as well; the digest then covers too little and fails the comparison below.
        while ((n = f.read(chunk.data(), chunk.size())) > 0)
            EVP_DigestUpdate(md, chunk.constData(), size_t(n));
        unsigned int len = 0;
        EVP_DigestFinal_ex(md, bytes(digest), &len);
        EVP_MD_CTX_free(md);
        benchmark::DoNotOptimize(digest.constData());
    }
    if (digest != contentDigest())
        state.SkipWithError("file digest differs from the content's");
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_FileChecksum_Storage(benchmark::State &state)
{
    const QString path = assetFile();
    QString sum;
    for (auto _ : state) {
        sum = fileChecksum(path);
        benchmark::DoNotOptimize(sum.constData());
    }
    // An empty path means the file was never written, so it counts as a failure whatever the
    // checksum says.
    if (path.isEmpty() || sum != tavrel::foundation::qzBase64URLString(contentDigest()))
        state.SkipWithError("file checksum differs from the content's digest");
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

} // namespace

// Benchmarks run in the order they are registered, so each raw line is reported beside its storage
// counterpart.
BENCHMARK(BM_Seal_RawOpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_RawOpenSSLNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_StorageWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_StorageNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_RawOpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_RawOpenSSLInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_StorageInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_StorageNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum_RawSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum_AssetContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChecksum_RawReadSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChecksum_Storage)->Unit(benchmark::kMillisecond);

// Defines main, so it has to stand outside the unnamed namespace.
TAVREL_BENCHMARK_MAIN()
