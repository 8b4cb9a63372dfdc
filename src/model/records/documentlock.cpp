#include "model/records/documentlock.h"

#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/store/fetchrequest.h"
#include "model/store/recordstore.h"
#include "model/predicates/predicate.h"

namespace tavrel::model {

namespace {

// The stored mode, read in moc without creating the settings record: 0 while
// there is none, nothing when the store cannot answer (closed, failing).
std::optional<int> readMode(ManagedObjectContext *moc)
{
    FetchRequest request(SettingsSchema::staticEntityName());
    request.predicate = Predicate::format(QStringLiteral("uid = %@"), {qzSharedSettingsUid()});
    request.fetchLimit = 1;
    const auto mode = moc->performDirectAndWait([&]() -> std::optional<int> {
        if (const auto store = moc->persistentStoreCoordinator(); !store || !store->hasValidStores())
            return std::nullopt;
        QString error;
        const QList<BaseSchema *> found = moc->execute(request, &error);
        if (!error.isEmpty())
            return std::nullopt;
        if (found.isEmpty() || found.first()->entity().kind() != EntityKind::settings)
            return 0;
        return int(static_cast<const SettingsSchema *>(found.first())->sRevisionSafetyMode());
    });
    return mode.value_or(std::nullopt);
}

} // namespace

std::optional<int> qzRevisionSafetyMode(ManagedObjectContext *moc)
{
    if (!moc || !moc->persistentStoreCoordinator())
        return std::nullopt;
    const std::shared_ptr<AppWorkspace> workspace = moc->workspace();
    // Unsaved settings in the context or above it: only the context itself
    // knows what they say.
    if (!workspace || moc->hasChangesOf(u"SettingsSchema"))
        return readMode(moc);
    ManagedObjectContext *top = qzTopContext(moc);
    workspace->watchSettingsChanges(top);
    const AppWorkspace::CachedRevisionSafetyMode cached = workspace->cachedRevisionSafetyMode();
    if (cached.known)
        return cached.mode.value_or(0);
    const std::optional<int> mode = readMode(moc);
    // Only the top context's copy of the record is sure to be the stored one:
    // a child may not have merged the latest save yet.
    if (moc == top && mode)
        workspace->cacheRevisionSafetyMode(mode, cached.generation);
    return mode;
}

bool qzIsLocked(const DocumentSchema &doc)
{
    if (!doc.confirmed())
        return false;
    const std::optional<int> mode = qzRevisionSafetyMode(doc.managedObjectContext());
    return !mode || *mode != 0;
}

bool qzIsNotLocked(const DocumentSchema &doc)
{
    return !qzIsLocked(doc);
}

bool qzRevisionSafe(const SettingsSchema &settings)
{
    // One reading for the switch, the lock and the change history: a stored
    // mode this version does not know (written by a newer one) is on, so a
    // confirmed document never becomes editable by being misread.
    return settings.sRevisionSafetyMode() != 0;
}

} // namespace tavrel::model
