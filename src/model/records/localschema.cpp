/*
 * Binds the device settings record to its entity description and names that entity for fetches.
 */
#include "model/records/localschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

LocalSchema::LocalSchema() : BaseSchema(EntityDescription::of(EntityKind::local)) {}

FetchRequest LocalSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
