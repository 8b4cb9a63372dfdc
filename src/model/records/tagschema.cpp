/*
 * Binds the tag record to its entity description and supplies its fetch request.
 */
#include "model/records/tagschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

TagSchema::TagSchema() : BaseSchema(EntityDescription::of(EntityKind::tag)) {}

FetchRequest TagSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
