#include "model/records/documentlock.h"

#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

namespace tavrel::model {

bool qzIsLocked(const DocumentSchema &doc)
{
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc || !doc.confirmed())
        return false;
    const auto mode = moc->performDirectAndWait([moc] {
        const SettingsSchema *settings = qzSettingsSingleton(moc);
        return settings ? int(settings->sRevisionSafetyMode()) : 0;
    });
    return mode.value_or(0) != 0;
}

} // namespace tavrel::model
