#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace tavrel::import::ui {

// The file-name patterns of what the import takes from a panel: PDF,
// images, HTML, XML and mail messages.
QStringList importPanelNameFilters();

// The open panel of the library window's import: files, several at once,
// from the user's home folder on. The chosen ones go to `chosen` once the
// panel closes with Import; nothing happens when it is cancelled.
void showImportPanel(QWidget *window, const std::function<void(const QList<QUrl> &)> &chosen);

} // namespace tavrel::import::ui
