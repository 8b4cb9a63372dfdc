#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace tavrel::pdf {

// Undo steps as the page edits record them: each step is the inverse edit,
// and running it records its own inverse, which becomes the redo step.
// Registrations outside an explicit group form a group of their own.
class PdfUndoManager
{
public:
    using Action = std::function<void()>;

    void registerUndo(Action action);
    void beginUndoGrouping();
    void endUndoGrouping();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void removeAllActions();
    int undoCount() const; // groups

private:
    enum class State { normal, undoing, redoing };
    void run(std::vector<std::vector<Action>> &from, State state);

    mutable std::recursive_mutex m_lock;
    std::vector<std::vector<Action>> m_undo;
    std::vector<std::vector<Action>> m_redo;
    std::vector<Action> m_open; // the group being recorded
    int m_depth = 0;
    State m_state = State::normal;
};

} // namespace tavrel::pdf
