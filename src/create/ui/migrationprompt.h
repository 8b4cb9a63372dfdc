#pragma once

#include "create/migration/migration.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// Asked when a library of the previous generation is opened (the library
// document refuses to open it): whether to migrate it, and on consent the
// create panel in migrate mode for the new library's place and name. The
// migration runs in the panel's completion; the old library is never
// touched, and the panel refuses a place in it or around it, and the place
// of openPlace's library. Returns the panel, or null when the user declined.
// The panel's help links open through links. Main thread.
QzLibraryCreateDialog *migrationTavrel1(const QUrl &url, const tavrel::foundation::QzURLOpener &links,
                                        std::function<std::optional<QString>()> openPlace,
                                        const MigrationEnvironment &environment = {}, QWidget *parent = nullptr);

} // namespace tavrel::create::ui
