#include "storage/qzstoragelibrary.h"

namespace tavrel::storage {

std::weak_ptr<QzLibraryHandle> QzStorageLibrary::library() const
{
    std::lock_guard guard(m_libraryLock);
    return m_library;
}

void QzStorageLibrary::setLibrary(std::weak_ptr<QzLibraryHandle> library)
{
    std::lock_guard guard(m_libraryLock);
    m_library = std::move(library);
}

std::optional<QString> QzStorageLibrary::url() const
{
    if (const auto lib = library().lock())
        return lib->fileURL();
    return std::nullopt;
}

} // namespace tavrel::storage
