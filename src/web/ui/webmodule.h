#pragma once

#include "library/ui/windowmodule.h"
#include "web/vuebasecore.h"

namespace tavrel::web::ui {

class DialogFilePanels;

// What a web-app screen over the library is handed: the shell's keys, links
// and alerts (libraryAlerts, the library's own, when the shell brings none),
// and the file panels it shows.
tavrel::web::WebAppServices webAppServices(const tavrel::library::ui::WindowServices &services,
                                           const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                           std::shared_ptr<tavrel::foundation::QzAlertPresenter> libraryAlerts,
                                           std::shared_ptr<DialogFilePanels> panels);

// The dashboard beside a list while none or several of its documents are
// selected, with the commands of the list's own export and the VAT
// pre-return, and the change history page of the inspector.
class WebModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::web::ui
