/*
 * Runs posted closures on a worker thread that the first post starts, and lets other threads run
 * work between them. One lock guards the deque, the stop flag and the thread handle; the other is
 * held while work runs. The worker holds its own reference to the shared state, which therefore
 * outlives a queue dropped from inside an item.
 */
#include "model/store/serialqueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::model {

struct SerialQueue::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool stop = false;
    std::thread thread;
    // Held by whichever thread runs work of the queue.
    std::recursive_mutex running;
};

namespace {

// The queues whose work the current thread is running, innermost last.
thread_local std::vector<const void *> t_queues;

struct Owning
{
    explicit Owning(const void *queue) { t_queues.push_back(queue); }
    ~Owning() { t_queues.pop_back(); }
};

void runLoop(std::shared_ptr<SerialQueue::State> state)
{
    while (true) {
        std::function<void()> item;
        {
            std::unique_lock lock(state->lock);
            // Stop alone does not end the loop: with two items left, both still run before the
            // empty check returns.
            state->wake.wait(lock, [&] { return state->stop || !state->work.empty(); });
            if (state->work.empty())
                return;  // stopped and drained
            item = std::move(state->work.front());
            state->work.pop_front();
        }
        // The deque lock is released by now, so an item can post more work without deadlock.
        std::lock_guard running(state->running);
        Owning owning(state.get());
        item();
    }
}

} // namespace

SerialQueue::SerialQueue() : m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue()
{
    std::thread thread;
    {
        std::lock_guard guard(m_state->lock);
        m_state->stop = true;
        // Taken out under the lock but joined after it, since the worker needs that lock to drain
        // the deque.
        thread = std::move(m_state->thread);
    }
    m_state->wake.notify_all();
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void SerialQueue::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->work.push_back(std::move(work));
        if (!m_state->thread.joinable())
            m_state->thread = std::thread(runLoop, m_state);
    }
    m_state->wake.notify_one();
}

void SerialQueue::runSync(const std::function<void()> &work)
{
    if (isCurrent()) {
        work();
        return;
    }
    // Waits only for work already running; items still in the deque are not run first.
    std::lock_guard running(m_state->running);
    Owning owning(m_state.get());
    work();
}

bool SerialQueue::isCurrent() const
{
    return std::find(t_queues.begin(), t_queues.end(), m_state.get()) != t_queues.end();
}

} // namespace tavrel::model
