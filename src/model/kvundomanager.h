#pragma once

#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <vector>

#include "model/objectid.h"

namespace model {

class ManagedObjectContext;

// Undo of attribute changes made in the main context. Changes are collected in
// groups: an explicit begin/end pair, or else one group per turn of the event
// loop (closed by the next undo, redo or endUndoGrouping as well).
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

    // Called by the context for every notifying change.
    void registerChange(ManagedObjectContext *context, ObjectID id, int attributeIndex,
                        const QVariant &oldValue, const QVariant &newValue);

private:
    struct Change
    {
        ManagedObjectContext *context;
        ObjectID id;
        int index;
        QVariant oldValue;
        QVariant newValue;
    };
    using Group = std::vector<Change>;
    void closeOpenGroup();
    void apply(const Group &group, bool backwards);

    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    Group m_open;
    bool m_hasOpen = false;
    bool m_implicitOpen = false;
    int m_level = 0;
    int m_disabled = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    std::size_t m_generation = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace model
