#pragma once

namespace tavrel::import::ui {

// Library windows take what is dropped on them through the pasteboard
// reader: files, web addresses, PDF and image data, mails, documents of
// another library. Called once at start-up.
void installLibraryWindowDrops();

} // namespace tavrel::import::ui
