#pragma once

#include "import/queue/kvimport.h"
#include "import/folders/kvsources.h"

#include "library/librarysession.h"
#include "library/librarywindow.h"

#include <chrono>
#include <memory>

namespace tavrel::foundation {
class QzModifierKeySource;
}


namespace tavrel::import {

// The import side of an open library: made by the library while it loads
// (its makeModules), torn down in order when it closes.
class ImportModules final : public tavrel::library::LibraryModules
{
public:
    // observeFolders false (Shift held at launch): folders are synchronised
    // when the queue opens, but never watched.
    // keys (the modifier keys the import batches read) outlives the modules;
    // web renders web content, and may be none (see KVImport).
    ImportModules(const tavrel::library::SessionLink &library, const tavrel::foundation::QzModifierKeySource &keys,
                  std::shared_ptr<const WebContentRenderer> web, bool observeFolders = true);
    ~ImportModules() override;

    // The modules of an open library, or null (not loaded yet, or closed).
    static ImportModules *of(const tavrel::library::SessionLink &library);
    // Those of the session's library; none once the session closed.
    static ImportModules *of(const tavrel::library::LibrarySession &session);

    KVImport &importModule() { return *m_import; }
    // The observed folders of this device; started when the import queue opens.
    KVSources &sources() { return *m_sources; }

    int importOperationCount() const override;
    void cancelImports() override;
    bool waitForImports(std::chrono::milliseconds deadline) override;
    void detach() override;
    int observedFolderCount() const override;

private:
    std::unique_ptr<KVImport> m_import;
    std::unique_ptr<KVSources> m_sources;
};

} // namespace tavrel::import
