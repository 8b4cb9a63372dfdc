/*
 * Finds, names, creates and lists local files and folders, given as file URLs or paths. Tests and
 * conversions report failure as false, an empty result or nothing, whereas the functions that
 * create folders throw QzThrowException. The folder test underlies the package test and both
 * directory walks, and the display form of a path builds on the normalised one. Bookmarks are
 * written and read back by two functions that share one prefix.
 */
#include "foundation/qzfiles.h"

#include "foundation/log.h"
#include "foundation/qzid.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tavrel::foundation {

QStringList qzDistributedFilePath(std::int64_t index, std::int64_t maxEntriesPerFolder)
{
    if (index < 0) {
        QZ_LOG_ERROR(QStringLiteral("Only numbers >= 0 supported"));
        return {};
    }
    if (maxEntriesPerFolder < 2) {
        // A base below 2 never ends (1) or divides by zero (0).
        QZ_LOG_ERROR(QStringLiteral("Only folder sizes >= 2 supported"));
        return {};
    }
    // Writes the index as digits in base maxEntriesPerFolder, highest first, with the number of
    // digits in front. With 100 entries per folder, 1234 gives 34, then 12, and so the path
    // 2/12/34.
    QStringList parts;
    std::int64_t n = index;
    // The body runs at least once, so index 0 still gets a digit and becomes 1/0.
    do {
        parts.prepend(QString::number(n % maxEntriesPerFolder));
        n /= maxEntriesPerFolder;
    } while (n > 0);
    // The leading count separates paths of different depth: 12 is 1/12 and 1234 is 2/12/34.
    // Without it, "12" would have to be a file and a folder in the same place.
    parts.prepend(QString::number(parts.size()));
    return parts;
}

bool qzIsExistingFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // QFileInfo looks through links, so a link to a file counts and a dangling link does not.
    return info.exists() && !info.isDir();
}

bool qzIsReadableFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    return info.exists() && !info.isDir() && info.isReadable();
}

bool qzIsExistingFolder(const QUrl &url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

bool qzIsPackage(const QUrl &url)
{
    if (!qzIsExistingFolder(url))
        return false;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix();
    // Only the part after the last dot counts, and case matters: "x.app" is a package, "x.APP" an
    // ordinary folder.
    return suffix == QLatin1String("tavrelhub") || suffix == QLatin1String("app")
           || suffix == QLatin1String("bundle");
}

namespace {

void ensureFolderAt(const QUrl &url, const QString &path)
{
    // The URL is tested before path is used, because both callers pass an empty path for a URL
    // that is not local.
    if (!url.isLocalFile()) {
        const QString message = url.toString() + QStringLiteral(" is not a file URL");
        QZ_LOG_ERROR(message);
        throw QzThrowException{message};
    }
    // exists() is false for a link whose target is gone; the second test leaves such a link alone
    // instead of passing it to mkpath().
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    if (!QDir().mkpath(path))
        throw QzThrowException{QStringLiteral("Could not create folder ") + path};
}

} // namespace

void qzEnsureFolder(const QUrl &url)
{
    ensureFolderAt(url, url.isLocalFile() ? url.toLocalFile() : QString());
}

void qzEnsureFolderForFile(const QUrl &url)
{
    // Takes the parent folder: for /a/b/c.txt it ensures /a/b, and the file itself is not created.
    ensureFolderAt(url, url.isLocalFile() ? QFileInfo(url.toLocalFile()).absolutePath() : QString());
}

std::optional<QString> qzFilePathFromAny(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    // Text is taken as a path and returned unchanged, so a string starting with "file:" is not
    // decoded.
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return std::nullopt;
}

namespace {
// Part of the stored form: data written with another prefix is rejected by
// qzFileURLFromReference().
const QByteArray kBookmarkPrefix = QByteArrayLiteral("tavrel-bookmark:");
}

std::optional<QUrl> qzFileURLFromReference(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QUrl>()) {
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            return url;
        return std::nullopt;
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        const QByteArray data = value.toByteArray();
        // Data without the prefix becomes an empty URL, so foreign data and bookmarks of non-local
        // URLs fail in the same branch. The warning carries the size only, not the content.
        const QUrl url = data.startsWith(kBookmarkPrefix)
                             ? QUrl(QString::fromUtf8(data.mid(kBookmarkPrefix.size())))
                             : QUrl();
        if (!url.isLocalFile()) {
            QZ_LOG_WARNING(QStringLiteral("qzFileURL bookmark extraction for %1 bytes failed: not a bookmark")
                               .arg(data.size()));
            return std::nullopt;
        }
        return url;
    }
    // fromLocalFile() treats the text as a plain path, so "#" or "%" in a file name is not read as
    // URL syntax. Whether the file exists is not tested.
    if (type == QMetaType::fromType<QString>())
        return QUrl::fromLocalFile(value.toString());
    return std::nullopt;
}

