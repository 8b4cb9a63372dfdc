#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrel::foundation {

// The main thread is the thread of the application object, whose event loop
// stands in for the main run loop. Without an application object there is no
// loop to hop to, and every thread counts as main.
bool qzIsMainThread();

// Stops the process unless called on the main thread.
void qzAssertMainThread();

// Runs `f` on the main thread and returns its result; an exception thrown by
// `f` reaches the caller. On the main thread `f` runs in place (so a call from
// the main thread never deadlocks); elsewhere the caller blocks until the main
// loop has run it. Main-thread code must therefore never wait for a thread that
// is inside this call.
template <typename F>
auto qzRunOnMainSync(F &&f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (qzIsMainThread())
        return std::forward<F>(f)();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    f();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    result.emplace(f());
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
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
