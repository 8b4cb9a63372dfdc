#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>

namespace tavrel::foundation {

// Hands the pages of the allocator's free chunks, in every thread's heap,
// and the main heap's free top back to the system when more than leastFree
// bytes lie free; true when it did. glibc gives back on its own only a
// heap's top past its trim threshold: a chunk freed below one still in use
// stays resident. (A worker thread's free top is given back only past that
// threshold, which main sets.)
bool giveBackFreedHeap(std::size_t leastFree);

// giveBackFreedHeap every interval on the thread it lives on, once the
// heaps changed since the last time it gave back: what a burst of work left
// freed (a list of every record, a page of every row for the web side)
// goes back within an interval of its end, and a heap in steady use is
// left alone.
class FreedHeapKeeper : public QObject
{
public:
    explicit FreedHeapKeeper(int intervalMs = 1000, std::size_t leastFree = std::size_t(8) << 20,
                             QObject *parent = nullptr);

private:
    void check();

    QTimer m_timer;
    std::size_t m_leastFree;
    std::size_t m_inUseThen = 0;
    std::size_t m_freeThen = 0;
};

} // namespace tavrel::foundation
