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

// While one lives on a thread, threadContext() there is a context of that
// thread alone: made without locks and with a store of its own, so work in it
// meets no other thread. Everything made in it must be gone before the scope
// ends, which empties its store.
class OwnContextScope
{
public:
    OwnContextScope();
    ~OwnContextScope();
    OwnContextScope(const OwnContextScope &) = delete;
    OwnContextScope &operator=(const OwnContextScope &) = delete;
};

// The message of the error caught last on this context, for logs and errors.
QString lastError(fz_context *ctx);

} // namespace tavrel::pdf::detail
