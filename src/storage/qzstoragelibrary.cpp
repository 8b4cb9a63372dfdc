/*
 * Roots the storage at the open document's folder, asked for afresh on each url() call and absent
 * once the document is gone.
 */
#include "storage/qzstoragelibrary.h"

namespace tavrel::storage {

std::weak_ptr<QzLibraryHandle> QzStorageLibrary::library() const
{
    return m_library.copy();
}

void QzStorageLibrary::setLibrary(std::weak_ptr<QzLibraryHandle> library)
{
    m_library.set(std::move(library));
}

std::optional<QString> QzStorageLibrary::url() const
{
    if (const auto lib = library().lock())
        return lib->fileURL();
    return std::nullopt;
}

} // namespace tavrel::storage
