#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace tavrel::foundation {

// Base-32 text of bytes over the alphabet "0123456789abcdefghjkmnpqrtuvwxyz",
// most significant bit first, the last partial group padded with zero bits,
// no "=" padding. Every installation compares these texts, so the bit layout
// must never change.
QString qzBase32String(const QByteArray &bytes);

// A fresh record id: the 16 bytes of a random UUID as base-32 text (26 chars).
QString qzNewId();

// The 16 bytes of a UUID in the order its canonical text writes them.
QByteArray qzUUIDData(const QUuid &uuid);

} // namespace tavrel::foundation
