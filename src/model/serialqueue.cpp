/*
 * Callers hand work to a worker thread through a mutex-guarded deque and a condition variable. The
 * queue object and the worker share ownership of that state, so the worker can outlive the object.
 * Destruction sets a stop flag, and the worker leaves its loop once the deque is empty too.
 */
#include "model/serialqueue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace model {

struct SerialQueue::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool stop = false;
    std::thread thread;
    std::thread::id threadId;
};

namespace {
thread_local const void *t_currentQueue = nullptr;

void runLoop(std::shared_ptr<SerialQueue::State> state);
} // namespace

SerialQueue::SerialQueue() : m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue()
{
    std::thread thread;
    {
        std::lock_guard guard(m_state->lock);
        m_state->stop = true;
        thread = std::move(m_state->thread);
    }
    m_state->wake.notify_all();
    if (!thread.joinable())
        return;
    // Joining from the worker itself would deadlock, so it is detached and drains the rest through
    // its own reference to the state.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

namespace {
void runLoop(std::shared_ptr<SerialQueue::State> state)
{
    t_currentQueue = state.get();
    while (true) {
        std::function<void()> item;
        {
            std::unique_lock lock(state->lock);
            state->wake.wait(lock, [&] { return state->stop || !state->work.empty(); });
            if (state->work.empty())
                return;  // stopped and drained
            item = std::move(state->work.front());
            state->work.pop_front();
        }
        // Runs with the lock released, so an item can post to this queue.
        item();
    }
}
} // namespace

void SerialQueue::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->work.push_back(std::move(work));
        if (!m_state->thread.joinable()) {
            m_state->thread = std::thread(runLoop, m_state);
            m_state->threadId = m_state->thread.get_id();
        }
    }
    m_state->wake.notify_one();
}

void SerialQueue::runSync(const std::function<void()> &work)
{
    // Waiting on the worker itself would never end, since the new item could start only after the
    // current one returns.
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&] {
        work();
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrent() const
{
    return t_currentQueue == m_state.get();
}

} // namespace model
