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

// The two demo commands: the create panel in demo mode for a package or a
// plain folder; on confirmation the demo library is written off the main
// thread and then opened (a failure is shown and leaves nothing). The
// panel's help links open through links, a failure is shown through alerts;
// it refuses openPlace's library's place.
QzLibraryCreateDialog *qzGenerateFakeData(bool isFolder, tavrel::create::QzLibraryOpener open,
                                          const tavrel::foundation::QzURLOpener &links,
                                          std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                          std::function<std::optional<QString>()> openPlace,
                                          QWidget *parent = nullptr);

} // namespace tavrel::create::ui
