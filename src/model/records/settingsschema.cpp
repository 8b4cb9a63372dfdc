/*
 * Binds the shared settings record to its entity description and supplies the fetch request for
 * its entity.
 */
#include "model/records/settingsschema.h"

#include "model/store/fetchrequest.h"

namespace tavrel::model {

SettingsSchema::SettingsSchema() : BaseSchema(EntityDescription::of(EntityKind::settings)) {}

FetchRequest SettingsSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

} // namespace tavrel::model
