#pragma once

#include "model/context/managedobjectcontext.h"

#include <functional>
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
    // The save of qzSaveToParent() for a caller that goes on meanwhile: the
    // call returns once the save waits in the parent's line, and `saved` is
    // called on the parent's queue with what qzSaveToParent() would have
    // answered (at once, with false, when there is no parent). Until then
    // the parent's turn reads this context's records: the caller touches
    // neither them nor the context, and keeps the context alive.
    void qzSaveToParentThen(std::function<void(bool saved)> saved);

private:
    bool saveToParent(bool waitForStore);
    // Puts the request in the parent's line and makes sure a turn takes it.
    static void queueChildSave(ManagedObjectContext &parent, const std::shared_ptr<ChildSave> &request);
    static std::vector<std::shared_ptr<ChildSave>> takeWaitingChildren(ManagedObjectContext &parent);
    // On the parent's queue.
    static void saveWaitingChildren(ManagedObjectContext &parent);
    static void failWaitingChildren(ManagedObjectContext &parent);
};

} // namespace tavrel::model
