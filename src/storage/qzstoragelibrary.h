#pragma once

#include "storage/qzstorage.h"

#include "foundation/qzthreadsafe.h"

#include <memory>

namespace tavrel::storage {

class QzSyncPresenter;

// What the storage needs of the open library document. The document
// implements it; the storage holds it weakly so that it never keeps a closed
// library alive.
class QzLibraryHandle
{
public:
    virtual ~QzLibraryHandle() = default;
    // The library folder, absent while the document has none.
    virtual std::optional<QString> fileURL() const = 0;
    virtual std::shared_ptr<QzSyncPresenter> presenter() const = 0;
};

// Storage rooted at the open library document's location. Only its
// coordinated subclass is ever made.
class QzStorageLibrary : public QzStorage
{
public:
    std::weak_ptr<QzLibraryHandle> library() const;
    void setLibrary(std::weak_ptr<QzLibraryHandle> library);

    std::optional<QString> url() const override;

private:
    foundation::QzThreadSafe<std::weak_ptr<QzLibraryHandle>> m_library;
};

} // namespace tavrel::storage
