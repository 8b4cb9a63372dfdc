#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::app {

// A program installed with its desktop files: the executable lies in
// <prefix>/bin and the install step put the entry and the icon under
// <prefix>/share. A program run from its build folder is none.
struct InstalledProgram
{
    QString executable;
    QString icon; // the installed icon file
};
std::optional<InstalledProgram> installedProgram(const QString &executable);

// The desktop entry that declares the program, its URL schemes and its
// file types, as the install step puts it into the system's folder.
QString desktopEntryText(const QString &executable, const QString &icon = QStringLiteral("tavrel"));

// Whether the user's applications folder already has our entry.
bool isDesktopEntryInstalled(const QString &applicationsFolder);
// Whether any of the folders the desktop reads entries from has it.
bool isDesktopEntryKnown(const QStringList &applicationsFolders);
// Writes the entry of an installed program into the user's applications
// folder (for a prefix the desktop does not search); false when it could
// not be written.
bool installDesktopEntry(const QString &applicationsFolder, const InstalledProgram &program);
// ~/.local/share/applications
QString userApplicationsFolder();

} // namespace tavrel::app
