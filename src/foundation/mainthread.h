#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tavrel::foundation {

// The main thread is the thread of the application object, whose event loop
// stands in for the main run loop. Without an application object there is no
// loop to hop to, and every thread counts as main.
bool qzIsMainThread();

// Stops the process unless called on the main thread.
void qzAssertMainThread();

// Runs `work` on the main thread and blocks until it ran; in place on the
// main thread. Once the main thread has begun its end (qzEndMainThread())
// a call from another thread returns false at once without running `work`,
// as does one still waiting then: the caller treats that as it treats a
// closed library. An exception thrown by `work` reaches the caller.
bool qzCallOnMainBlocking(const std::function<void()> &work);

// Main thread only: runs the blocking calls from other threads waiting now,
// in the order they came. A main-thread wait for other threads serves them
// (qzWaitServingMain), as such a thread may be inside one of those calls.
void qzServeMainRequests();

// Waits until `step` answers true, `step` waiting at most the slice it is
// given; on the main thread the blocking calls of other threads are served
// between steps. False when the deadline passed first.
bool qzWaitServingMain(const std::function<bool(std::chrono::milliseconds slice)> &step,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Waits for `pool` to run out of work while serving the main thread's calls.
bool qzWaitForPoolServingMain(QThreadPool &pool,
                              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The main thread's end, called once before the application object goes
// (whose destructor waits for the global pool without serving anything): the
// global pool's work ends while its calls to the main thread are served (up
// to `deadline`); from then on blocking calls from other threads return
// without running, so nothing left can wait for the main thread for good.
void qzEndMainThread(std::chrono::milliseconds deadline = std::chrono::seconds(10));
bool qzMainThreadEnded();

// Declared right after the application object: its end comes just before the
// application object's.
class QzMainThreadEndGuard
{
public:
    QzMainThreadEndGuard() = default;
    QzMainThreadEndGuard(const QzMainThreadEndGuard &) = delete;
    QzMainThreadEndGuard &operator=(const QzMainThreadEndGuard &) = delete;
    ~QzMainThreadEndGuard() { qzEndMainThread(); }
};

// Runs `f` on the main thread and returns its result; an exception thrown by
// `f` reaches the caller. On the main thread `f` runs in place (so a call from
// the main thread never deadlocks); elsewhere the caller blocks until the main
// thread has run it: main-thread code waiting for such a thread serves it
// (qzWaitServingMain). After the main thread's end `f` does not run and the
// result is value-initialised (an empty optional, a null pointer).
template <typename F>
auto qzRunOnMainSync(F &&f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (qzIsMainThread())
        return std::forward<F>(f)();
    if constexpr (std::is_void_v<R>) {
        qzCallOnMainBlocking([&] { f(); });
    } else {
        std::optional<R> result;
        if (!qzCallOnMainBlocking([&] { result.emplace(f()); })) {
            if constexpr (std::is_default_constructible_v<R>)
                return R{};
            else
                throw std::runtime_error("the main thread has ended");
        }
        return std::move(*result);
    }
}

// Runs `f` in place after checking that the caller is on the main thread.
template <typename F>
auto qzAssumeMainActor(F &&f) -> std::invoke_result_t<F>
{
    qzAssertMainThread();
    return std::forward<F>(f)();
}

// Queues `f` for the main loop and returns at once, also on the main thread.
// Calls queued from one thread run in the order they were queued.
void qzRunOnMainAsync(std::function<void()> f);

// As above, but `f` is dropped when `context` is gone by the time it would run.
// `context` must live on the main thread.
void qzRunOnMainAsync(QObject *context, std::function<void()> f);

} // namespace tavrel::foundation
