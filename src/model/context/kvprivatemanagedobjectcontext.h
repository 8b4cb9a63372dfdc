#pragma once

#include "model/context/managedobjectcontext.h"

#include <memory>
#include <vector>

namespace tavrel::model {

struct ChildSave;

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
    // Saves of several children that wait for the parent's queue at the
    // same moment are written in one store write; each still learns whether
    // its own changes reached the store.
    // Must not be called while the parent's queue waits for this thread.
    bool qzSaveToParent();
    // The same save for a caller that does not act on its outcome: this
    // context's changes are copied and queued for the parent's next turn,
    // and the call returns at once, waiting neither for the parent's queue
    // nor for its write to the store. Until the parent has taken them in,
    // this context's fetches still find them; any later save of this
    // context reaches the parent after them. False when there is no parent
    // or store to hand them to.
    bool qzHandToParent();

private:
    bool saveToParent(bool waitForStore);
    static std::vector<std::shared_ptr<ChildSave>> takeWaitingChildren(ManagedObjectContext &parent);
    // On the parent's queue.
    static void saveWaitingChildren(ManagedObjectContext &parent);
    static void failWaitingChildren(ManagedObjectContext &parent);
};

} // namespace tavrel::model
