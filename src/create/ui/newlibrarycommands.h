#pragma once

class QWidget;

namespace tavrel::create::ui {

class QzLibraryCreateDialog;

// The two new-library commands: the create panel in create mode for a
// library package or a plain folder, writing the library on confirmation.
QzLibraryCreateDialog *qzLibraryCreateNewDocument(bool isFolder, QWidget *parent = nullptr);

} // namespace tavrel::create::ui