std::optional<QByteArray> qzFileSecureBookmark(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    if (!url->isLocalFile()) {
        QZ_LOG_WARNING(QStringLiteral("qzFileSecureBookmark creation for %1 failed: not a file URL")
                           .arg(url->toString()));
        return std::nullopt;
    }
    return kBookmarkPrefix + url->toString(QUrl::FullyEncoded).toUtf8();
}

std::optional<QString> qzGetNormalizedPath(const std::optional<QString> &path)
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    const QString input = *path;
    // A relative path is taken from the current working folder, so the result depends on it.
    const QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(input));
    // Resolve links for the part of the path that exists; the rest is kept.
    QString resolved = QFileInfo(absolute).canonicalFilePath();
    // canonicalFilePath() is empty when the path does not exist, as for a file still to be saved.
    // The loop then moves names from head to tail until head exists. If /link leads to /real,
    // /link/new/f.txt passes through /link/new to /link and gives /real/new/f.txt.
    if (resolved.isEmpty()) {
        QString head = absolute;
        QString tail;
        while (!head.isEmpty() && head != QLatin1String("/")) {
            const QFileInfo info(head);
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty()) {
                resolved = QDir::cleanPath(canonical + tail);
                break;
            }
            tail = QLatin1Char('/') + info.fileName() + tail;
            head = info.path();
        }
        // No parent below the root exists either, so there is no link to resolve.
        if (resolved.isEmpty())
            resolved = absolute;
    }
    if (resolved.trimmed().isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("qzNormalizePath resulted in empty path for input '%1'").arg(input));
        return std::nullopt;
    }
    // Callers can rely on a leading slash in any path they receive.
    if (!resolved.startsWith(QLatin1Char('/'))) {
        QZ_LOG_WARNING(
            QStringLiteral("qzNormalizePath resulted in relative path for input '%1': %2").arg(input, resolved));
        return std::nullopt;
    }
    return resolved;
}

std::optional<QString> qzGetLastPathComponent(const std::optional<QString> &path)
{
    if (!path || path->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("qzLastPathComponent received nil or empty path"));
        return std::nullopt;
    }
    QString p = *path;
    // Stopping at one character keeps the root: "/a/b/" gives "b", while "//" shrinks to "/" and
    // is returned as such.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString qzDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported folder may not exist on disk, so the home folder stands in for it.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString qzDisplayPath(const QString &path)
{
    // A path that cannot be normalised is shown as it was given.
    const QString normalized = qzGetNormalizedPath(path).value_or(path);
    static const QString cloudMarker = QStringLiteral("com~apple~CloudDocs");
    // Tested before the home folder: where this folder lies inside the home, the path would
    // otherwise be shortened by the home rule. ".../com~apple~CloudDocs/Notes/a.txt" becomes
    // "iCloud Drive/Notes/a.txt".
    const qsizetype cloud = normalized.indexOf(cloudMarker);
    if (cloud >= 0)
        return QStringLiteral("iCloud Drive") + normalized.mid(cloud + cloudMarker.size());
    // The normalised path has its links resolved, so the home folder is
    // compared in that form too.
    const QString rawHome = QDir::homePath();
    const QString canonicalHome = QFileInfo(rawHome).canonicalFilePath();
    for (const QString &home : {canonicalHome, rawHome}) {
        // The added slash makes the match end at a folder name, so /home/me2 is not shortened for
        // the home /home/me. A home of "/" is left out because it would match every absolute path.
        // The mark that replaces the home is not the ASCII tilde, so the result is for reading,
        // not for opening files.
        if (!home.isEmpty() && home != QLatin1String("/")
            && (normalized == home || normalized.startsWith(home + QLatin1Char('/'))))
            return QString(QChar(0x02DC)) + normalized.mid(home.size());
    }
    return normalized;
}

