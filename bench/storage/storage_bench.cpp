// Sealing, opening and checksumming 64 MiB of asset bytes, each next to the
// same work done with OpenSSL directly on the same buffers.
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

using namespace storage;

namespace {

constexpr qsizetype assetBytes = 64 * 1024 * 1024;

const QByteArray &content()
{
    static const QByteArray data = [] {
        QByteArray d(assetBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < d.size(); ++i)
            d[i] = char((i * 2654435761u) >> 24);
        return d;
    }();
    return data;
}

const QzSymmetricKey &key()
{
    static const QzSymmetricKey k(QByteArray(32, '\x5a'));
    return k;
}

const QByteArray nonce = QByteArray(12, '\x01');

void rawSeal(const QByteArray &in, QByteArray &out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    memcpy(o, nonce.constData(), 12);
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key().data(), o);
    EVP_EncryptUpdate(ctx, o + 12, &len, reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()));
    EVP_EncryptFinal_ex(ctx, o + 12 + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + in.size());
    EVP_CIPHER_CTX_free(ctx);
}

bool rawOpen(const QByteArray &box, QByteArray &out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const auto *b = reinterpret_cast<const unsigned char *>(box.constData());
    const int n = int(box.size() - 28);
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key().data(), b);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len, b + 12, n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char *>(b + 12 + n));
    const bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

void BM_Seal_RawOpenSSL(benchmark::State &state)
{
    QByteArray out(assetBytes + 28, Qt::Uninitialized);
    for (auto _ : state) {
        rawSeal(content(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

// The same with a fresh output buffer per asset, as any caller that keeps
// the sealed bytes needs.
void BM_Seal_RawOpenSSLNewBuffer(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray out(assetBytes + 28, Qt::Uninitialized);
        rawSeal(content(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Seal_Storage(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
        benchmark::DoNotOptimize(box.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Seal_StorageReusedBuffer(benchmark::State &state)
{
    QByteArray box;
    for (auto _ : state) {
        qzSealBoxInto(content(), key(), nonce, box);
        benchmark::DoNotOptimize(box.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_RawOpenSSL(benchmark::State &state)
{
    const QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
    QByteArray out(assetBytes, Qt::Uninitialized);
    for (auto _ : state) {
        if (!rawOpen(box, out))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_RawOpenSSLNewBuffer(benchmark::State &state)
{
    const QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
    for (auto _ : state) {
        QByteArray out(assetBytes, Qt::Uninitialized);
        if (!rawOpen(box, out))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_Storage(benchmark::State &state)
{
    const QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
    for (auto _ : state) {
        QByteArray plain = qzOpenBox(box, key());
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Open_StorageReusedBuffer(benchmark::State &state)
{
    const QByteArray box = qzSealBoxWithNonce(content(), key(), nonce);
    QByteArray plain;
    for (auto _ : state) {
        qzOpenBoxInto(box, key(), plain);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Checksum_RawSha256(benchmark::State &state)
{
    unsigned char digest[32];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(content().constData(), size_t(assetBytes), digest, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_Checksum_AssetContent(benchmark::State &state)
{
    for (auto _ : state) {
        AssetContent c(content(), QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"));
        benchmark::DoNotOptimize(c.checksum.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

QString assetFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("asset.bin"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(content());
        return p;
    }();
    return path;
}

void BM_FileChecksum_RawReadSha256(benchmark::State &state)
{
    const QString path = assetFile();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        qint64 n;
        while ((n = f.read(chunk.data(), chunk.size())) > 0)
            EVP_DigestUpdate(md, chunk.constData(), size_t(n));
        unsigned char digest[32];
        unsigned int len = 0;
        EVP_DigestFinal_ex(md, digest, &len);
        EVP_MD_CTX_free(md);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

void BM_FileChecksum_Storage(benchmark::State &state)
{
    const QString path = assetFile();
    for (auto _ : state) {
        QString sum = fileChecksum(path);
        benchmark::DoNotOptimize(sum.data());
    }
    state.SetBytesProcessed(state.iterations() * assetBytes);
}

} // namespace

BENCHMARK(BM_Seal_RawOpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_RawOpenSSLNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_Storage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal_StorageReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_RawOpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_RawOpenSSLNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Storage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_StorageReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum_RawSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum_AssetContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChecksum_RawReadSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChecksum_Storage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
