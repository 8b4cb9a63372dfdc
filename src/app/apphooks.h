#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace tavrel::app {

// The hooks the lower layers still offer, by the name their warnings use
// (for the self-check). What is handed down at construction instead (the
// services of AppServices, the library opener) is no hook: an object cannot
// be made without it.
const QList<QString> &knownHooks();
// (name, installed) for each known hook.
QList<std::pair<QString, bool>> hookStates();

} // namespace tavrel::app
