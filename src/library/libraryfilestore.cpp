#include "library/libraryfilestore.h"

#include "foundation/mainthread.h"

#include <exception>
#include <thread>

namespace tavrel::library {

LibraryFileStore::LibraryFileStore(std::shared_ptr<storage::QzStorage> storage)
    : m_storage(std::move(storage)), m_inner(*m_storage)
{
}

void LibraryFileStore::writeStored(const QStringList &path, const QByteArray &stored)
{
    if (!foundation::qzIsMainThread()) {
        m_inner.writeStored(path, stored);
        return;
    }
    std::exception_ptr failure;
    std::thread writer([&] {
        try {
            m_inner.writeStored(path, stored);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    writer.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tavrel::library
