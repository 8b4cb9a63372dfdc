/*
 * Binds the category record to its entity description and builds fetch requests under its class
 * name.
 */
#include "model/records/categoryschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

CategorySchema::CategorySchema() : BaseSchema(EntityDescription::of(EntityKind::category)) {}

FetchRequest CategorySchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
