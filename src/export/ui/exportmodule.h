#pragma once

#include "export/ui/exportcommand.h"
#include "export/ui/exportdialog.h"
#include "library/ui/windowmodule.h"

namespace tavrel::exports::ui {

// The save panel and file manager of an export from a library window.
ExportDesktop windowExportDesktop(const tavrel::library::ui::WindowServices &services);

// The export, report and formatted print the library window's screens offer
// on their documents.
class ExportModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::exports::ui
