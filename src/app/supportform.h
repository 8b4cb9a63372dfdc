#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The attachments of the support form, collected into a folder for the user
// to look at and send. Only the application's own settings are taken, with
// ids, addresses, paths and anything secret-looking replaced.
QVariantMap redactedSettings(const QVariantMap &settings);

struct SupportPackage
{
    QString folder;
    QStringList files;
};

// What else goes into the folder besides the settings.
struct SupportSources
{
    // Log files, copied under their own names; missing ones are skipped.
    QStringList logFiles;
    // The open library's folder: its transaction files and info file go, as
    // they lie on disk (a sealed library's stay sealed), into "library.zip".
    QString libraryFolder;
    // Files of the documents chosen for the message, copied into "documents".
    QStringList documentFiles;
};

// The kit logger's current file and, when it exists, the one rotated before it.
QStringList supportLogFiles(const QString &currentLogFile);

// Writes "settings.json" (redacted) and the attachments of sources into a
// folder emptied first, so nothing of an earlier message is sent again; the
// user decides what to send.
SupportPackage collectSupportPackage(const QString &folder, const tavrel::foundation::QzUserDefaults &defaults,
                                     const QStringList &settingKeys, const SupportSources &sources = {});

// The arguments that hand the package to the user's mail program
// (xdg-email): a new message with the subject and every file of the package
// attached, to address when it is a plain mail address (anything else is
// left out, so that no argument can pass for an option).
QStringList supportMailArguments(const SupportPackage &package, const QString &subject, const QString &body,
                                 const QString &address = {});
// Starts xdg-email with those arguments, as a program of its own (no shell
// reads them); false when it could not be started.
bool startMailProgram(const QStringList &xdgEmailArguments);

} // namespace tavrel::app
