#pragma once

#include <QByteArray>
#include <QString>

namespace tavrel::sync {

// Base-32 over "0123456789abcdefghjkmnpqrtuvwxyz", most significant bit
// first, the last group padded with zero bits. Folder names of every
// installation derive from it, so the layout never changes.
QString base32String(const QByteArray &bytes);
// 16 random UUID bytes in base 32 (26 characters): record and client ids.
QString newUid();

} // namespace tavrel::sync
