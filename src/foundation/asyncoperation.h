#pragma once

#include "foundation/operationqueueoperation.h"

#include <exception>
#include <optional>

namespace tavrel::foundation {

// Thrown by qzSleep when its token is cancelled.
struct QzCancelledError : std::exception
{
    const char *what() const noexcept override { return "cancelled"; }
};

// Sleeps `seconds` on the continuous clock; throws QzCancelledError as soon as
// `token` is cancelled (also when it already was).
void qzSleep(double seconds, const QzCancellationToken *token = nullptr);

// Base of background work that must run under an operation queue (so the
// queue can limit its width, wait for it and cancel it). Subclasses implement
// mainAsync(), which runs on a pool thread; the operation is finished when it
// returns. The state changes only on the main thread, by a synchronous hop:
// main-thread code must not block on such an operation except through the
// waits of this module, which keep the event loop running.
class QzAsyncOperation : public QzOperation
{
public:
    enum class State { ready, executing, finished };
    static QString text(State state);
    // "is" + the text with its first letter upper-cased: "isReady", ...
    static QString key(State state);
    static std::optional<State> fromText(const QString &text);

    QzAsyncOperation() = default;

    bool isReady() const override { return QzOperation::isReady() && m_state.load() == State::ready; }
    bool isExecuting() const override { return m_state.load() == State::executing; }
    bool isFinished() const override { return m_state.load() == State::finished; }
    State state() const { return m_state.load(); }

    // Returns once the state is executing (or finished, when cancelled
    // before); mainAsync() then runs on a pool thread. Cancelling after the
    // start changes nothing here: mainAsync() runs to its end.
    void start() final;
    // Work goes in mainAsync(); a call of main() is a programming error and stops.
    void main() final;

protected:
    virtual void mainAsync();

private:
    void setState(State next);

    std::atomic<State> m_state{State::ready};
    std::atomic<bool> m_started{false};
};

} // namespace tavrel::foundation
