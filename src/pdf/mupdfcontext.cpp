#include "pdf/mupdfcontext_p.h"

#include "foundation/log.h"

#include <mutex>

namespace tavrel::pdf::detail {
namespace {

// The allocation lock is recursive: MuPDF's store compares keys while it
// holds it, and comparing objects of a document whose object table is in
// pieces (an xref stream in subsections) makes MuPDF allocate, which takes
// that lock again. A plain mutex then deadlocks the thread on such a page.
std::recursive_mutex g_allocLock;
std::mutex g_locks[FZ_LOCK_MAX];

void lockFn(void *, int lock)
{
    if (lock == FZ_LOCK_ALLOC)
        g_allocLock.lock();
    else
        g_locks[lock].lock();
}

void unlockFn(void *, int lock)
{
    if (lock == FZ_LOCK_ALLOC)
        g_allocLock.unlock();
    else
        g_locks[lock].unlock();
}

// MuPDF reports recoverable damage as warnings; they help when a user sends a
// broken file, but they are no user message and may be frequent.
void warningFn(void *, const char *message)
{
    QZ_LOG_DEBUG(QStringLiteral("#pdf mupdf: ") + QString::fromUtf8(message));
}

void errorFn(void *, const char *message)
{
    QZ_LOG_DEBUG(QStringLiteral("#pdf mupdf error: ") + QString::fromUtf8(message));
}

struct BaseContext
{
    fz_context *ctx = nullptr;
    BaseContext()
    {
        static fz_locks_context locks{nullptr, lockFn, unlockFn};
        ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (ctx) {
            fz_set_warning_callback(ctx, warningFn, nullptr);
            fz_set_error_callback(ctx, errorFn, nullptr);
            fz_try(ctx) fz_register_document_handlers(ctx);
            fz_catch(ctx) {}
        }
    }
    ~BaseContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

BaseContext &base()
{
    static BaseContext b;
    return b;
}

struct ThreadContext
{
    fz_context *ctx = nullptr;
    ~ThreadContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

} // namespace

// MuPDF 1.21 compares resource keys of different documents (its store is
// shared by all of them): when a key of one document has the same content as
// a cached key of another, it looks the new key's object number up in the
// cached key's document. A number past the end of that document's object
// table then makes pdf_get_xref_entry read and write beyond its index array
// (and grow the other document's table, which another thread may be using).
// The link wraps that lookup: such a number is an object the document lacks,
// so it gets an empty entry and the document stays as it is.
extern "C" pdf_xref_entry *__real_pdf_get_xref_entry(fz_context *ctx, pdf_document *doc, int i);
extern "C" pdf_xref_entry *__wrap_pdf_get_xref_entry(fz_context *ctx, pdf_document *doc, int i)
{
    // Objects of a local table (appearance streams being built) may lie past
    // the index; MuPDF finds those before it touches the index.
    const bool localTable = doc && doc->local_xref && doc->local_xref_nesting > 0;
    if (doc && i >= doc->max_xref_len && i >= 0 && !localTable) {
        thread_local pdf_xref_entry absent;
        absent = pdf_xref_entry{};
        return &absent;
    }
    return __real_pdf_get_xref_entry(ctx, doc, i);
}

namespace {

// A thread's own context for reading documents nobody else touches. Its
// store is small: what it caches belongs to documents dropped at the end of
// each scope.
constexpr size_t kOwnStoreBytes = size_t(32) << 20;

struct OwnContext
{
    fz_context *ctx = nullptr;
    int depth = 0;
    ~OwnContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
    fz_context *get()
    {
        if (!ctx) {
            ctx = fz_new_context(nullptr, nullptr, kOwnStoreBytes);
            if (ctx) {
                fz_set_warning_callback(ctx, warningFn, nullptr);
                fz_set_error_callback(ctx, errorFn, nullptr);
                fz_try(ctx) fz_register_document_handlers(ctx);
                fz_catch(ctx) {}
            }
        }
        return ctx;
    }
};

OwnContext &ownContext()
{
    thread_local OwnContext own;
    return own;
}

} // namespace

OwnContextScope::OwnContextScope()
{
    ++ownContext().depth;
}

OwnContextScope::~OwnContextScope()
{
    OwnContext &own = ownContext();
    if (--own.depth == 0 && own.ctx)
        fz_empty_store(own.ctx);
}

fz_context *threadContext()
{
    if (ownContext().depth > 0)
        return ownContext().get();
    // The base context must outlive every clone, so it is made before the
    // first thread-local holder (statics are destroyed after thread locals).
    BaseContext &b = base();
    thread_local ThreadContext holder;
    if (!holder.ctx && b.ctx)
        holder.ctx = fz_clone_context(b.ctx);
    return holder.ctx;
}

QString lastError(fz_context *ctx)
{
    const char *msg = fz_caught_message(ctx);
    return msg ? QString::fromUtf8(msg) : QString();
}

} // namespace tavrel::pdf::detail
