#pragma once

#include "create/newlibrary.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// The library window's two copy commands: the create panel in duplicate
// mode proposing "<library> Copy" as a package or a plain folder; on
// confirmation the full or, with the history stripped, the stripped copy
// runs on the library's import queue. Nothing while the library is still
// loading. The panel refuses the library's own place and the places inside
// it or holding it before anything is moved to the Trash.
// The window that shows how far the copy into target has come while it
// runs in the background; the copy's progress and end drive it.
QProgressDialog *qzShowCopyProgress(const QString &target);

// The copy of the session's library is opened with open when the panel
// asks for it; the panel's help links open through links; it refuses
// openPlace's library's place too.
QzLibraryCreateDialog *qzSaveCopyAs(const std::shared_ptr<tavrel::library::LibrarySession> &session, bool isFolder,
                                    tavrel::create::QzLibraryOpener open, const tavrel::foundation::QzURLOpener &links,
                                    std::function<std::optional<QString>()> openPlace, QWidget *parent = nullptr);

} // namespace tavrel::create::ui
