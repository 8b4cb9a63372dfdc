/*
 * Decides whether a copy of a library may go to a chosen place, readies that place, and clears it
 * again after a failure. The refusal checks compare both paths with their links resolved, so two
 * spellings of one folder count as one, and they change nothing on disk. prepareEmptyTarget
 * reports through *created whether it made the folder; the caller has to keep that value, since
 * removeWrittenTarget uses it to choose between deleting the folder and emptying it.
 */
#include "create/copytarget.h"

#include "create/statecreate.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tavrel::create {

namespace {

// The canonical form of a path that may not exist yet: the nearest existing
// ancestor resolved through its links, the rest appended as given.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    // Climbs until something exists, collecting the names passed. With /data/link pointing to
    // /srv/lib and nothing below it, /data/link/a/b leaves a and b in rest and gives /srv/lib/a/b.
    // The root is its own parent, which ends the loop.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            break;
        rest.prepend(info.fileName());
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    for (const QString &part : rest)
        canonical = QDir(canonical).filePath(part);
    return QDir::cleanPath(canonical);
}

bool isInside(const QString &inner, const QString &outer)
{
    // The added slash keeps siblings apart: /srv/lib2 does not start with /srv/lib/. The root
    // already ends in a slash, and a second one would match nothing.
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

} // namespace

std::optional<QString> copyTargetRefusal(const QString &sourceRoot, const QString &target)
{
    if (target.isEmpty())
        return QStringLiteral("No place was chosen for the copy.");
    const QString source = resolvedPath(sourceRoot);
    const QString place = resolvedPath(target);
    if (place == source)
        return QStringLiteral("A copy cannot be saved in place of the library it copies.");
    if (isInside(place, source))
        return QStringLiteral("A copy cannot be saved inside the library it copies.");
    if (isInside(source, place))
        return QStringLiteral("A copy cannot be saved in place of a folder that holds the library it copies.");
    return std::nullopt;
}

std::optional<QString> copyRefusal(const QString &sourceRoot, const QString &target,
                                   const std::optional<QString> &password)
{
    if (auto refusal = copyTargetRefusal(sourceRoot, target))
        return refusal;
    if (password && qzPerceivedLength(*password) < kMinimumPasswordLength)
        return QStringLiteral("The password of a sealed copy needs at least %1 characters.")
            .arg(kMinimumPasswordLength);
    return std::nullopt;
}

bool prepareEmptyTarget(const QString &target, bool *created, QString *error)
{
    *created = false;
    const QFileInfo info(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir() || info.isSymLink()) {
            *error = QStringLiteral("There is already an item at ") + target;
            return false;
        }
        if (!QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            *error = QStringLiteral("The folder is not empty: ") + target;
            return false;
        }
        return true;
    }
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("The folder could not be created: ") + target;
        return false;
    }
    *created = true;
    return true;
}

void removeWrittenTarget(const QString &target, bool created)
{
    QDir dir(target);
    if (created) {
        dir.removeRecursively();
        return;
    }
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link; descending into it would delete files outside
        // the target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace tavrel::create
