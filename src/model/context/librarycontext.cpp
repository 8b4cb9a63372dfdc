/*
 * Finds a record's open library by going from its context to the workspace and on to the library,
 * giving null as soon as one link is missing.
 */
#include "model/context/librarycontext.h"

#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"

#include "foundation/log.h"

namespace tavrel::model {

std::shared_ptr<LibraryContext> LibraryContext::of(const ManagedObjectContext *context)
{
    const std::shared_ptr<AppWorkspace> workspace = context ? context->workspace() : nullptr;
    std::shared_ptr<LibraryContext> library = workspace ? workspace->library() : nullptr;
    if (!library)
        QZ_LOG_INFO(QStringLiteral("#lib nil currentLibrary"));
    return library;
}

} // namespace tavrel::model
