/*
 * Binds the contact record to its entity description and builds fetch requests under its class
 * name.
 */
#include "model/records/contactschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

ContactSchema::ContactSchema() : BaseSchema(EntityDescription::of(EntityKind::contact)) {}

FetchRequest ContactSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
