#pragma once

#include <functional>
#include <memory>

namespace tavrel::model {

// A serial queue: work items run one at a time, in order, on a thread of the
// queue's own. runSync() takes the queue for itself and runs its work on the
// calling thread, as a context's perform-and-wait must: a child context
// saving into a main-thread parent while the main thread waits for the child
// then does not deadlock. Dropping the queue lets queued work finish first; a
// queue dropped from its own work item lets its thread end by itself.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void post(std::function<void()> work);
    void runSync(const std::function<void()> &work);
    // True while the calling thread runs work of this queue.
    bool isCurrent() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tavrel::model
