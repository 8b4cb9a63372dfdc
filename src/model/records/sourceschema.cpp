/*
 * Resolves the folder of an observed source and keeps the result in a cache keyed by uid. subTitle
 * and canDeleteAfterImport both go through folderURL, so they work with the cached address until
 * removeCachedFolderURL drops it, which prepareForDeletion also does. A reader-writer lock guards
 * the cache, letting lookups run side by side.
 */
#include "model/records/sourceschema.h"

#include <QDir>
#include <QHash>

#include <shared_mutex>

#include "foundation/qzfiles.h"
#include "model/context/deviceidentity.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

SourceSchema::SourceSchema() : BaseSchema(EntityDescription::of(EntityKind::source)) {}

FetchRequest SourceSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

namespace {
// Resolved folders by source uid for the whole process. Resolving a bookmark
// may touch the disk; the list reads folderURL on every repaint.
struct FolderURLCache
{
    std::shared_mutex lock;
    QHash<QString, QUrl> urls;
};
FolderURLCache &folderURLCache()
{
    static FolderURLCache cache;
    return cache;
}
} // namespace

QList<SourceSchema *> SourceSchema::qzAllActiveWithMoc(ManagedObjectContext &moc)
{
    return moc.qzFetchRecords<SourceSchema>(
        Predicate::format(QStringLiteral("(deleted_ <> TRUE) AND did == %@"), {qzDeviceId()}));
}

QList<SourceSchema *> SourceSchema::qzAllActiveWithMoc(const std::shared_ptr<ManagedObjectContext> &moc)
{
    return moc ? qzAllActiveWithMoc(*moc) : QList<SourceSchema *>();
}

std::optional<QUrl> SourceSchema::folderURL() const
{
    const QString id = uid();
    // Without a uid there is no cache key, so the path is resolved on each call and the bookmark
    // is not consulted.
    if (id.isEmpty()) {
        if (folderPath().isEmpty())
            return std::nullopt;
        return tavrel::foundation::qzFileURLFromReference(folderPath());
    }
    FolderURLCache &cache = folderURLCache();
    {
        // The shared lock ends with this block, so no lock is held during the slow resolving
        // below. Two threads may then resolve the same uid at once; the later insert simply
        // replaces the earlier one.
        std::shared_lock guard(cache.lock);
        const auto hit = cache.urls.constFind(id);
        if (hit != cache.urls.constEnd())
            return *hit;
    }
    QVariant reference;
    const QString bookmarkText = pattern();
    // Strict Base64: any other character, line breaks too, means the field
    // holds no bookmark and the path is used.
    const auto decoded = QByteArray::fromBase64Encoding(bookmarkText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without error to empty bytes, so it needs its own test to fall through to
    // the path.
    const bool isBase64 = !bookmarkText.isEmpty() && decoded;
    if (isBase64)
        reference = decoded.decoded;
    else if (!folderPath().isEmpty())
        reference = folderPath();
    if (!reference.isValid())
        return std::nullopt;
    const std::optional<QUrl> url = tavrel::foundation::qzFileURLFromReference(reference);
    // Only a success is cached; a folder that could not be resolved is tried again on the next
    // call.
    if (url) {
        std::unique_lock guard(cache.lock);
        cache.urls.insert(id, *url);
    }
    return url;
}

void SourceSchema::removeCachedFolderURL(const std::optional<QString> &uid)
{
    if (!uid)
        return;
    FolderURLCache &cache = folderURLCache();
    std::unique_lock guard(cache.lock);
    cache.urls.remove(*uid);
}

void SourceSchema::prepareForDeletion()
{
    BaseSchema::prepareForDeletion();
    removeCachedFolderURL(uid());
}

QString SourceSchema::subTitle() const
{
    const std::optional<QUrl> url = folderURL();
    if (!url)
        return QString();
    const std::optional<QString> path = tavrel::foundation::qzFilePathFromAny(*url);
    if (!path || path->isEmpty())
        return QString();
    const QString home = QDir::homePath();
    // The slash keeps sibling folders apart: with home /home/user, /home/user/in becomes ~/in, but
    // /home/user2 stays as it is. A home of "/" is left out, as it would match every absolute
    // path.
    if (home != QLatin1String("/") && (*path == home || path->startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path->mid(home.size());
    return *path;
}

bool SourceSchema::canDeleteAfterImport() const
{
    // When the option is already on, the answer is yes without looking at the disk, whatever the
    // folder holds by now.
    if (deleteAfterImport().value_or(false))
        return true;
    const std::optional<QUrl> url = folderURL();
    if (!url || !tavrel::foundation::qzIsExistingFolder(*url))
        return false;
    const QDir folder(url->toLocalFile());
    // An unreadable folder would list no entries and pass for an empty one.
    if (!folder.isReadable())
        return false;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Names starting with a dot do not count: a folder holding just .cache still qualifies, while
    // a single report.pdf rules it out.
    for (const QString &name : names)
        if (!name.startsWith(QLatin1Char('.')))
            return false;
    return true;
}

std::optional<QString> SourceSchema::imageName() const
{
    const std::optional<qint64> m = mode();
    if (!m)
        return std::nullopt;
    if (*m == 0)
        return QStringLiteral("Files");
    if (*m == 1)
        return QStringLiteral("Mail");
    // Any stored mode other than 0 and 1 ends up here.
    return QStringLiteral("Folder");
}

QStringList SourceSchema::keyPathsForValuesAffectingFolderURL()
{
    return {QStringLiteral("pattern"), QStringLiteral("folderPath")};
}

QStringList SourceSchema::keyPathsForValuesAffectingImage()
{
    return {QStringLiteral("mode")};
}

} // namespace tavrel::model
