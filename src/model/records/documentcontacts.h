#pragma once

#include "model/store/attribute.h"
#include "model/predicates/predicate.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavrel::model {

class BaseSchema;
class CategorySchema;
class ContactSchema;
class DocumentSchema;

// A document refers to its contact and category by uid text. These give
// the records and their (cached) titles, assign them by title or uid with
// the rules that let a contact drive other fields, and propose a contact
// from documents that share the content key. Used on the document
// context's queue; the caller saves.

ContactSchema *qzContact(const DocumentSchema &doc);
CategorySchema *qzCategory(const DocumentSchema &doc);
std::optional<QString> qzContactTitle(const DocumentSchema &doc);
std::optional<QString> qzCategoryTitle(const DocumentSchema &doc);
// The same titles, where a title not cached comes from the record found()
// gives for the document's uid (nullptr: none), so that a caller reading
// many documents can look their records up in one go. found() is asked
// only for a live document with a uid whose title is not cached.
std::optional<QString> qzContactTitle(const DocumentSchema &doc, const std::function<const ContactSchema *()> &found);
std::optional<QString> qzCategoryTitle(const DocumentSchema &doc, const std::function<const CategorySchema *()> &found);

// The live record of that kind whose title matches (blanks collapsed, case
// and accents ignored), else a new one with that title and the uid (or a
// fresh uid). A child context creates it in its parent, which is saved.
BaseSchema *qzAssignByTitle(DocumentSchema &doc, EntityKind kind, const QString &title,
                            const std::optional<QString> &uid = std::nullopt);
void qzAssignContactWithTitle(DocumentSchema &doc, const QString &title);
void qzAssignCategoryWithTitle(DocumentSchema &doc, const QString &title);
// Sets the contact, the category its other documents use most and, when
// asked, the contact's default kind; can spread both to the unassigned
// documents with the same content key.
void qzAssignContact(DocumentSchema &doc, const std::optional<QString> &uid, bool applyToSimilar = false,
                     bool adoptKind = false);
// Sets the category and gives it to the contact's uncategorised documents.
void qzAssignCategory(DocumentSchema &doc, const std::optional<QString> &uid);

// The most frequent text value of key among the documents matching predicate,
// counted in the store as one grouped query.
std::optional<QString> qzMostUsedValue(const DocumentSchema &doc, const QString &key, const Predicate &predicate);
// The contact most used by the other live documents with this content key.
std::optional<QString> qzContactUidFromSimilarDocument(const DocumentSchema &doc);

// Deleting or restoring a contact or category drops its cached title and
// clears the reference on the documents that carry it, except locked ones.
void qzRegisterContactCategoryDeletion();

} // namespace tavrel::model
