/*
 * Turns rendered export templates into relative file names and gives each document of a batch a
 * name of its own. A batch first forgets the names of the one before, then records its own by uid
 * in a process-wide map, where promisedFileName() finds them until the next batch. One mutex
 * guards that map.
 */
#include "storage/qzpromisedfilenames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <mutex>

namespace tavrel::storage {

namespace {

// Must be held for any use of namesByUid(), which does no locking itself.
std::mutex g_lock;
QHash<QString, QString> &namesByUid()
{
    static QHash<QString, QString> names;
    return names;
}

// "/" is not listed because the path is split at it before its characters are tested.
bool isForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("\\:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
}

} // namespace

// For example "/a/../b:c/" splits into "", "a", "..", "b:c" and "", and gives "a/b-c". The result
// may be empty, which callers have to handle.
QString qzSanitizeRelativeFilePath(const QString &path)
{
    QStringList kept;
    for (QString component : path.split(QLatin1Char('/'))) {
        for (QChar &c : component)
            if (isForbidden(c))
                c = QLatin1Char('-');
        // Trimmed before the test for dots, so that " .. " is dropped like "..".
        component = component.trimmed();
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            continue;
        kept << component;
    }
    return kept.join(QLatin1Char('/'));
}

QString qzPromisedFileNameTorso(const std::optional<QString> &renderedTemplate)
{
    if (!renderedTemplate)
        return qzDefaultExportStem;
    QString safe = qzSanitizeRelativeFilePath(*renderedTemplate);
    // One ending is removed, so "a.pdf.pdf" keeps "a.pdf"; "2024/.pdf" leaves "2024/", which has
    // no file name and falls back to the default.
    if (safe.toLower().endsWith(QLatin1String(".pdf")))
        safe.chop(4);
    // A template that was only ".pdf" or only separators leaves nothing.
    if (safe.isEmpty() || safe.endsWith(QLatin1Char('/')))
        return qzDefaultExportStem;
    return safe;
}

// Compares path text only: ".." is resolved without looking at the disk, and links are not
// followed. The "/" after the base matters: from "/out", "../out2/x" becomes "/out2/x", which
// starts with "/out" but not with "/out/".
bool qzIsInsideFolder(const QString &folder, const QString &relativePath)
{
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relativePath);
    return joined.startsWith(base + QLatin1Char('/'));
}

QStringList QzPromisedFileNames::uniquePromisedFileNames(const std::vector<Entry> &documents, bool withoutFolder,
                                                         const std::optional<QString> &destinationFolder)
{
    // Held for the whole batch, so that promisedFileName() does not see a half-filled map.
    std::lock_guard guard(g_lock);
    QHash<QString, QString> &recorded = namesByUid();
    recorded.clear();
    QStringList names;
    QSet<QString> taken; // lower-case
    const auto isFree = [&](const QString &candidate) {
        if (taken.contains(candidate.toLower()))
            return false;
        return !destinationFolder || !QFileInfo::exists(QDir(*destinationFolder).filePath(candidate));
    };
    for (const Entry &doc : documents) {
        QString name = recorded.contains(doc.uid) ? recorded.value(doc.uid)
                                                  : qzPromisedFileNameTorso(doc.stem) + QStringLiteral(".pdf");
        // Dropping folders can make names equal, "2023/Bill.pdf" and "2024/Bill.pdf" for instance,
        // so it comes before the search for a free name.
        if (withoutFolder && name.contains(QLatin1Char('/'))) {
            const QString last = name.section(QLatin1Char('/'), -1);
            if (!last.isEmpty())
                name = last;
        }
        // Stems are sanitized, so this holds; it is checked because a name
        // outside the destination would write anywhere.
        if (destinationFolder && !qzIsInsideFolder(*destinationFolder, name))
            name = qzDefaultExportStem + QStringLiteral(".pdf");
        // Cuts the four characters of ".pdf", with which every name ends here. Numbers are added
        // to this base, not to the last candidate: "Bill.pdf", "Bill 1.pdf", "Bill 2.pdf".
        const QString base = name.left(name.size() - 4);
        QString candidate = name;
        for (int n = 1; !isFree(candidate); ++n)
            candidate = base + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".pdf");
        names << candidate;
        taken.insert(candidate.toLower());
        recorded.insert(doc.uid, candidate);
    }
    return names;
}

QString QzPromisedFileNames::promisedFileName(const QString &uid, const QString &stem)
{
    {
        std::lock_guard guard(g_lock);
        const auto it = namesByUid().constFind(uid);
        if (it != namesByUid().constEnd())
            return it.value();
    }
    return stem + QStringLiteral(".pdf");
}

} // namespace tavrel::storage
