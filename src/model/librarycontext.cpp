/*
 * Keeps one process-wide weak reference to the open library, guarded by a mutex.
 */
#include "model/librarycontext.h"

#include "foundation/log.h"

#include <mutex>

namespace tavrel::model {

namespace {
std::mutex currentLock;
std::weak_ptr<LibraryContext> &currentSlot()
{
    static std::weak_ptr<LibraryContext> current;
    return current;
}
} // namespace

std::shared_ptr<LibraryContext> LibraryContext::currentLibrary()
{
    std::shared_ptr<LibraryContext> library;
    {
        // The weak reference is turned into a strong one under the lock; the log call comes after
        // its release.
        std::lock_guard guard(currentLock);
        library = currentSlot().lock();
    }
    if (!library)
        QZ_LOG_INFO(QStringLiteral("#lib nil currentLibrary"));
    return library;
}

void LibraryContext::setCurrentLibrary(const std::shared_ptr<LibraryContext> &library)
{
    std::lock_guard guard(currentLock);
    currentSlot() = library;
}

void LibraryContext::clearCurrentLibrary(const LibraryContext *library)
{
    std::lock_guard guard(currentLock);
    // If B registered after A, a late clear from A finds B and changes nothing. An expired entry
    // is reset for any caller.
    const auto current = currentSlot().lock();
    if (!current || current.get() == library)
        currentSlot().reset();
}

} // namespace tavrel::model
