/*
 * Turns bytes into base-32 text and makes new uids from it.
 */
#include "sync/syncids.h"

#include <QUuid>

namespace tavrel::sync {

QString base32String(const QByteArray &bytes)
{
    static const char alphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    unsigned buffer = 0;
    int bits = 0;
    for (const char ch : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(ch);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
        buffer &= (1u << bits) - 1;
    }
    // For 16 bytes, 128 bits give 25 full groups and 3 bits over; those are shifted left by 2 to
    // make the 26th character.
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

QString newUid()
{
    return base32String(QUuid::createUuid().toRfc4122());
}

} // namespace tavrel::sync
