/*
 * Keeps two stacks of action groups behind one lock. A registration joins the open group while
 * grouping is active or an undo or redo runs; otherwise it becomes a group of its own and clears
 * the redo stack. Running a step takes the newest group off one stack, executes it with the lock
 * released, and files what its actions registered on the other stack.
 */
#include "pdf/pdfundomanager.h"

namespace tavrel::pdf {

void PdfUndoManager::registerUndo(Action action)
{
    std::lock_guard lock(m_lock);
    if (m_depth > 0 || m_state != State::normal) {
        m_open.push_back(std::move(action));
        return;
    }
    m_undo.push_back({std::move(action)});
    m_redo.clear();
}

void PdfUndoManager::beginUndoGrouping()
{
    std::lock_guard lock(m_lock);
    ++m_depth;
}

void PdfUndoManager::endUndoGrouping()
{
    std::lock_guard lock(m_lock);
    if (m_depth == 0)
        return;
    // While an undo or redo runs, the open group is left alone, so run() collects everything the
    // actions record into one opposite step.
    if (--m_depth > 0 || m_state != State::normal)
        return;
    if (!m_open.empty()) {
        m_undo.push_back(std::move(m_open));
        m_redo.clear();
    }
    m_open.clear();
}

bool PdfUndoManager::canUndo() const
{
    std::lock_guard lock(m_lock);
    return !m_undo.empty();
}

bool PdfUndoManager::canRedo() const
{
    std::lock_guard lock(m_lock);
    return !m_redo.empty();
}

int PdfUndoManager::undoCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_undo.size());
}

void PdfUndoManager::run(std::vector<std::vector<Action>> &from, State state)
{
    std::vector<Action> group;
    {
        std::lock_guard lock(m_lock);
        if (from.empty() || m_state != State::normal || m_depth > 0)
            return;
        group = std::move(from.back());
        from.pop_back();
        // With the lock released during the actions, this state is what refuses a second undo or
        // redo.
        m_state = state;
        m_open.clear();
    }
    // Inverse steps run newest first; what they register is the opposite step.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        (*it)();
    std::lock_guard lock(m_lock);
    auto &to = state == State::undoing ? m_redo : m_undo;
    if (!m_open.empty())
        to.push_back(std::move(m_open));
    m_open.clear();
    m_state = State::normal;
}

void PdfUndoManager::undo() { run(m_undo, State::undoing); }
void PdfUndoManager::redo() { run(m_redo, State::redoing); }

void PdfUndoManager::removeAllActions()
{
    std::lock_guard lock(m_lock);
    m_undo.clear();
    m_redo.clear();
    m_open.clear();
}

} // namespace tavrel::pdf
