/*
 * Sets up document type records with their entity description and supplies the fetch request for
 * that entity.
 */
#include "model/documenttypeschema.h"

#include "model/fetchrequest.h"

namespace tavrel::model {

DocumentTypeSchema::DocumentTypeSchema() : BaseSchema(EntityDescription::of(EntityKind::documentType)) {}

FetchRequest DocumentTypeSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
