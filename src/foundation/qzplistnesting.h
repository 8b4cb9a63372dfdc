#pragma once

#include <QByteArrayView>

namespace tavrel::foundation {

enum class QzPlistNesting { within, tooDeep, tooLarge, malformed };

// Whether a property list (XML or binary) may be handed to libplist: its
// containers nest at most `limit` deep and shared objects do not multiply it
// beyond its size. libplist reads and frees lists recursively, so a deeper
// one from outside would overflow the stack. Walks without recursion.
QzPlistNesting qzPlistNesting(QByteArrayView bytes, int limit);

} // namespace tavrel::foundation
