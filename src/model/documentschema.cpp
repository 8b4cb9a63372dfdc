/*
 * Ties document records to their entity description and builds fetch requests by the entity's
 * name.
 */
#include "model/documentschema.h"

#include "model/fetchrequest.h"

namespace tavrel::model {

DocumentSchema::DocumentSchema() : BaseSchema(EntityDescription::of(EntityKind::document)) {}

FetchRequest DocumentSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
