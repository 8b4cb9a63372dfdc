#pragma once

#include <memory>

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::library::ui {
class MainViewParts;
}

namespace tavrel::inspector::ui {

class KVInspectorViewController;

// The inspector of a library's window, with its reach beyond the library:
// the shell's keys, links and banking applications, the save panel for the
// SEPA file, and the library's alerts for what it refuses.
KVInspectorViewController *makeInspector(const tavrel::library::ui::MainViewParts &parts,
                                         const std::shared_ptr<tavrel::library::LibrarySession> &session);

} // namespace tavrel::inspector::ui
