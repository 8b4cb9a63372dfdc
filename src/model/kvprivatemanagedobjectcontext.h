#pragma once

#include "model/managedobjectcontext.h"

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
    // failing. The parent is saved even when this context had nothing to save.
    // Must not be called while the parent's queue waits for this thread.
    void qzSaveToParent();
};

} // namespace tavrel::model
