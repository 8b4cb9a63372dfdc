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

// Whether some of `doc`'s objects were read from object streams: its file
// packed them, and writes it packed again.
bool readFromObjectStreams(fz_context *ctx, pdf_document *doc);

// `doc` as it stands written packed in one go, instead of a write that is
// packed afterwards: only the objects the trailer reaches (those of removed
// pages left out, as a collecting write leaves them), each keeping its
// number and every entry it holds; streams stored without a filter are
// deflated. Nothing when the document is encrypted or a reached object
// cannot be read.
std::optional<QByteArray> packedWhatIsUsed(fz_context *ctx, pdf_document *doc);

// `doc` as it stands written packed in one go, every object it holds
// (none collected, as a damaged file is written), each keeping its number
// and every entry; streams stored without a filter are deflated. Nothing
// when the document is encrypted or an object cannot be read.
std::optional<QByteArray> packedAsItIs(fz_context *ctx, pdf_document *doc);

} // namespace tavrel::pdf::detail
