#pragma once

namespace tavrel::import {
class KVImport;
}

namespace tavrel::import::ui {

// The windows' answer to what the import of a library announces: items the
// user handed in show the recent imports ("filter/recent"), a document the
// user brought in on its own is selected, and the backlog's progress goes to
// the progress display. The import itself only states the facts.
void showImportsInWindows(KVImport &import);

} // namespace tavrel::import::ui
