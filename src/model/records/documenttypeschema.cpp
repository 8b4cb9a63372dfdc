/*
 * Ties the record class to its entity: the constructor passes the description on, fetchRequest the
 * name.
 */
#include "model/records/documenttypeschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

DocumentTypeSchema::DocumentTypeSchema() : BaseSchema(EntityDescription::of(EntityKind::documentType)) {}

FetchRequest DocumentTypeSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
