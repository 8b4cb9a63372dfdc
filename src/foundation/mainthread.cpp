/*
 * Lets other threads run work on the application object's thread, blocking or not, and lets that
 * thread wait without stalling them. A blocking call puts a request on a shared pending list and
 * posts an event; the event or a serving wait takes the request off, runs it and settles it, which
 * wakes the caller. Whoever removes a request from the list acts on it, so it runs at most once.
 * qzEndMainThread closes the list and releases the callers still on it.
 */
#include "foundation/mainthread.h"

#include "foundation/log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

namespace tavrel::foundation {

namespace {

// A blocking call waiting for the main thread. It is run either by the
// queued event posted for it (the usual way, in order with the other events
// of the main loop) or by a main-thread wait serving it, whichever takes it
// first from the pending list.
struct MainRequest
{
    // Points at the caller's own function object, which lives long enough because the caller
    // blocks until the request is settled.
    const std::function<void()> *work = nullptr;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable settled;
    enum class State { waiting, done, dropped } state = State::waiting;

    void settle(State to)
    {
        {
            // Changing state under the lock keeps a caller from missing the wake-up between
            // testing the state and going to sleep.
            std::lock_guard guard(lock);
            state = to;
        }
        settled.notify_all();
    }
};

struct MainRequests
{
    std::mutex lock;
    std::deque<std::shared_ptr<MainRequest>> pending;
    bool ended = false;

    // True for exactly one taker of a request; the others find it gone and must leave it alone.
    bool take(const std::shared_ptr<MainRequest> &request)
    {
        std::lock_guard guard(lock);
        const auto it = std::find(pending.begin(), pending.end(), request);
        if (it == pending.end())
            return false;
        pending.erase(it);
        return true;
    }

    std::shared_ptr<MainRequest> takeFirst()
    {
        std::lock_guard guard(lock);
        if (pending.empty())
            return nullptr;
        std::shared_ptr<MainRequest> first = std::move(pending.front());
        pending.pop_front();
        return first;
    }
};

// Never destroyed: threads may still call in while statics go.
MainRequests &mainRequests()
{
    static auto *requests = new MainRequests;
    return *requests;
}

void runRequest(const std::shared_ptr<MainRequest> &request)
{
    try {
        (*request->work)();
    } catch (...) {
        // Kept for the waiting caller, which rethrows it on its own thread, instead of letting it
        // escape into the event loop.
        request->failure = std::current_exception();
    }
    request->settle(MainRequest::State::done);
}

} // namespace

bool qzCallOnMainBlocking(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Queueing from the main thread would make it wait for itself, so the work runs in place.
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    MainRequests &requests = mainRequests();
    auto request = std::make_shared<MainRequest>();
    request->work = &work;
    {
        // Testing ended and adding the request under one lock keeps a request from slipping in
        // after the list was emptied for good.
        std::lock_guard guard(requests.lock);
        if (requests.ended)
            return false;
        requests.pending.push_back(request);
    }
    // An event dropped unrun (its receiver going with the application
    // object) lets the caller go as well, with false.
    struct Ticket
    {
        std::shared_ptr<MainRequest> request;
        ~Ticket()
        {
            // Once the request was run or served, take fails and this does nothing.
            if (mainRequests().take(request))
                request->settle(MainRequest::State::dropped);
        }
    };
    auto ticket = std::make_shared<Ticket>();
    ticket->request = request;
    // The ticket is moved into the event: a reference kept here would hold off its destructor, and
    // a dropped event could not wake this thread.
    QMetaObject::invokeMethod(
        app,
        [ticket = std::move(ticket)] {
            if (mainRequests().take(ticket->request))
                runRequest(ticket->request);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(request->lock);
    request->settled.wait(lock, [&] { return request->state != MainRequest::State::waiting; });
    if (request->state == MainRequest::State::dropped)
        return false;
    if (request->failure)
        std::rethrow_exception(request->failure);
    return true;
}

void qzServeMainRequests()
{
    qzAssertMainThread();
    // Runs until the list is empty, oldest first and with no list lock held, so new requests can
    // join meanwhile. Events posted for requests served here later find nothing to take.
    while (const std::shared_ptr<MainRequest> request = mainRequests().takeFirst())
        runRequest(request);
}

bool qzWaitServingMain(const std::function<bool(std::chrono::milliseconds slice)> &step,
                       std::chrono::steady_clock::time_point deadline)
{
    // Short slices: a call arriving meanwhile waits at most one of them.
    constexpr std::chrono::milliseconds slice(2);
    const bool serving = QCoreApplication::instance() && qzIsMainThread();
    for (;;) {
        if (serving)
            qzServeMainRequests();
        const auto now = std::chrono::steady_clock::now();
        // Past the deadline the step still gets one look without waiting, and its answer is the
        // result.
        if (now >= deadline)
            return step(std::chrono::milliseconds(0));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // With 900 ms left, a serving main thread waits 2 ms per step and another thread 250 ms;
        // with 40 ms left, they wait 2 and 40.
        if (step(serving ? std::min(slice, left) : std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(250))))
            return true;
    }
}

bool qzWaitForPoolServingMain(QThreadPool &pool, std::chrono::steady_clock::time_point deadline)
{
    // The slices lie between 0 and 250, so the cast loses nothing and never yields the negative
    // count that waitForDone takes as no time limit.
    return qzWaitServingMain([&pool](std::chrono::milliseconds slice) { return pool.waitForDone(int(slice.count())); },
                             deadline);
}

void qzEndMainThread(std::chrono::milliseconds deadline)
{
    qzAssertMainThread();
    // Comes before the list is closed, so pool work that calls back to the main thread can still
    // finish. The deadline is a span counted from now.
    if (!qzWaitForPoolServingMain(*QThreadPool::globalInstance(), std::chrono::steady_clock::now() + deadline))
        QZ_LOG_WARNING(QStringLiteral("The end goes on with work still running on the thread pool"));
    std::deque<std::shared_ptr<MainRequest>> dropped;
    {
        MainRequests &requests = mainRequests();
        std::lock_guard guard(requests.lock);
        requests.ended = true;
        // Emptied under the lock but settled after it is released; events still queued for these
        // requests then find nothing to take.
        dropped.swap(requests.pending);
    }
    for (const std::shared_ptr<MainRequest> &request : dropped)
        request->settle(MainRequest::State::dropped);
}

bool qzMainThreadEnded()
{
    MainRequests &requests = mainRequests();
    std::lock_guard guard(requests.lock);
    return requests.ended;
}

bool qzIsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, any thread counts as the main one.
    return !app || QThread::currentThread() == app->thread();
}

void qzAssertMainThread()
{
    if (!qzIsMainThread()) {
        std::fprintf(stderr, "Incorrect actor executor assumption; Expected same executor as MainActor.\n");
        std::abort();
    }
}

void qzRunOnMainAsync(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    // Queued even when called on the main thread, so there f runs after the caller has gone back
    // to the event loop.
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

void qzRunOnMainAsync(QObject *context, std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        if (context)
            f();
        return;
    }
    // Becomes null when context is destroyed, so f is then skipped. The event goes to app, so f
    // runs on the application's thread whichever thread context belongs to.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        app,
        [guard, f = std::move(f)] {
            if (guard)
                f();
        },
        Qt::QueuedConnection);
}

} // namespace tavrel::foundation
