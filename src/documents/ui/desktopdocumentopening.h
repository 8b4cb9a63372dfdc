#pragma once

#include "documents/documentopening.h"

#include <memory>

namespace tavrel::documents::ui {

// The desktop's default applications through QDesktopServices, and the file
// manager through org.freedesktop.FileManager1.ShowItems on the session bus
// (its folder opened when no file manager answers).
std::shared_ptr<DocumentOpening> makeDesktopDocumentOpening();

} // namespace tavrel::documents::ui
