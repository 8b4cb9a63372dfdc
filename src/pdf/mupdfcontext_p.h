#pragma once

// Internal: MuPDF contexts are not thread-safe, so every thread works with a
// clone of one process-wide base context. The clones share the resource store
// under the base context's locks; objects of one document may be used from
// any clone as long as a single thread at a time touches that document, which
// the document core's mutex guarantees.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QString>

namespace tavrel::pdf::detail {

// The calling thread's context, made on first use. Null only when MuPDF could
// not allocate one; callers then report an out-of-memory failure.
fz_context *threadContext();

// The message of the error caught last on this context, for logs and errors.
QString lastError(fz_context *ctx);

} // namespace tavrel::pdf::detail
