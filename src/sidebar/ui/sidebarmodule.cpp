#include "sidebar/ui/sidebarmodule.h"

#include "sidebar/launcherbadge.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/nodedocumentsscreen.h"

#include "library/ui/windowmodule.h"

namespace tavrel::sidebar::ui {

uikit::QzViewControllerBase *makeMainView(std::shared_ptr<library::ui::MainViewParts> parts)
{
    const library::ui::WindowServices &services = parts->services();
    // The launcher entry of the desktop shows the count of unconfirmed
    // documents, as docks and task bars read it.
    auto *view = new KVMainViewController(parts->session(), parts->defaults(), *services.modifierKeys, *services.urlOpener,
                                          std::make_shared<UnityLauncherBadge>(QStringLiteral("de.brannock.tavrel.desktop")));
    NodeDocumentsScreens screens;
    if (const NodeDocumentsScreens *offered = parts->find<NodeDocumentsScreens>())
        screens = *offered;
    if (const library::ui::SettingsScreen *settings = parts->find<library::ui::SettingsScreen>())
        screens.settings = settings->make;
    // The makers read the parts as long as the view can ask for a screen.
    if (screens.make)
        screens.make = [parts, make = screens.make](const std::shared_ptr<library::LibrarySession> &session, int mode) {
            return make(session, mode);
        };
    if (screens.settings)
        screens.settings = [parts, make = screens.settings](const std::shared_ptr<library::LibrarySession> &session) {
            return make(session);
        };
    view->setDocumentScreens(std::move(screens));
    return view;
}

} // namespace tavrel::sidebar::ui
