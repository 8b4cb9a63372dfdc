#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::model {

class DocumentSchema;
class ManagedObjectContext;
class TagSchema;

// The uid of the live tag titled title (case and accents ignored), made and
// cached when missing and create is set. The per-library cache is checked
// against a live record with a matching title before it is trusted, so a
// renamed or deleted tag is looked up afresh. Concurrent requests for one new
// title yield one tag: creation is serialised on the library's top context,
// and no lock is held while the store is used.
std::optional<QString> qzGetOrCreateTagUID(ManagedObjectContext *moc, const QString &title, bool create = true);

QStringList qzTagsUIDList(const DocumentSchema &doc);
// The live tag records of the document's uids; missing ones are reported to
// the user log and left out.
QList<TagSchema *> qzTags(const DocumentSchema &doc);
// Titles sorted the way the user's locale sorts, ignoring case, joined by ", ".
QString qzTagsAsCommaSeparatedString(const DocumentSchema &doc);

// Replace all tags: from records, or from titles found or created.
void setQzTags(DocumentSchema &doc, const QList<TagSchema *> &tags);
void qzSetTags(DocumentSchema &doc, const QStringList &titles);
// Add tags by title to the present true ones.
void qzAddTags(DocumentSchema &doc, const QStringList &titles);
// Switches one tag on or off, keeping every other entry as it was.
void qzSetTag(DocumentSchema &doc, const QString &uid, bool enabled);

// Text compared the way the store's [cd] comparisons compare.
QString qzFoldedForComparison(const QString &text);

} // namespace tavrel::model
