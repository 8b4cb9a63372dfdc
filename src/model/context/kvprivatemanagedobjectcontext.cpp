#include "model/context/kvprivatemanagedobjectcontext.h"

#include "foundation/log.h"
#include "model/store/recordstore.h"

namespace tavrel::model {

KVPrivateManagedObjectContext::KVPrivateManagedObjectContext()
    : ManagedObjectContext(ConcurrencyType::privateQueue)
{
}

KVPrivateManagedObjectContext::KVPrivateManagedObjectContext(ConcurrencyType type) : ManagedObjectContext(type) {}

bool KVPrivateManagedObjectContext::qzSaveToParent()
{
    // One hop to the parent's queue merges this context's changes there and
    // saves the parent in the same turn: a worker saving its record waits
    // for the main thread once, not twice. This context's queue is the
    // caller's (or waits on it), so nothing else touches its records while
    // the parent's queue reads them.
    std::shared_ptr<ManagedObjectContext> parent = parentContext();
    if (!parent)
        return false;
    bool saved = true;
    const auto saveBoth = [&] {
        std::shared_ptr<RecordStore> store = parent->persistentStoreCoordinator();
        if (!store) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - parent context or persistent store coordinator not available"));
            saved = false;
            return;
        }
        if (!store->hasValidStores()) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - persistent store coordinator has no valid stores"));
            saved = false;
            return;
        }
        QString error;
        if (hasChanges() && !save(&error)) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save private context: ") + error);
            saved = false;
        }
        // The parent saves what it holds even when this context's save failed.
        if (!parent->hasChanges())
            return;
        error.clear();
        if (!parent->save(&error)) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save parent context: ") + error);
            saved = false;
        }
    };
    performAndWait([&] { parent->performAndWait(saveBoth); });
    return saved;
}

} // namespace tavrel::model
