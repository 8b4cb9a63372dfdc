#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace tavrel::app {

// Every hook the lower layers offer, by the name their warnings use.
const QList<QString> &knownHooks();
// (name, installed) for each known hook.
QList<std::pair<QString, bool>> hookStates();

// Installs the hooks that need no widgets: the storage's asset URLs and
// file names, the export file names and (when the build has
// it) the web content renderer.
void installCoreHooks();

} // namespace tavrel::app
