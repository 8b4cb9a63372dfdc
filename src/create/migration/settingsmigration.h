#pragma once

#include <QDateTime>
#include <QJsonObject>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::create {

class KVTavrelSettings;

// The values of a previous-generation settings file and of the user defaults
// of that generation, as the shared settings record ("settings") and this
// device's settings record ("local") of the converted library. Every row of
// the old settings is written, its default where the old value is missing or
// of another kind, and the shared record is marked as migrated: the values
// travel in the library's first transaction (sealed with it), so the file is
// read once, by the conversion, and never at an opening.
// Laid over a new library's starting records (initialChanges): a key that
// is absent keeps the new library's value (the tax rates of the region when
// the old list is unreadable), a null one clears the field.
struct MigratedSettings
{
    QJsonObject shared;
    QJsonObject local;
};

MigratedSettings migratedSettings(const KVTavrelSettings &file, const tavrel::foundation::QzUserDefaults &defaults,
                                  const QDateTime &now);

} // namespace tavrel::create
