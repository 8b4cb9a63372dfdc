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
    bool saved = true;
    performAndWait([&] {
        std::shared_ptr<ManagedObjectContext> parent = parentContext();
        std::shared_ptr<RecordStore> store = parent ? parent->persistentStoreCoordinator() : nullptr;
        if (!parent || !store) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - parent context or persistent store coordinator not available"));
            saved = false;
            return;
        }
        if (!store->hasValidStores()) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - persistent store coordinator has no valid stores"));
            saved = false;
            return;
        }
        if (!hasChanges())
            return;
        if (!store->hasValidStores()) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Stores removed between check and save - aborting"));
            saved = false;
            return;
        }
        QString error;
        if (!save(&error)) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save private context: ") + error);
            saved = false;
        }
    });
    // The parent saves what it holds even when this context's save failed.
    std::shared_ptr<ManagedObjectContext> parent = parentContext();
    if (!parent)
        return false;
    parent->performAndWait([&] {
        std::shared_ptr<RecordStore> store = parent->persistentStoreCoordinator();
        if (!store || !store->hasValidStores()) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save parent - persistent store coordinator not available"));
            saved = false;
            return;
        }
        if (!parent->hasChanges())
            return;
        QString error;
        if (!parent->save(&error)) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save parent context: ") + error);
            saved = false;
        }
    });
    return saved;
}

} // namespace tavrel::model
