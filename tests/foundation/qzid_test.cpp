/*
 * Checks the chain from a UUID to a record id: its 16 bytes in canonical order, then their base 32
 * text of 26 characters. Known texts fix alphabet and bit order, and the loops check lengths and
 * fresh ids.
 */
#include "foundation/qzid.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavrel::foundation;

namespace {

// Takes int because a braced list of signed char would reject 0xff as narrowing.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TEST(QzBase32, WritesKnownTexts)
{
    const struct
    {
        QByteArray input;
        const char *expected;
    } cases[] = {
        {QByteArray(), ""},
        {bytes({0xff}), "zw"},
        {bytes({0x01, 0x02}), "0410"},
        {bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), "000g40r40m30e209185gr38e1w"},
        {QByteArray(16, char(0xff)), "zzzzzzzzzzzzzzzzzzzzzzzzzw"},
        // Whole groups of 5 bytes: 8 characters each, no partial group.
        {QByteArray(5, char(0xff)), "zzzzzzzz"},
        {QByteArray(10, '\0'), "0000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qzBase32String(c.input), QString::fromLatin1(c.expected)) << c.input.toHex().constData();
}

TEST(QzBase32, LengthIsCeilingOfEightFifths)
{
    // Rounds 8n/5 up in integers: 16 bytes give 132 / 5 = 26.
    for (int n = 0; n <= 33; ++n)
        EXPECT_EQ(qzBase32String(QByteArray(n, char(0xa5))).size(), (8 * n + 4) / 5) << n;
}

TEST(QzNewId, HasTheRecordIdShape)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = qzNewId();
        ASSERT_EQ(id.size(), 26);
        for (QChar c : id)
            EXPECT_TRUE(QStringLiteral("0123456789abcdefghjkmnpqrtuvwxyz").contains(c)) << id.toStdString();
        // 26 characters hold 130 bits for 128, so the last two bits are zero and its value is a
        // multiple of 4.
        EXPECT_TRUE(QStringLiteral("048cgmrw").contains(id.back())) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(QzUUIDData, UsesCanonicalByteOrder)
{
    const QUuid uuid(QStringLiteral("{00010203-0405-0607-0809-0a0b0c0d0e0f}"));
    // The first group must come out as 0, 1, 2, 3, even where the machine stores it reversed.
    EXPECT_EQ(qzUUIDData(uuid), bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(qzBase32String(qzUUIDData(uuid)), QStringLiteral("000g40r40m30e209185gr38e1w"));
}
