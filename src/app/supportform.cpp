/*
 * Gathers what a support request needs into one folder and hands it to the desktop's mail program.
 * The settings are written with telling values redacted, followed by copies of the log files, a
 * zip of the library's transaction log and copies of chosen documents. A part that cannot be
 * produced is left out, and the package lists just the files that were made. That list then
 * becomes the attachments in the argument list for xdg-email.
 */
#include "app/supportform.h"

#include "app/appdefaults.h"

#include "export/ziparchive.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"
#include "storage/storagecontract.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>

namespace tavrel::app {

namespace {

// Matches the words anywhere in the key and in any case, so it errs towards redacting:
// "keyboardLayout" is caught by "key", "fileName" by "name".
bool isSensitiveKey(const QString &key)
{
    static const QRegularExpression sensitive(
        QStringLiteral("password|secret|token|key|cid|userid|deviceid|url|path|folder|address|mail|name|iban"),
        QRegularExpression::CaseInsensitiveOption);
    return sensitive.match(key).hasMatch();
}

// The library's transaction folder and info file, named below the library's
// own folder name, as a zip run from the folder containing it names them.
bool zipLibraryLog(const QString &libraryFolder, const QString &archivePath)
{
    const QDir library(libraryFolder);
    const QString info = library.filePath(QString(tavrel::storage::contract::infoFile));
    // Without the info file the folder is not taken for a library, and no archive is begun.
    if (!QFileInfo(info).isFile())
        return false;
    QStringList files{info};
    QDirIterator it(library.filePath(QString(tavrel::storage::contract::transactionsFolder)),
                    QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order, so the transaction files are sorted; starting after the
    // first entry keeps the info file at the front.
    std::sort(files.begin() + 1, files.end());
    QDir base(libraryFolder);
    // Names are taken relative to the parent folder, so a library at /data/Main gives entries that
    // begin with "Main/".
    base.cdUp();
    tavrel::exports::ZipArchive archive;
    bool written = archive.open(archivePath);
    for (const QString &file : std::as_const(files)) {
        if (!written)
            break;
        written = archive.addFile(base.relativeFilePath(file), file);
    }
    // close() stands first so that it runs even after a failed entry; the other way round, the
    // short circuit would skip it. An incomplete archive is deleted below.
    written = archive.close() && written;
    if (!written) {
        QZ_LOG_WARNING(QStringLiteral("The library log was not archived: ") + archive.errorString());
        QFile::remove(archivePath);
    }
    return written;
}

// Copies each existing file into folder under its own name; the first of
// two files with one name wins.
QStringList copyInto(const QString &folder, const QStringList &files)
{
    QStringList copied;
    // With nothing to copy the folder is not created, so the package holds no empty one.
    if (files.isEmpty() || !QDir().mkpath(folder))
        return copied;
    for (const QString &file : files) {
        const QFileInfo source(file);
        const QString target = QDir(folder).filePath(source.fileName());
        // QFile::copy refuses to overwrite, which is why the first of two equal names stays.
        // Missing files are passed over.
        if (source.isFile() && QFile::copy(file, target))
            copied << target;
    }
    return copied;
}

} // namespace

// Lists the current log and, if present, the one before it: "app.log" is followed by "app.1.log".
// The current file is not checked here, since copyInto skips what does not exist.
QStringList supportLogFiles(const QString &currentLogFile)
{
    QStringList files;
    if (currentLogFile.isEmpty())
        return files;
    files << currentLogFile;
    QString previous = currentLogFile;
    if (previous.endsWith(QLatin1String(".log")))
        previous.chop(4);
    previous += QStringLiteral(".1.log");
    if (QFileInfo(previous).isFile())
        files << previous;
    return files;
}

// Each key is kept, so the reader sees which settings are set. A value survives only if it is a
// bool, int, qlonglong or double and its key is not sensitive.
QVariantMap redactedSettings(const QVariantMap &settings)
{
    QVariantMap out;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QVariant &value = it.value();
        const bool plain = value.metaType() == QMetaType::fromType<bool>() || value.metaType() == QMetaType::fromType<int>()
                           || value.metaType() == QMetaType::fromType<qlonglong>()
                           || value.metaType() == QMetaType::fromType<double>();
        // Numbers and switches say how the program is set up; texts may say
        // who uses it.
        out.insert(it.key(), plain && !isSensitiveKey(it.key()) ? value : QVariant(QStringLiteral("<redacted>")));
    }
    return out;
}

SupportPackage collectSupportPackage(const QString &folder, const tavrel::foundation::QzUserDefaults &defaults,
                                     const QStringList &settingKeys, const SupportSources &sources)
{
    SupportPackage package;
    package.folder = folder;
    // An empty name would be the working directory, which is not ours to empty.
    if (folder.isEmpty())
        return package;
    // The folder is emptied first, so it must be one used for nothing else, and none of the source
    // files may lie inside it.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QVariantMap own;
    for (const QString &key : settingKeys) {
        // Takes only values that were really stored, leaving out those that merely come from
        // defaults.
        if (defaults.hasPersistentValue(key))
            own.insert(key, defaults.object(key));
    }
    QJsonObject object = QJsonObject::fromVariantMap(redactedSettings(own));
    // Added after the redaction, which would have replaced these texts.
    object.insert(QStringLiteral("_version"), tavrel::foundation::versionString());
    object.insert(QStringLiteral("_system"), QSysInfo::prettyProductName());
    const QString path = QDir(folder).filePath(QStringLiteral("settings.json"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(object).toJson());
        if (file.commit())
            package.files << path;
    }
    package.files << copyInto(QDir(folder).filePath(QStringLiteral("logs")), sources.logFiles);
    const QString archive = QDir(folder).filePath(QStringLiteral("library.zip"));
    if (!sources.libraryFolder.isEmpty() && zipLibraryLog(sources.libraryFolder, archive))
        package.files << archive;
    package.files << copyInto(QDir(folder).filePath(QStringLiteral("documents")), sources.documentFiles);
    return package;
}

QStringList supportMailArguments(const SupportPackage &package, const QString &subject, const QString &body,
                                 const QString &address)
{
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject};
    // xdg-email takes no empty text.
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (const QString &file : package.files)
        arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    // The first character may not be a hyphen, so the address cannot be read as an option. One
    // that does not match is dropped, and the mail opens without a recipient.
    static const QRegularExpression plainAddress(QStringLiteral("^[A-Za-z0-9._%+][A-Za-z0-9._%+-]*@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    if (plainAddress.match(address).hasMatch())
        arguments << address;
    return arguments;
}

// True means that xdg-email was found and started, not that a mail was sent; the detached process
// may outlive the application.
bool startMailProgram(const QStringList &xdgEmailArguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    return !program.isEmpty() && QProcess::startDetached(program, xdgEmailArguments);
}

} // namespace tavrel::app
