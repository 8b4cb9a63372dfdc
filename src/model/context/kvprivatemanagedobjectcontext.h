#pragma once

#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

// The private-queue child context of background work (imports, sync runs,
// copies, list actions). Made by ManagedObjectContext::qzNewPrivateContext():
// parent = the creating context, no undo manager, the child's changed
// properties win on save.
class KVPrivateManagedObjectContext final : public ManagedObjectContext
{
    Q_OBJECT

public:
    KVPrivateManagedObjectContext();
    explicit KVPrivateManagedObjectContext(ConcurrencyType type);

    // Saves this context into its parent, then the parent; logs instead of
    // throwing. The parent is saved even when this context had nothing to save.
    // False when either save failed or could not run: the changes then stay
    // unsaved, and a failed store write is counted on the parent (see
    // failedStoreSaves()), where the library and the scripting answer see it.
    // Must not be called while the parent's queue waits for this thread.
    bool qzSaveToParent();
};

} // namespace tavrel::model
