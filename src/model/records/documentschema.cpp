/*
 * Binds the document record class to its entity description and gives fetch requests for that
 * entity.
 */
#include "model/records/documentschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

DocumentSchema::DocumentSchema() : BaseSchema(EntityDescription::of(EntityKind::document)) {}

FetchRequest DocumentSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
