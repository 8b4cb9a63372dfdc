#include "foundation/freedheap.h"

#include "common/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace tavrel::foundation;

// The address sanitizer's allocator stands in for glibc's: there is no glibc
// heap whose freed pages could be handed back, so there is nothing to see.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_GLIBC_HEAP() GTEST_SKIP() << "the sanitizer's allocator replaces glibc's heap"
#else
#define SKIP_WITHOUT_GLIBC_HEAP() (void)0
#endif

namespace {

// The memory this process allocated and holds resident, in MiB.
double residentAnonMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// 64 MiB in chunks of 48 KiB (taken from the heap, not mapped on their own),
// written, then freed but for every sixteenth, which keeps the rest from
// ever being the top of the heap that glibc gives back by itself.
std::vector<char *> fragmentedFreedHeap()
{
    constexpr size_t chunk = 48 * 1024;
    constexpr size_t count = (64u << 20) / chunk;
    std::vector<char *> all;
    for (size_t i = 0; i < count; ++i) {
        auto *bytes = static_cast<char *>(std::malloc(chunk));
        std::memset(bytes, int(i), chunk);
        all.push_back(bytes);
    }
    std::vector<char *> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 16 == 15)
            kept.push_back(all[i]);
        else
            std::free(all[i]);
    }
    return kept;
}

void freeAll(std::vector<char *> &kept)
{
    for (char *bytes : kept)
        std::free(bytes);
    kept.clear();
}

} // namespace

// What a burst of work freed in the middle of a heap, the main thread's or
// a worker's, stays resident until it is given back.
TEST(FreedHeap, ChunksFreedBelowOnesInUseGoBackToTheSystem)
{
    SKIP_WITHOUT_GLIBC_HEAP();
    const struct
    {
        const char *name;
        bool onWorker;
    } cases[] = {{"the main thread's heap", false}, {"a worker thread's heap", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char *> kept;
        if (c.onWorker)
            std::thread([&] { kept = fragmentedFreedHeap(); }).join();
        else
            kept = fragmentedFreedHeap();
        const double before = residentAnonMiB();
        EXPECT_TRUE(giveBackFreedHeap(std::size_t(8) << 20));
        const double after = residentAnonMiB();
        EXPECT_GT(before - after, 40.0) << before << " -> " << after << " MiB";
        freeAll(kept);
    }
}

TEST(FreedHeap, LessFreeThanAskedIsLeftAlone)
{
    EXPECT_FALSE(giveBackFreedHeap(std::size_t(1) << 40));
}

// The keeper gives back within its interval what was freed after it began,
// without being asked.
TEST(FreedHeap, TheKeeperGivesBackWhatABurstLeft)
{
    SKIP_WITHOUT_GLIBC_HEAP();
    const FreedHeapKeeper keeper(20);
    std::vector<char *> kept = fragmentedFreedHeap();
    const double freed = residentAnonMiB();
    EXPECT_TRUE(testsupport::spinUntil([&] { return freed - residentAnonMiB() > 40.0; }, 5000))
        << freed << " -> " << residentAnonMiB() << " MiB";
    freeAll(kept);
}
