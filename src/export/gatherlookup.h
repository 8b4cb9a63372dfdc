#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tavrel::model {
class BaseSchema;
class CategorySchema;
class ContactSchema;
class DocumentSchema;
class LibraryContext;
class ManagedObjectContext;
} // namespace tavrel::model

namespace tavrel::exports {

// What the rows and JSON forms of a set of documents name besides the
// documents themselves, read once for all of them: their contacts and
// categories (one query for each kind, when first needed, instead of a
// query per document), the library of their context and the local time
// zone. Each answer is what the model's own look-up gives for that document
// within the step that made the lookup; a document of another context, or whose reference is not
// among those read, is looked up the model's way.
//
// It holds records of the documents' context: made and used on its queue
// within one turn of it (a step of the export), never kept beyond.
class GatherLookup
{
public:
    explicit GatherLookup(const QList<const tavrel::model::DocumentSchema *> &docs);
    explicit GatherLookup(const QList<tavrel::model::DocumentSchema *> &docs);

    const tavrel::model::ContactSchema *contact(const tavrel::model::DocumentSchema &doc);
    const tavrel::model::CategorySchema *category(const tavrel::model::DocumentSchema &doc);
    // The titles with the model's cache of titles, reading the records only
    // for a title it does not hold.
    std::optional<QString> contactTitle(const tavrel::model::DocumentSchema &doc);
    std::optional<QString> categoryTitle(const tavrel::model::DocumentSchema &doc);
    std::shared_ptr<tavrel::model::LibraryContext> library(const tavrel::model::DocumentSchema &doc);
    // The system's zone as it was when the lookup was made; invalid when it
    // could not be resolved, which the date texts take as "convert each".
    const QTimeZone &localZone() const { return m_localZone; }

private:
    struct Found
    {
        bool read = false;
        QSet<QString> asked;
        QHash<QString, const tavrel::model::BaseSchema *> records;
    };
    // The table's answer (which may be none), or nothing where the model
    // is to be asked.
    std::optional<const tavrel::model::BaseSchema *> found(Found &table, bool contacts,
                                                           const tavrel::model::DocumentSchema &doc);
    void read(Found &table, bool contacts);

    QList<const tavrel::model::DocumentSchema *> m_docs;
    tavrel::model::ManagedObjectContext *m_context = nullptr;
    Found m_contacts;
    Found m_categories;
    std::optional<std::shared_ptr<tavrel::model::LibraryContext>> m_library;
    QTimeZone m_localZone;
};

} // namespace tavrel::exports
