/*
 * Installs the factory that builds the library settings view, wires its log tab to the support
 * action and fills its other tabs.
 */
#include "settings/ui/settingsmodule.h"

#include "settings/ui/librarysettingsview.h"
#include "settings/ui/logsettingsview.h"

#include "library/librarysession.h"

namespace tavrel::settings::ui {

void SettingsModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    // The factory keeps a pointer to parts, which must outlive it. Services and tab contents are
    // read when a screen is made, so contents offered later still count.
    parts.part<tavrel::library::ui::SettingsScreen>().make =
        [parts = &parts](const std::shared_ptr<tavrel::library::LibrarySession> &session) -> QWidget * {
        const tavrel::library::ui::WindowServices &services = parts->services();
        auto *view = new LibrarySettingsView(session, services.urlOpener);
        view->logView()->setContactSupport(services.contactSupport);
        if (const auto *tabs = parts->find<tavrel::library::ui::SettingsTabContents>())
            for (const tavrel::library::ui::SettingsTabContent &content : *tabs)
                if (const std::optional<LibrarySettingsTab> tab = tabFromRawValue(content.tab); tab && content.make)
                    view->setTabContent(*tab, content.make(session));
        return view;
    };
}

} // namespace tavrel::settings::ui
