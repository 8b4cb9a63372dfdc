/*
 * Converts between a date and the number held in the shared settings record; on reading, a missing
 * record stays distinct from a stored 0.
 */
#include "sidebar/recentimportsreset.h"

#include "model/settingsrecords.h"
#include "model/settingsschema.h"

namespace tavrel::sidebar {

std::optional<double> storedRecentImportsReset(tavrel::model::ManagedObjectContext &moc)
{
    const auto *settings =
        tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(&moc, tavrel::model::qzSharedSettingsUid());
    if (!settings)
        return std::nullopt;
    return double(settings->sImportDateRecent());
}

void storeRecentImportsReset(tavrel::model::SettingsSchema &settings, const QDateTime &moment)
{
    // The fraction is dropped: 10.9 seconds after the epoch is stored as 10.0.
    settings.setSImportDateRecent(moment.isValid() ? double(moment.toSecsSinceEpoch()) : 0.0);
}

} // namespace tavrel::sidebar
