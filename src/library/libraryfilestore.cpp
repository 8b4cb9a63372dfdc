/*
 * Takes hold of the storage first, since m_inner is built over it.
 */
#include "library/libraryfilestore.h"

namespace tavrel::library {

LibraryFileStore::LibraryFileStore(std::shared_ptr<tavrel::storage::QzStorage> storage)
    : m_storage(std::move(storage)), m_inner(*m_storage)
{
}

} // namespace tavrel::library
