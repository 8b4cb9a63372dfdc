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

#include <atomic>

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

// The lock behind each of MuPDF's locks in the shared context. MuPDF takes
// its allocation lock around every allocation and free and every change of
// a shared object's count (some 20,000 times for one text page drawn) and
// nearly always finds it free: a free lock is taken with one atomic step
// and let go with another, without a call into the system's mutex, which
// made these locks a twentieth of a page's drawing. It is recursive, as
// MuPDF's store needs of the allocation lock; a thread that finds it held
// sleeps once a few tries failed, and is woken when it is let go.
class MupdfLock
{
public:
    void lock()
    {
        const void *self = thisThread();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            wait();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void unlock()
    {
        if (--m_depth > 0)
            return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        if (m_state.exchange(0, std::memory_order_release) == 2)
            m_state.notify_one();
    }

private:
    static const void *thisThread();
    void wait();

    // 0 free, 1 held, 2 held while a thread may be asleep on it.
    std::atomic<int> m_state{0};
    // The holder, compared only by the thread asking: only it can have
    // stored its own mark there.
    std::atomic<const void *> m_owner{nullptr};
    int m_depth = 0; // the holder's alone
};

// The message of the error caught last on this context, for logs and errors.
QString lastError(fz_context *ctx);

} // namespace tavrel::pdf::detail
