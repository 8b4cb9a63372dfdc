#include "storage/qzconflictversions.h"

#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "storage/qzfileio.h"
#include "storage/qzstorageerror.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace storage {

namespace {

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.isReadable();
}

} // namespace

QString qzHelpUrl(const QString &anchor)
{
    const QString site = QSettings().value(QStringLiteral("HelpSiteURL"), QStringLiteral("https://www.tavrel.app")).toString();
    return site + QStringLiteral("/help#") + anchor;
}

std::optional<QString> qzOriginalNameOfConflictCopy(const QString &fileName)
{
    static const QRegularExpression syncthing(
        QStringLiteral("^(.+)\\.sync-conflict-\\d{8}-\\d{6}(?:-[A-Z0-9]{7})?(\\.[^.]*)?$"));
    static const QRegularExpression conflictedCopy(
        QStringLiteral("^(.+) \\([^()]*conflicted copy[^()]*\\)(\\.[^.]*)?$"), QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression *re : {&syncthing, &conflictedCopy}) {
        const auto m = re->match(fileName);
        if (m.hasMatch())
            return m.captured(1) + m.captured(2);
    }
    return std::nullopt;
}

std::vector<QzConflictCopy> qzFindConflictCopies(const QString &libraryRoot)
{
    std::vector<QzConflictCopy> copies;
    QDirIterator it(libraryRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (qzIsAtomicWriteTemporary(it.fileName()))
            continue;
        if (const auto original = qzOriginalNameOfConflictCopy(it.fileName()))
            copies.push_back({it.filePath(), it.fileInfo().absoluteDir().filePath(*original)});
    }
    std::sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    return copies;
}

bool mergeConflictFile(const QString &from, const QString &to)
{
    QString error;
    try {
        const QByteArray bytes = qzReadWholeFile(from);
        if (bytes.isEmpty())
            return true;
        QZ_LOG_USER_INFO(QStringLiteral("iCloud: Writing ") + QFileInfo(to).fileName() + QStringLiteral(" from conflict version."));
        qzAtomicWriteFile(to, bytes);
        return true;
    } catch (const QzStorageException &e) {
        error = e.description();
    }
    QZ_LOG_INFO_DATA(foundation::QzLogLevel::userWarning,
                     QStringLiteral("iCloud: Failed to merge conflict file to ") + foundation::qzDisplayPath(to)
                         + QStringLiteral(": ") + error,
                     QVariant(qzHelpUrl(QStringLiteral("icloud"))));
    return false;
}

bool resolveConflictsAt(const std::optional<QString> &localURL)
{
    if (!localURL || !QFileInfo(*localURL).isDir()) {
        QZ_LOG_WARNING(QStringLiteral("Not current url ") + localURL.value_or(QStringLiteral("nil"))
                       + QStringLiteral(" vs. nil"));
        return false;
    }
    const auto copies = qzFindConflictCopies(*localURL);
    if (copies.empty())
        return false;
    QStringList names;
    for (const auto &c : copies)
        names << c.path;
    QZ_LOG_USER_INFO(QStringLiteral("iCloud: Conflicting file version detected: ") + names.join(QStringLiteral(", ")));

    for (const auto &copy : copies) {
        if (!isReadableFile(copy.path))
            continue;
        // The library's own file always stays, whatever the copy holds.
        const bool merged = isReadableFile(copy.originalPath) || mergeConflictFile(copy.path, copy.originalPath);
        if (!merged)
            continue;
        if (!QFile::remove(copy.path))
            QZ_LOG_ERROR(QStringLiteral("\U0001FAA2 Failed to remove other versions at ") + copy.path
                         + QStringLiteral(": cannot remove"));
    }
    return true;
}

} // namespace storage
