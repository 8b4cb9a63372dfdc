#pragma once

// Internal: MuPDF writes every object on its own, so a file whose objects
// came packed in compressed object streams grows by a third when it is
// written again. The written bytes are packed the same way afterwards.

#include <QByteArray>

#include <optional>

namespace tavrel::pdf::detail {

// `written` with its objects packed into compressed object streams, when
// that makes it smaller; nothing when it would not, or when the bytes are
// encrypted or do not read cleanly (the caller keeps them as they are).
// Streams, the page tree and every object's content stay as written.
std::optional<QByteArray> packedIntoObjectStreams(const QByteArray &written);

} // namespace tavrel::pdf::detail
