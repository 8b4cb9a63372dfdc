/*
 * Keeps a document's tags as JSON text of tag uids and translates between that text, tag records
 * and titles. Title-based changes first turn each title into a uid, creating tags as needed, and
 * then write the de-duplicated list back. Reading goes the other way: uids are parsed from the
 * text and fetched as live records, from which the display string is built. A title-to-uid cache
 * in the workspace shortens repeated look-ups, and it is checked against the records on each use.
 * The document itself is not saved here.
 */
#include "model/records/documenttags.h"

#include "model/context/appworkspace.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/tagschema.h"
#include "model/json/tagsjson.h"

#include "foundation/log.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace tavrel::model {

namespace {

// Keeps "no text stored" apart from an empty text, which is passed on as a value.
std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// A record without a title matches nothing, not even an empty title.
bool titleMatches(const QString &recordTitle, const QString &title)
{
    return !recordTitle.isNull() && qzFoldedForComparison(recordTitle) == qzFoldedForComparison(title);
}

// May insert tags, since it asks for creation. Titles that yield no uid, such as empty ones, are
// skipped, so the result can be shorter than the input.
QStringList uidsOfTitles(const DocumentSchema &doc, const QStringList &titles)
{
    QStringList uids;
    for (const QString &title : titles) {
        if (const auto uid = qzGetOrCreateTagUID(doc.managedObjectContext(), title, true))
            uids.append(*uid);
    }
    return uids;
}

} // namespace

// Decomposing first splits an accented letter into its base letter and a combining mark, which the
// loop can then drop: "Café" becomes "Cafe" plus a mark, then "cafe". Without that step a
// precomposed letter would keep its accent.
QString qzFoldedForComparison(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

std::optional<QString> qzGetOrCreateTagUID(ManagedObjectContext *moc, const QString &title, bool create)
{
    if (!moc) {
        QZ_LOG_WARNING(QStringLiteral("No managed object context provided"));
        return std::nullopt;
    }
    if (title.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Attempted to get or create tag with empty title"));
        return std::nullopt;
    }
    const auto workspace = moc->workspace();
    if (!workspace) {
        QZ_LOG_WARNING(QStringLiteral("No workspace found for managed object context"));
        return std::nullopt;
    }
    if (const auto cached = workspace->cachedTagUid(title)) {
        // The cached uid may belong to a tag that has since been renamed or deleted, so the record
        // has to confirm the title. A stale entry is forgotten and the normal look-up follows.
        const TagSchema *tag = TagSchema::qzGetRecord(moc, *cached);
        if (tag && titleMatches(tag->title(), title))
            return cached;
        workspace->forgetTagTitle(title);
    }
    // Caches a uid under the title as the caller spelled it. A tag without a uid can't be
    // referenced, so any entry for the title is dropped and nothing is returned.
    const auto remember = [&](const TagSchema *tag) -> std::optional<QString> {
        if (tag->uid().isNull()) {
            workspace->forgetTagTitle(title);
            return std::nullopt;
        }
        workspace->cacheTagUid(title, tag->uid());
        return tag->uid();
    };
    // The caller's own context is searched first, which avoids going to the top context's queue
    // when the tag is already visible here.
    if (const TagSchema *tag = TagSchema::qzGetRecordWithTitle(moc, title))
        return remember(tag);
    if (!create)
        return std::nullopt;

    // Look-up and insertion happen together on the top context's queue,
    // which every context of the library shares, so two callers asking for
    // one new title at once get one tag. A main-thread caller runs this in
    // place; nothing here waits while holding a lock.
    ManagedObjectContext *top = qzTopContext(moc);
    return top->performAndWaitResult([&]() -> std::optional<QString> {
        // The search is repeated on the shared queue because another caller may have inserted the
        // tag since the first one; that tag is then reused.
        if (const TagSchema *tag = TagSchema::qzGetRecordWithTitle(top, title))
            return remember(tag);
        TagSchema *tag = TagSchema::qzInsert(top, QString(), title);
        if (!tag)
            return std::nullopt;
        // A child context finds the new tag in its parent; the top context
        // is saved at once only when it is the caller's own context.
        if (top == moc)
            top->qzSaveAndHandleError();
        return remember(tag);
    });
}

QStringList qzTagsUIDList(const DocumentSchema &doc) { return qzTagUIDsFromJSONText(optionalText(doc.tagsJson())); }

QList<TagSchema *> qzTags(const DocumentSchema &doc)
{
    const QString text = doc.tagsJson();
    if (text.isNull())
        return {};
    const QStringList uids = qzTagUIDsFromJSONText(text);
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc) {
        QZ_LOG_WARNING(QStringLiteral("#tags no moc found for ") + text);
        return {};
    }
    if (uids.isEmpty())
        return {};
    // Fetched in one query for all uids. The predicate leaves deleted tags out, so the result can
    // be shorter than the uid list and need not follow its order.
    const QList<TagSchema *> tags = moc->qzFetchRecords<TagSchema>(
        qzPredicateExcludingDeleted(QStringLiteral("uid IN %@"), {QVariant(uids)}));
    if (tags.size() != uids.size()) {
        QSet<QString> found;
        for (const TagSchema *tag : tags)
            found.insert(tag->uid());
        QStringList missing;
        for (const QString &uid : uids) {
            if (!found.contains(uid))
                missing.append(QLatin1Char('"') + uid + QLatin1Char('"'));
        }
        const QString docUid = doc.uid().isNull() ? QStringLiteral("?") : doc.uid();
        QZ_LOG_USER_INFO(QStringLiteral("Missing tags for UIDs [") + missing.join(QStringLiteral(", "))
                         + QStringLiteral("] in document ") + docUid
                         + QStringLiteral(". This is not critical and can happen if tags were deleted, but are still referenced."));
    }
    return tags;
}

QString qzTagsAsCommaSeparatedString(const DocumentSchema &doc)
{
    QStringList titles;
    for (const TagSchema *tag : qzTags(doc)) {
        if (!tag->title().isNull())
            titles.append(tag->title());
    }
    // A default QCollator follows the user's locale, so accented titles sort where a reader
    // expects them and not by code point.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(titles.begin(), titles.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return titles.join(QStringLiteral(", "));
}

// Null pointers and tags without a uid are skipped, and duplicates are removed before the text is
// written.
void setQzTags(DocumentSchema &doc, const QList<TagSchema *> &tags)
{
    QStringList uids;
    for (const TagSchema *tag : tags) {
        if (tag && !tag->uid().isNull())
            uids.append(tag->uid());
    }
    doc.setTagsJson(qzTagsJSONText(qzUniqued(uids)));
}

void qzSetTags(DocumentSchema &doc, const QStringList &titles)
{
    doc.setTagsJson(qzTagsJSONText(qzUniqued(uidsOfTitles(doc, titles))));
}

// The document's present uids come first and the new ones are appended, so a title whose tag is
// already set doesn't produce a second entry.
void qzAddTags(DocumentSchema &doc, const QStringList &titles)
{
    doc.setTagsJson(qzTagsJSONText(qzUniqued(qzTagsUIDList(doc) + uidsOfTitles(doc, titles))));
}

// Edits the stored text directly instead of rebuilding it from the uid list, which is how the
// other entries survive.
void qzSetTag(DocumentSchema &doc, const QString &uid, bool enabled)
{
    doc.setTagsJson(qzTagsJSONTextSetting(optionalText(doc.tagsJson()), {uid}, enabled));
}

} // namespace tavrel::model
