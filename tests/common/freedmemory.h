#pragma once

// Watches the heap blocks the process gives back for a secret: a block
// freed while a watch is alive is searched for the bytes before its memory
// goes, so a copy of a password or key that nobody wiped is caught where it
// would linger. It needs the address sanitizer's free hook; without it
// available() is false and the caller skips.
#include <QByteArray>

#include <atomic>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer's allocator interface; GCC ships the library, not its header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *block);
}
#define TAVREL_FREED_MEMORY_HOOK 1
#endif

namespace testsupport {

class FreedMemoryWatch
{
public:
    explicit FreedMemoryWatch(QByteArray needle)
    {
        State &s = state();
        {
            // The last watch's needle goes before this one watches.
            QByteArray previous;
            std::lock_guard guard(s.lock);
            previous.swap(s.needle);
            s.needle.swap(needle);
            s.found = 0;
        }
        s.watching.store(true);
    }
    ~FreedMemoryWatch() { state().watching.store(false); }
    FreedMemoryWatch(const FreedMemoryWatch &) = delete;
    FreedMemoryWatch &operator=(const FreedMemoryWatch &) = delete;

    static bool available()
    {
#ifdef TAVREL_FREED_MEMORY_HOOK
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    // Blocks freed since the watch began that still held the needle.
    int found() const
    {
        State &s = state();
        std::lock_guard guard(s.lock);
        return s.found;
    }

private:
    struct State
    {
        std::atomic<bool> watching{false};
        std::mutex lock;
        QByteArray needle;
        int found = 0;
    };
    static State &state()
    {
        static State s;
        return s;
    }
#ifdef TAVREL_FREED_MEMORY_HOOK
    // The sanitizer takes both hooks or neither.
    static void onMalloc(const volatile void *, std::size_t) {}
    // Runs for every free of every thread, before the block is released.
    static void onFree(const volatile void *block)
    {
        State &s = state();
        if (!block || !s.watching.load())
            return;
        const auto *bytes = const_cast<const char *>(static_cast<const volatile char *>(block));
        const std::size_t size = __sanitizer_get_allocated_size(block);
        // The needle's own buffer lives as long as the watch; try_lock keeps
        // a free made while the lock is held (QByteArray's own) from waiting on itself.
        std::unique_lock guard(s.lock, std::try_to_lock);
        if (!guard.owns_lock() || s.needle.isEmpty())
            return;
        if (memmem(bytes, size, s.needle.constData(), std::size_t(s.needle.size())) != nullptr)
            ++s.found;
    }
#endif
};

} // namespace testsupport
