#pragma once

#include <QDateTime>

#include <optional>

namespace tavrel::model {
class ManagedObjectContext;
class SettingsSchema;
}

namespace tavrel::sidebar {

// The moment of the last "Reset List" of Recent Imports, kept in the shared
// settings as seconds since 1970 (0: the list groups by the last day).
// Reads on the caller's queue of moc, without creating the settings record;
// nothing when the library has none.
std::optional<double> storedRecentImportsReset(tavrel::model::ManagedObjectContext &moc);
// Writes the moment to the whole second (an invalid moment writes 0); not saved.
void storeRecentImportsReset(tavrel::model::SettingsSchema &settings, const QDateTime &moment);

} // namespace tavrel::sidebar
