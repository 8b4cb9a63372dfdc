#include "app/desktopentry.h"

#include "app/appurls.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrel::app {

namespace {

const QString kEntryName = QStringLiteral("de.brannock.tavrel.desktop");

QString quotedExec(const QString &executable)
{
    QString escaped = executable;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString desktopEntryText(const QString &executable)
{
    QStringList mime{QStringLiteral("application/x-tavrel-library"), QStringLiteral("application/x-tavrel-import-package"),
                     QStringLiteral("application/x-tavrel-import-json"), QStringLiteral("application/x-grandtotal-import"),
                     QStringLiteral("application/pdf")};
    for (const QString &scheme : appURLSchemes())
        mime << QStringLiteral("x-scheme-handler/") + scheme;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavrel\n"
                          "Comment=Document manager for bookkeeping papers\n"
                          "Exec=%1 %U\n"
                          "Icon=tavrel\n"
                          "Terminal=false\n"
                          "Categories=Office;Finance;\n"
                          "MimeType=%2;\n")
        .arg(quotedExec(executable), mime.join(QLatin1Char(';')));
}

QString userApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

bool isDesktopEntryInstalled(const QString &applicationsFolder)
{
    return QFileInfo::exists(QDir(applicationsFolder).filePath(kEntryName));
}

bool installDesktopEntry(const QString &applicationsFolder, const QString &executable)
{
    if (!QDir().mkpath(applicationsFolder))
        return false;
    QSaveFile file(QDir(applicationsFolder).filePath(kEntryName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(desktopEntryText(executable).toUtf8());
    return file.commit();
}

} // namespace tavrel::app
