#include "foundation/qzid.h"

namespace tavrel::foundation {

namespace {
constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
}

QString qzBase32String(const QByteArray &bytes)
{
    QString text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    // At most 12 bits are ever pending, so 32 bits of buffer are plenty.
    std::uint32_t buffer = 0;
    int pending = 0;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        buffer = (buffer << 8) | b;
        pending += 8;
        while (pending >= 5) {
            pending -= 5;
            text.append(QLatin1Char(kAlphabet[(buffer >> pending) & 31]));
        }
        buffer &= (1u << pending) - 1;
    }
    if (pending > 0) {
        const auto last = static_cast<unsigned char>(bytes.back());
        text.append(QLatin1Char(kAlphabet[(static_cast<std::uint32_t>(last) << (5 - pending)) & 31]));
    }
    return text;
}

QByteArray qzUUIDData(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

QString qzNewId()
{
    return qzBase32String(qzUUIDData(QUuid::createUuid()));
}

} // namespace tavrel::foundation
