/*
 * Turns documents into the array of their JSON forms and that array into the bytes of a file; one
 * GatherLookup serves the whole list, so contacts and categories can come from shared queries
 * instead of one per document.
 */
#include "export/jsonexport.h"

#include "export/gatherlookup.h"

#include "foundation/qzjson.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"

namespace tavrel::exports {

tavrel::foundation::QzJSONValue::Array documentJSONItems(const QList<const tavrel::model::DocumentSchema *> &docs)
{
    GatherLookup lookup(docs);
    return documentJSONItems(docs, lookup);
}

tavrel::foundation::QzJSONValue::Array documentJSONItems(const QList<const tavrel::model::DocumentSchema *> &docs,
                                                         GatherLookup &lookup)
{
    tavrel::foundation::QzJSONValue::Array items;
    items.reserve(static_cast<std::size_t>(docs.size()));
    // A null entry is skipped, so three pointers with one null give two items, and positions need
    // not match the input.
    for (const tavrel::model::DocumentSchema *doc : docs)
        if (doc)
            items.emplace_back(tavrel::model::toJSONObject(
                *doc, tavrel::model::JSONFormRecords{lookup.contact(*doc), lookup.category(*doc), lookup.library(*doc)}));
    return items;
}

QByteArray documentsJSONBytes(const tavrel::foundation::QzJSONValue::Array &items)
{
    return tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(items), false);
}

} // namespace tavrel::exports
