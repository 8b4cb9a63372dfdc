/*
 * Ties contact records to the contact entity's description and makes fetch requests for them.
 */
#include "model/contactschema.h"

#include "model/fetchrequest.h"

namespace model {

ContactSchema::ContactSchema() : BaseSchema(EntityDescription::of(EntityKind::contact)) {}

FetchRequest ContactSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace model
