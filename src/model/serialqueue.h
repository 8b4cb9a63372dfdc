#pragma once

#include <functional>
#include <memory>

namespace model {

// A queue that runs its work items one after the other on a thread of its
// own, started with the first item. Dropping the queue lets queued work run
// to the end first; a queue dropped from its own work item lets its thread
// finish by itself.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void post(std::function<void()> work);
    // Runs work on the queue and waits; runs it at once when called from it.
    void runSync(const std::function<void()> &work);
    bool isCurrent() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace model
