#pragma once

#include "model/context/librarycontext.h"

#include <memory>

namespace tavrel::settings {

// Export file names from the library's export template (the shared setting
// sTemplateExport), rendered as a file path; nothing when the library has
// no template or it renders to nothing.
std::shared_ptr<const tavrel::model::ExportNameRenderer> makeTemplateExportNames();

} // namespace tavrel::settings
