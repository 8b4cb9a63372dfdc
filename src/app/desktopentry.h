#pragma once

#include <QString>

namespace tavrel::app {

// The desktop entry that declares the program, its URL schemes and its
// file types, as the install step puts it into the system's folder.
QString desktopEntryText(const QString &executable);

// Whether the user's applications folder already has our entry.
bool isDesktopEntryInstalled(const QString &applicationsFolder);
// Writes the entry into the user's applications folder (for a program run
// from its build folder); false when it could not be written.
bool installDesktopEntry(const QString &applicationsFolder, const QString &executable);
// ~/.local/share/applications
QString userApplicationsFolder();

} // namespace tavrel::app
