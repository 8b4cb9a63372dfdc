#pragma once

#include <QString>

namespace tavrel::foundation {

// The lower layers reach the application through hooks it installs at
// start-up. Each setter notes here whether its hook is now set; a use that
// finds its hook missing warns once, naming it, instead of failing quietly.
void qzNoteHookInstalled(const char *name, bool installed);
bool qzIsHookInstalled(const QString &name);
// Logs "hook <name> is not installed" at warning level, once per name.
void qzWarnHookMissing(const char *name);

} // namespace tavrel::foundation