std::vector<QUrl> qzListAllVisibleFiles(const QUrl &folder)
{
    std::vector<QUrl> result;
    if (!qzIsExistingFolder(folder))
        return result;
    // Manual walk so that packages can be skipped as a whole.
    std::vector<QString> pending{folder.toLocalFile()};
    // Walks depth first with its own stack, so deep trees do not use up the call stack. A folder's
    // files come before those of its subfolders, each group in name order.
    while (!pending.empty()) {
        const QString dir = pending.back();
        pending.pop_back();
        // Links are not followed: a link to a parent folder would never end.
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::NoSymLinks, QDir::Name);
        std::vector<QString> subfolders;
        for (const QFileInfo &info : entries) {
            const QString name = info.fileName();
            if (name.startsWith(QLatin1Char('.')))
                continue;
            if (info.isDir()) {
                // Neither a package nor its contents are listed. Only subfolders are tested, so a
                // package passed as the starting folder is itself walked.
                if (!qzIsPackage(QUrl::fromLocalFile(info.filePath())))
                    subfolders.push_back(info.filePath());
                continue;
            }
            // QDir::System also lets pipes, sockets and devices into the list; isFile() drops
            // them.
            if (!info.isFile() || name == QLatin1String("Icon"))
                continue;
            result.push_back(QUrl::fromLocalFile(info.filePath()));
        }
        // pending is taken from the back, so the reversed order makes the first name the next
        // folder visited.
        std::reverse(subfolders.begin(), subfolders.end());
        pending.insert(pending.end(), subfolders.begin(), subfolders.end());
    }
    return result;
}

std::int64_t qzCountFilesRecursively(const QUrl &folder, bool ignoringSystemFiles)
{
    if (!qzIsExistingFolder(folder))
        return 0;
    std::int64_t count = 0;
    // Unlike qzListAllVisibleFiles(), this walk has no package test, so files inside packages are
    // counted and the two totals can differ.
    QDirIterator it(folder.toLocalFile(), QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        const QString name = info.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // Dot files are left out in either case; these names only with the flag set. The
        // comparison is case-sensitive.
        if (ignoringSystemFiles
            && (name == QLatin1String("Thumbs.db") || name == QLatin1String("desktop.ini")
                || name.endsWith(QLatin1String(".tmp"))))
            continue;
        ++count;
    }
    return count;
}

bool qzSetReadOnly(const QUrl &url, bool readOnly)
{
    if (!url.isLocalFile())
        return false;
    QFile file(url.toLocalFile());
    if (!file.exists())
        return false;
    QFileDevice::Permissions perms = file.permissions();
    // Owner and user flags are changed together, since on Unix either one stands for the owner's
    // write bit. Group and other permissions stay as they were.
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    perms = readOnly ? (perms & ~writable) : (perms | writable);
    return file.setPermissions(perms);
}

QString qzMakeTemporaryFolder(const QString &prefix)
{
    // Made new (never an existing folder or link someone placed there) and
    // readable by the owner only, as the shared temporary folder demands.
    const QDir temp(QDir::tempPath());
    // mkdir() fails when the name is already taken, so each attempt uses a new id and three
    // failures end in the exception. The folder belongs to the caller; nothing here removes it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString path = temp.filePath(prefix + qzNewId());
        if (QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return path;
    }
    throw QzThrowException{QStringLiteral("Could not create a temporary folder in ") + temp.path()};
}

} // namespace tavrel::foundation
