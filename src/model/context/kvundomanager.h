#pragma once

#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "model/store/attribute.h"
#include "model/store/objectid.h"

namespace tavrel::model {

class ManagedObjectContext;

// The one undo manager of the program, given to the library's main context.
// It records attribute changes, inserted records and removed records, in
// groups: an explicit begin/end pair, or else one group per turn of the event
// loop (closed by the next undo, redo or endUndoGrouping as well).
//
// A long group spans many ordinary groups made at different times (an import
// run by several operations): one undo reverts all of them and one redo
// restores them. While a long group is open, or an explicit group is, undo
// and redo are not offered.
class KVUndoManager
{
public:
    KVUndoManager();
    ~KVUndoManager();

    void beginUndoGrouping();
    void endUndoGrouping();
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void removeAllActions();
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration() { if (m_disabled > 0) --m_disabled; }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    int groupingLevel() const { return m_level; }

    // The action name of the group being recorded (applies to the open
    // group, or to the last closed one when none is open).
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    // Long groups; both may be called from any thread. A begin while one is
    // open, and an end while none is, do nothing.
    void beginLongGroup();
    void endLongGroup();
    bool isLongGroupOpen() const;

    // Called by the context for every notifying change, insertion and removal.
    void registerChange(ManagedObjectContext *context, ObjectID id, int attributeIndex,
                        const QVariant &oldValue, const QVariant &newValue);
    void registerInsert(ManagedObjectContext *context, ObjectID id, EntityKind kind);
    void registerDelete(ManagedObjectContext *context, ObjectID id, EntityKind kind,
                        const std::vector<QVariant> &values);

private:
    enum class Type { change, insert, remove, beginMarker, endMarker };
    struct Change
    {
        Type type;
        ManagedObjectContext *context;
        ObjectID id;
        int index;
        QVariant oldValue;
        QVariant newValue;
        EntityKind kind = EntityKind::base;
        // The record's values for bringing it back (removed, or undone insert).
        std::vector<QVariant> values;
    };
    struct Group
    {
        std::vector<Change> changes;
        QString actionName;
        bool isMarker(Type t) const { return changes.size() == 1 && changes.front().type == t; }
    };
    void openImplicitGroup();
    void closeOpenGroup();
    void apply(Group &group, bool backwards);
    bool step(bool undo);
    void undoWithFlag(bool undoing);
    void registerMarker(Type type);
    ObjectID resolve(const ObjectID &id) const;
    void recordRemoved(ManagedObjectContext *context, const ObjectID &id, Change &c);
    void bringBack(Change &c);

    mutable std::recursive_mutex m_lock;
    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    Group m_open;
    bool m_hasOpen = false;
    bool m_implicitOpen = false;
    int m_level = 0;
    int m_disabled = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    bool m_groupActive = false;
    bool m_insideLongGroup = false;
    std::size_t m_generation = 0;
    // A record brought back after its removal was saved has a new identity;
    // older entries still name the old one.
    std::unordered_map<qint64, ObjectID> m_moved;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tavrel::model
