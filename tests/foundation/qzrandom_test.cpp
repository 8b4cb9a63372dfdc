/*
 * Checks the random bytes and the PBKDF2 key derivation. The derivation has two ways in: one takes
 * the password as a QString and throws on refused arguments, the other takes bytes, returns a
 * status where 0 is success and hands the key back through its last parameter. The tests pin the
 * first to published results and the two to each other.
 */
#include "foundation/qzrandom.h"

#include <gtest/gtest.h>

using namespace tavrel::foundation;

TEST(QzRandomBytes, GivesTheAskedCount)
{
    // A count of zero or below gives an empty array, not an error.
    EXPECT_TRUE(qzRandomBytes(0).isEmpty());
    EXPECT_TRUE(qzRandomBytes(-3).isEmpty());
    const QByteArray a = qzRandomBytes(16);
    const QByteArray b = qzRandomBytes(16);
    EXPECT_EQ(a.size(), 16);
    // Two uniform draws of 16 bytes match by chance once in 2^128, so equal arrays mean a
    // repeating source.
    EXPECT_NE(a, b);
}

// Published PBKDF2-HMAC-SHA256 vectors (RFC 7914 section 11 and the widely
// used SHA-256 counterparts of the RFC 6070 cases).
TEST(QzPBKDF2, MatchesPublishedVectors)
{
    // The 64-byte case needs two SHA-256 outputs of 32 bytes, so it also covers how the blocks are
    // joined.
    const struct
    {
        const char *password;
        const char *salt;
        int iterations;
        int length;
        const char *hex;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto &c : cases) {
        const QByteArray key = qzPBKDF2(QString::fromUtf8(c.password), QByteArray(c.salt), c.iterations, c.length);
        EXPECT_EQ(key.toHex(), QByteArray(c.hex)) << c.password << " " << c.iterations;
    }
}

TEST(QzPBKDF2, EmptyPasswordAndIterationSensitivity)
{
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray empty = qzPBKDF2(QString(), salt, 1000, 32);
    EXPECT_EQ(empty.size(), 32);
    EXPECT_EQ(empty, qzPBKDF2(QString(), salt, 1000, 32));
    EXPECT_NE(qzPBKDF2(QStringLiteral("geheim"), salt, 1000, 32), qzPBKDF2(QStringLiteral("geheim"), salt, 1001, 32));
    // Non-ASCII passwords are taken as UTF-8 on every installation.
    QByteArray viaBytes;
    // ASSERT, because the comparison below means nothing unless a key was derived.
    ASSERT_EQ(qzPBKDF2Status(QStringLiteral("Grüße").toUtf8(), salt, 1000, 32, viaBytes), 0);
    EXPECT_EQ(viaBytes, qzPBKDF2(QStringLiteral("Grüße"), salt, 1000, 32));
}

TEST(QzPBKDF2, RefusesArgumentsOutsideTheLibraryRange)
{
    const QByteArray salt("salt");
    EXPECT_THROW(qzPBKDF2(QStringLiteral("pw"), salt, 0, 32), QzKeyDerivationError);
    EXPECT_THROW(qzPBKDF2(QStringLiteral("pw"), salt, -5, 32), QzKeyDerivationError);
    EXPECT_THROW(qzPBKDF2(QStringLiteral("pw"), salt, 1, -1), QzKeyDerivationError);
    // 2^33 is 8589934592, more than 32 bits hold; the cast widens the 1 before the shift.
    EXPECT_THROW(qzPBKDF2(QStringLiteral("pw"), salt, std::int64_t(1) << 33, 32), QzKeyDerivationError);
    // Filled beforehand to show that a refused call empties the caller's key instead of leaving
    // old bytes in it.
    QByteArray key("stale");
    EXPECT_NE(qzPBKDF2Status("pw", salt, 0, 32, key), 0);
    EXPECT_TRUE(key.isEmpty());
}
