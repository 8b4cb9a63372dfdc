#pragma once

#include "create/newlibrary.h"

class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// The two new-library commands: the create panel in create mode for a
// library package or a plain folder, writing the library on confirmation
// and handing it to open. The panel's help links open through links.
QzLibraryCreateDialog *qzLibraryCreateNewDocument(bool isFolder, tavrel::create::QzLibraryOpener open,
                                                  const tavrel::foundation::QzURLOpener &links,
                                                  QWidget *parent = nullptr);

} // namespace tavrel::create::ui
