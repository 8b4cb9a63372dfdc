/*
 * Collects attribute changes in an open group and moves closed groups between an undo and a redo
 * stack. Changes outside an explicit begin/end pair open an implicit group, which a zero timer
 * closes once control is back in the event loop. Undo and redo write the recorded values back into
 * the records and ignore the changes this causes.
 */
#include "model/kvundomanager.h"

#include <QCoreApplication>
#include <QTimer>

#include "model/baseschema.h"
#include "model/managedobjectcontext.h"

namespace model {

KVUndoManager::KVUndoManager() = default;
KVUndoManager::~KVUndoManager() = default;

void KVUndoManager::beginUndoGrouping()
{
    // An implicit group still open is closed first, so earlier changes do not end up in the
    // explicit group. Nested calls only raise the level and share one group.
    if (m_level == 0)
        closeOpenGroup();
    ++m_level;
    m_hasOpen = true;
    m_implicitOpen = false;
}

// At level 0 there is no explicit group to end, so the call just closes an implicit one; the level
// cannot become negative.
void KVUndoManager::endUndoGrouping()
{
    if (m_level == 0) {
        closeOpenGroup();
        return;
    }
    if (--m_level == 0)
        closeOpenGroup();
}

void KVUndoManager::closeOpenGroup()
{
    if (m_level > 0)
        return;
    // Empty groups are dropped, so undo has no steps without effect.
    if (!m_open.empty())
        m_undo.push_back(std::move(m_open));
    m_open.clear();
    m_hasOpen = false;
    m_implicitOpen = false;
}

bool KVUndoManager::canUndo() const
{
    // The open group counts because undo closes it before taking the last group.
    return !m_open.empty() || !m_undo.empty();
}

bool KVUndoManager::canRedo() const
{
    return !m_redo.empty();
}

void KVUndoManager::registerChange(ManagedObjectContext *context, ObjectID id, int attributeIndex,
                                   const QVariant &oldValue, const QVariant &newValue)
{
    if (m_disabled > 0 || m_undoing || m_redoing)
        return;
    if (!m_hasOpen) {
        m_hasOpen = true;
        m_implicitOpen = true;
        // Changes made without an explicit group form one group per turn of the event loop.
        if (QCoreApplication::instance()) {
            // The timer may fire after its group was closed and another begun, so it closes only
            // the group with its own number. The weak pointer tells it whether the manager still
            // exists.
            const std::size_t generation = ++m_generation;
            QTimer::singleShot(0, QCoreApplication::instance(), [alive = std::weak_ptr<int>(m_alive), this, generation] {
                if (alive.lock() && m_implicitOpen && m_generation == generation)
                    closeOpenGroup();
            });
        }
    }
    m_open.push_back({context, id, attributeIndex, oldValue, newValue});
    // A new change makes the undone groups invalid: their values no longer follow from the present
    // state.
    m_redo.clear();
}

// Going backwards matters when one attribute changed twice in a group: after 1 to 2 and 2 to 3,
// the reverse order ends at 1, the forward order would end at 2. Records that no longer exist are
// skipped.
void KVUndoManager::apply(const Group &group, bool backwards)
{
    auto one = [](const Change &c, const QVariant &value) {
        if (BaseSchema *record = c.context->existingObject(c.id))
            record->setRawValue(c.index, value);
    };
    if (backwards) {
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            one(*it, it->oldValue);
    } else {
        for (const Change &c : group)
            one(c, c.newValue);
    }
}

void KVUndoManager::undo()
{
    if (m_level > 0)
        return;  // an explicit group still open
    closeOpenGroup();
    if (m_undo.empty())
        return;
    Group group = std::move(m_undo.back());
    m_undo.pop_back();
    m_undoing = true;
    apply(group, true);
    m_undoing = false;
    m_redo.push_back(std::move(group));
}

void KVUndoManager::redo()
{
    if (m_redo.empty())
        return;
    closeOpenGroup();
    Group group = std::move(m_redo.back());
    m_redo.pop_back();
    m_redoing = true;
    apply(group, false);
    m_redoing = false;
    m_undo.push_back(std::move(group));
}

void KVUndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open.clear();
    // An explicit group stays open after clearing, so that its later end call still matches.
    m_hasOpen = m_level > 0;
    m_implicitOpen = false;
}

} // namespace model
