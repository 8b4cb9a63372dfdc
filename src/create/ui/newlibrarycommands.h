#pragma once

#include "create/newlibrary.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// The two new-library commands: the create panel in create mode for a
// library package or a plain folder, writing the library on confirmation
// and handing it to open. The panel's help links open through links, a
// failure is shown through alerts; it refuses openPlace's library's place.
QzLibraryCreateDialog *qzLibraryCreateNewDocument(bool isFolder, tavrel::create::QzLibraryOpener open,
                                                  const tavrel::foundation::QzURLOpener &links,
                                                  std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                                  std::function<std::optional<QString>()> openPlace,
                                                  QWidget *parent = nullptr);

} // namespace tavrel::create::ui
