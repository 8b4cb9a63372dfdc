/*
 * Describes the tag entity to the base schema and builds its fetch requests.
 */
#include "model/tagschema.h"

#include "model/fetchrequest.h"

namespace model {

TagSchema::TagSchema() : BaseSchema(EntityDescription::of(EntityKind::tag)) {}

FetchRequest TagSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace model
