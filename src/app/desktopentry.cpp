/*
 * Finds out whether the running executable belongs to an installed prefix and, if so, can write a
 * desktop entry for it into a folder the caller names. The result of the prefix check feeds the
 * writing step, which builds the text with absolute paths. One fixed file name ties the checks and
 * the writing together, so an entry written here is found again by the lookups.
 */
#include "app/desktopentry.h"

#include "app/appurls.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrel::app {

namespace {

const QString kEntryName = QStringLiteral("de.brannock.tavrel.desktop");

// Backslashes are doubled first; the other way round, the backslash put before a quote would
// itself be doubled. So a"b becomes "a\"b" with its outer quotes.
QString quotedExec(const QString &executable)
{
    QString escaped = executable;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Goes by the path alone: /opt/t/bin/tavrel leads to /opt/t/share, where both the entry and the
// icon must exist as files. A folder not called bin gives nothing.
std::optional<InstalledProgram> installedProgram(const QString &executable)
{
    const QFileInfo info(executable);
    QDir bin = info.absoluteDir();
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp())
        return std::nullopt;
    const QString share = bin.filePath(QStringLiteral("share"));
    const QString icon = share + QStringLiteral("/icons/hicolor/scalable/apps/tavrel.svg");
    if (!QFileInfo(share + QStringLiteral("/applications/") + kEntryName).isFile() || !QFileInfo(icon).isFile())
        return std::nullopt;
    return InstalledProgram{info.absoluteFilePath(), icon};
}

QString desktopEntryText(const QString &executable, const QString &icon)
{
    QStringList mime{QStringLiteral("application/x-tavrel-library"), QStringLiteral("application/x-tavrel-import-package"),
                     QStringLiteral("application/x-tavrel-import-json"), QStringLiteral("application/x-grandtotal-import"),
                     QStringLiteral("application/pdf")};
    for (const QString &scheme : appURLSchemes())
        mime << QStringLiteral("x-scheme-handler/") + scheme;
    // The three values go in with one arg() call, so a "%2" inside a path is not replaced in turn.
    // The join sets semicolons only between types; the template adds the last one.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavrel\n"
                          "Comment=Document manager for bookkeeping papers\n"
                          "Exec=%1 %U\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "Categories=Office;Finance;\n"
                          "MimeType=%2;\n")
        .arg(quotedExec(executable), mime.join(QLatin1Char(';')), icon);
}

QString userApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

bool isDesktopEntryInstalled(const QString &applicationsFolder)
{
    return QFileInfo::exists(QDir(applicationsFolder).filePath(kEntryName));
}

bool isDesktopEntryKnown(const QStringList &applicationsFolders)
{
    for (const QString &folder : applicationsFolders) {
        if (isDesktopEntryInstalled(folder))
            return true;
    }
    return false;
}

bool installDesktopEntry(const QString &applicationsFolder, const InstalledProgram &program)
{
    if (!QDir().mkpath(applicationsFolder))
        return false;
    QSaveFile file(QDir(applicationsFolder).filePath(kEntryName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The icon by its file: the desktop looks up icon names only in the
    // folders it searches, and this prefix is not one of them.
    file.write(desktopEntryText(program.executable, program.icon).toUtf8());
    // QSaveFile keeps a failed write in mind and commit() then returns false, which is why the
    // write above goes unchecked. Until the commit an existing entry stays untouched.
    return file.commit();
}

} // namespace tavrel::app
