#include "export/gatherlookup.h"

#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/store/fetchrequest.h"

#include <QDateTime>

namespace tavrel::exports {

using tavrel::model::BaseSchema;
using tavrel::model::CategorySchema;
using tavrel::model::ContactSchema;
using tavrel::model::DocumentSchema;
using tavrel::model::EntityKind;

namespace {

// Bound values per query, well below SQLite's limit on them.
constexpr qsizetype kUidsPerQuery = 500;

QString referenceOf(const DocumentSchema &doc, bool contacts) { return contacts ? doc.contact() : doc.category(); }

// Qt names the system's zone from TZ or the link /etc/localtime is; where
// it cannot, it takes UTC while the C library still reads the zone file,
// and a copied zone file beside a stale zone name can agree now and differ
// in the other season. A zone that disagrees with the C library's local
// time now, in winter or in summer is not used.
QTimeZone systemZoneAsLocalTimeHasIt()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return QTimeZone();
    const QDateTime now = QDateTime::currentDateTime();
    const int year = now.date().year();
    for (const QDateTime &at : {now, QDateTime(QDate(year, 1, 15), QTime(12, 0)), QDateTime(QDate(year, 7, 15), QTime(12, 0))})
        if (zone.offsetFromUtc(at) != at.offsetFromUtc())
            return QTimeZone();
    return zone;
}

} // namespace

GatherLookup::GatherLookup(const QList<const DocumentSchema *> &docs)
    : m_docs(docs), m_localZone(systemZoneAsLocalTimeHasIt())
{
    for (const DocumentSchema *doc : m_docs)
        if (doc && !doc->isDeleted() && doc->managedObjectContext()) {
            m_context = doc->managedObjectContext();
            break;
        }
}

GatherLookup::GatherLookup(const QList<DocumentSchema *> &docs)
    : GatherLookup(QList<const DocumentSchema *>(docs.begin(), docs.end()))
{
}

void GatherLookup::read(Found &table, bool contacts)
{
    table.read = true;
    if (!m_context || !m_context->persistentStoreCoordinator())
        return;
    for (const DocumentSchema *doc : m_docs)
        if (doc && !doc->isDeleted() && doc->managedObjectContext() == m_context)
            if (const QString uid = referenceOf(*doc, contacts); !uid.isEmpty())
                table.asked.insert(uid);
    const EntityKind kind = contacts ? EntityKind::contact : EntityKind::category;
    const QStringList uids(table.asked.begin(), table.asked.end());
    for (qsizetype from = 0; from < uids.size(); from += kUidsPerQuery) {
        tavrel::model::FetchRequest request(tavrel::model::EntityDescription::of(kind).name());
        request.predicate = tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE) AND uid IN %@"),
                                                             {QVariant(uids.mid(from, kUidsPerQuery))});
        m_context->performAndWait([&] {
            // The first record of a uid, as a look-up of that uid alone
            // with a limit of one keeps it.
            for (const BaseSchema *record : m_context->execute(request))
                if (const QString uid = record->uid(); !table.records.contains(uid))
                    table.records.insert(uid, record);
        });
    }
}

std::optional<const BaseSchema *> GatherLookup::found(Found &table, bool contacts, const DocumentSchema &doc)
{
    // Only a live document of the lookup's context whose reference was
    // among those read is answered from the table.
    const QString uid = referenceOf(doc, contacts);
    if (doc.isDeleted() || doc.managedObjectContext() != m_context || uid.isEmpty())
        return std::nullopt;
    if (!table.read)
        read(table, contacts);
    if (!table.asked.contains(uid))
        return std::nullopt;
    const auto it = table.records.constFind(uid);
    if (it == table.records.constEnd())
        return nullptr;
    const EntityKind kind = contacts ? EntityKind::contact : EntityKind::category;
    return (*it)->entity().kind() == kind ? *it : nullptr;
}

const ContactSchema *GatherLookup::contact(const DocumentSchema &doc)
{
    if (const auto record = found(m_contacts, true, doc))
        return static_cast<const ContactSchema *>(*record);
    return tavrel::model::qzContact(doc);
}

const CategorySchema *GatherLookup::category(const DocumentSchema &doc)
{
    if (const auto record = found(m_categories, false, doc))
        return static_cast<const CategorySchema *>(*record);
    return tavrel::model::qzCategory(doc);
}

std::optional<QString> GatherLookup::contactTitle(const DocumentSchema &doc)
{
    return tavrel::model::qzContactTitle(doc, [&] { return contact(doc); });
}

std::optional<QString> GatherLookup::categoryTitle(const DocumentSchema &doc)
{
    return tavrel::model::qzCategoryTitle(doc, [&] { return category(doc); });
}

std::shared_ptr<tavrel::model::LibraryContext> GatherLookup::library(const DocumentSchema &doc)
{
    if (doc.managedObjectContext() != m_context || !m_context)
        return tavrel::model::LibraryContext::of(doc.managedObjectContext());
    if (!m_library)
        m_library = tavrel::model::LibraryContext::of(m_context);
    return *m_library;
}

} // namespace tavrel::exports
