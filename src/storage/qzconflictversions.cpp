/*
 * Finds the conflict copies that sync clients leave in a library folder and settles them against
 * the files they belong to. resolveConflictsAt drives the work: qzFindConflictCopies walks the
 * tree and pairs each copy with its original's path, then each readable copy is either written to
 * a missing original by mergeConflictFile or left unmerged because the original exists. Removal of
 * the copy comes last and depends on that result. Storage exceptions stop at mergeConflictFile,
 * which turns them into false.
 */
#include "storage/qzconflictversions.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "storage/qzfileio.h"
#include "storage/qzstorageerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace tavrel::storage {

namespace {

// QFileInfo follows links, so a link whose target is gone counts as not existing.
bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.isReadable();
}

// Cheap test on the raw name: only names that pass it are decoded and matched.
bool mayBeConflictCopy(const char *name)
{
    // Case handling mirrors the two patterns in qzOriginalNameOfConflictCopy. A new pattern needs
    // its marker here as well, or its files are dropped before they are matched.
    return std::strstr(name, "sync-conflict") || strcasestr(name, "conflicted copy");
}

// Walks the tree with readdir: a sync pass settles conflicts before every
// read, so the walk over a library of many thousand files must stay cheap.
// Folder links are not followed; only regular files (or links to them) count.
void collectConflictCopies(const QByteArray &folder, std::vector<QzConflictCopy> &copies)
{
    // A folder that cannot be opened adds nothing to the result and does not stop the walk.
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        // Folders pass whatever their name because they must be entered, and DT_UNKNOWN passes
        // because some file systems do not report a type. Other names are dropped before a path is
        // built for them.
        if (type != DT_DIR && type != DT_UNKNOWN && !mayBeConflictCopy(name))
            continue;
        const QByteArray path = folder + '/' + name;
        if (type == DT_UNKNOWN) {
            struct stat info;
            // lstat rather than stat, so that a link to a folder is seen as a link and not
            // entered.
            if (lstat(path.constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // The parent's handle stays open during the descent, which costs one descriptor per
            // level.
            collectConflictCopies(path, copies);
            continue;
        }
        // Repeated for entries that arrived as DT_UNKNOWN and skipped the name test above.
        if (!mayBeConflictCopy(name))
            continue;
        if (type == DT_LNK) {
            struct stat info;
            if (stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
        } else if (type != DT_REG) {
            continue;
        }
        const QString fileName = QFile::decodeName(name);
        if (qzIsAtomicWriteTemporary(fileName))
            continue;
        if (const auto original = qzOriginalNameOfConflictCopy(fileName)) {
            const QString folderPath = QFile::decodeName(folder);
            copies.push_back({folderPath + QLatin1Char('/') + fileName, folderPath + QLatin1Char('/') + *original});
        }
    }
    closedir(dir);
}

} // namespace

// Joins the stem and the extension around the marker:
// "a.sync-conflict-00000000-000000-ABCDEFG.pdf" and "a (conflicted copy).pdf" both give "a.pdf".
// Without an extension the second capture is empty and the stem alone is returned. The stem match
// is greedy, so a name with two markers loses only the last one.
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
    // Drops a trailing slash, since the walk joins paths with its own.
    const QString root = QDir::cleanPath(libraryRoot);
    collectConflictCopies(QFile::encodeName(root), copies);
    // readdir gives no fixed order. Sorting makes runs repeatable and settles which copy is tried
    // first when several belong to one missing file.
    std::sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    return copies;
}

bool mergeConflictFile(const QString &from, const QString &to)
{
    QString error;
    try {
        // The source is read in full before the destination is touched, so a failed read leaves
        // the destination as it was.
        const QByteArray bytes = qzReadWholeFile(from);
        if (bytes.isEmpty())
            return true;
        QZ_LOG_USER_INFO(QStringLiteral("iCloud: Writing ") + QFileInfo(to).fileName() + QStringLiteral(" from conflict version."));
        qzAtomicWriteFile(to, bytes);
        return true;
    } catch (const QzStorageException &e) {
        error = e.description();
    }
    QZ_LOG_USER_WARNING_HELP(QStringLiteral("iCloud: Failed to merge conflict file to ") + tavrel::foundation::qzDisplayPath(to)
                                 + QStringLiteral(": ") + error,
                             "icloud");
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

    // The original is checked anew for each copy, so a file written from one copy counts as
    // present for the next. The merge runs only when no readable original exists.
    for (const auto &copy : copies) {
        if (!isReadableFile(copy.path))
            continue;
        // The library's own file always stays, whatever the copy holds.
        const bool merged = isReadableFile(copy.originalPath) || mergeConflictFile(copy.path, copy.originalPath);
        if (!merged)
            continue;
        // If removal fails, the loop goes on, and the next run finds the copy again.
        if (!QFile::remove(copy.path))
            QZ_LOG_ERROR(QStringLiteral("\U0001FAA2 Failed to remove other versions at ") + copy.path
                         + QStringLiteral(": cannot remove"));
    }
    return true;
}

} // namespace tavrel::storage
