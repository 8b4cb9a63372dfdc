#pragma once

#include <memory>

namespace tavrel::library::ui {
class DropReader;
}

namespace tavrel::import::ui {

// What library windows take through the pasteboard reader when it is dropped
// on them: files, web addresses, PDF and image data, mails, documents of
// another library.
std::shared_ptr<const tavrel::library::ui::DropReader> makeLibraryWindowDrops();

} // namespace tavrel::import::ui
