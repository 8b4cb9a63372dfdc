/*
 * Makes the factory for a window's main view. Each call builds new parts for one library and list
 * state, lets the listed modules fill them and hands them to the sidebar.
 */
#include "library/mainview/mainviewmodules.h"

#include "detail/ui/detailmodule.h"
#include "documents/ui/documentsmodule.h"
#include "export/ui/exportmodule.h"
#include "import/ui/importmodule.h"
#include "settings/ui/settingsmodule.h"
#include "sidebar/ui/sidebarmodule.h"
#include "web/ui/webmodule.h"

namespace tavrel::library::ui {

namespace {

template <class... Modules>
struct ModuleList
{
    // The comma fold runs left to right, so modules offer in list order. Each module is a
    // temporary that is gone after its offer.
    static void offerParts(MainViewParts &parts) { (Modules().offerParts(parts), ...); }
};

// The modules of the window subsystems, one a line: each offers its screens
// to the main view and to the other modules.
using WindowModules = ModuleList<
    tavrel::import::ui::ImportModule,
    tavrel::documents::ui::DocumentsModule,
    tavrel::detail::ui::DetailModule,
    tavrel::web::ui::WebModule,
    tavrel::exports::ui::ExportModule,
    tavrel::settings::ui::SettingsModule>;

} // namespace

MainViewFactory mainViewFactory(WindowServices services)
{
    // The closure owns the services and does not move them out, so it can be called again for
    // another window.
    return [services = std::move(services)](const std::shared_ptr<KVTavrelLibrary> &library,
                                            const std::shared_ptr<tavrel::documents::DocumentListState> &listState)
               -> uikit::QzViewControllerBase * {
        auto parts = std::make_shared<MainViewParts>(library, services, listState);
        // Must come before the move below, which empties this pointer.
        WindowModules::offerParts(*parts);
        return tavrel::sidebar::ui::makeMainView(std::move(parts));
    };
}

} // namespace tavrel::library::ui
