#pragma once

// Internal: MuPDF writes every object on its own, so a file whose objects
// came packed in compressed object streams grows by a third when it is
// written again. The written bytes are packed the same way afterwards.

#include "pdf/mupdfcontext_p.h"

#include <QByteArray>

#include <optional>

namespace tavrel::pdf::detail {

// `doc` (as just written, `unpackedSize` bytes, opened again) with its
// objects packed into compressed object streams, when that makes it
// smaller. Every object keeps its number and every entry it holds (null
// ones and references to objects the file lacks among them); streams keep
// their stored bytes. Nothing when the document is encrypted or an object
// cannot be read: the caller keeps the bytes as they are.
std::optional<QByteArray> packedIntoObjectStreams(fz_context *ctx, pdf_document *doc, qsizetype unpackedSize);

} // namespace tavrel::pdf::detail
