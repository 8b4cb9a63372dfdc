#pragma once

#include "create/newlibrary.h"

class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// The two demo commands: the create panel in demo mode for a package or a
// plain folder; on confirmation the demo library is written off the main
// thread and then opened (a failure is shown and leaves nothing). The
// panel's help links open through links.
QzLibraryCreateDialog *qzGenerateFakeData(bool isFolder, tavrel::create::QzLibraryOpener open,
                                          const tavrel::foundation::QzURLOpener &links, QWidget *parent = nullptr);

} // namespace tavrel::create::ui
