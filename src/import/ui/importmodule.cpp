/*
 * Gives a library window its import parts: the import queue is shown in it when its session has
 * import modules, and the settings get an observed-folders tab. The tab's pane is built when the
 * function handed over here is called with a session.
 */
#include "import/ui/importmodule.h"

#include "import/queue/importmodules.h"
#include "import/ui/importselections.h"
#include "import/ui/observedfolderspane.h"
#include "library/librarysession.h"

namespace tavrel::import::ui {

void ImportModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    // Once per library: its window is loaded once. The main view opens the
    // import queue each time it appears.
    if (const auto session = parts.session())
        if (ImportModules *modules = ImportModules::of(*session))
            showImportsInWindows(modules->importModule());
    parts.part<tavrel::library::ui::SettingsTabContents>().append(
        {QStringLiteral("observedFolders"), [chooser = parts.services().panels.observedFolder](
                                                const std::shared_ptr<tavrel::library::LibrarySession> &session) -> QWidget * {
             // The pane's function holds the session weakly, so it does not keep the library
             // alive, and gives null once the library or its import modules are gone.
             auto *folders = new tavrel::import::ObservedFoldersPane(session, [weak = std::weak_ptr(session)] {
                 const auto held = weak.lock();
                 auto *modules = held ? ImportModules::of(*held) : nullptr;
                 return modules ? &modules->sources() : nullptr;
             });
             if (chooser)
                 folders->setFolderChooser(chooser);
             return folders;
         }});
}

} // namespace tavrel::import::ui
