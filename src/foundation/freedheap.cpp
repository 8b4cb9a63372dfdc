#include "foundation/freedheap.h"

#include <malloc.h>

namespace tavrel::foundation {

namespace {

struct HeapFigures
{
    std::size_t inUse = 0;
    std::size_t free = 0;
};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator stands in for glibc's, whose heap is then
// never set up: asking it for its figures off the main thread reads through
// a null arena.
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif

HeapFigures heapFigures()
{
    if constexpr (!kGlibcHeap)
        return {};
    const struct mallinfo2 info = mallinfo2();
    return {info.uordblks, info.fordblks};
}

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

} // namespace

bool giveBackFreedHeap(std::size_t leastFree)
{
    if (heapFigures().free <= leastFree)
        return false;
    malloc_trim(0);
    return true;
}

FreedHeapKeeper::FreedHeapKeeper(int intervalMs, std::size_t leastFree, QObject *parent)
    : QObject(parent), m_leastFree(leastFree)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FreedHeapKeeper::check);
    m_timer.start();
}

void FreedHeapKeeper::check()
{
    // Pages given back stay counted as free chunks: a heap that has not
    // moved since has nothing new to give.
    const HeapFigures now = heapFigures();
    const std::size_t moved = m_leastFree / 8;
    if (distance(now.inUse, m_inUseThen) < moved && distance(now.free, m_freeThen) < moved)
        return;
    if (!giveBackFreedHeap(m_leastFree))
        return;
    m_inUseThen = now.inUse;
    m_freeThen = now.free;
}

} // namespace tavrel::foundation
