/*
 * Runs background work as an operation whose state moves from ready through executing to finished.
 * start() sets each state by a synchronous hop to the main thread and runs mainAsync() on a pool
 * thread in between. qzSleep() gives such work a pause that a token can cut short by throwing, and
 * start() takes that exception as a normal end.
 */
#include "foundation/asyncoperation.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"

#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tavrel::foundation {

namespace {
[[noreturn]] void fatal(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}
} // namespace

void qzSleep(double seconds, const QzCancellationToken *token)
{
    // Negative, infinite and NaN spans become 0; 1.5 seconds become 1,500,000,000 ns.
    const auto span = std::chrono::nanoseconds(
        static_cast<std::int64_t>(std::isfinite(seconds) ? std::max(0.0, seconds) * 1e9 : 0.0));
    const auto deadline = qzContinuousNow() + span;
    if (token) {
        if (token->waitUntil(deadline))
            throw QzCancelledError{};
        return;
    }
    // Nothing else can reach this local token, so the wait ends only at the deadline.
    const QzCancellationToken never;
    never.waitUntil(deadline);
}

QString QzAsyncOperation::text(State state)
{
    switch (state) {
    case State::ready: return QStringLiteral("ready");
    case State::executing: return QStringLiteral("executing");
    case State::finished: return QStringLiteral("finished");
    }
    return {};
}

QString QzAsyncOperation::key(State state)
{
    const QString t = text(state);
    return QStringLiteral("is") + t.left(1).toUpper() + t.mid(1);
}

std::optional<QzAsyncOperation::State> QzAsyncOperation::fromText(const QString &text)
{
    for (State s : {State::ready, State::executing, State::finished})
        if (QzAsyncOperation::text(s) == text)
            return s;
    return std::nullopt;
}

void QzAsyncOperation::setState(State next)
{
    qzAssertMainThread();
    // Both keys are worked out before the lambda stores the new state, so the first still names
    // the old one.
    announceStateChange(key(m_state.load()), key(next), [&] { m_state = next; });
}

void QzAsyncOperation::start()
{
    // The exchange lets one caller through, even when two threads start the operation together.
    if (m_started.exchange(true))
        return;
    if (isCancelled()) {
        // Goes from ready straight to finished, so mainAsync() never runs.
        qzRunOnMainSync([this] { setState(State::finished); });
        return;
    }
    // Done before the job is queued, so finished cannot be set ahead of executing.
    qzRunOnMainSync([this] { setState(State::executing); });
    // The job's own reference keeps the operation alive until its last state change.
    auto self = std::static_pointer_cast<QzAsyncOperation>(shared_from_this());
    qzOperationThreadPool().start([self] {
        // An escaping error must not leave the queue waiting for an operation
        // that never finishes; a cancelled sleep ending the work is normal.
        try {
            self->mainAsync();
        } catch (const QzCancelledError &) {
        } catch (const std::exception &e) {
            QZ_LOG_ERROR(QStringLiteral("#operation %1 ended by an exception: %2")
                             .arg(self->name(), QString::fromUtf8(e.what())));
        } catch (...) {
            QZ_LOG_ERROR(QStringLiteral("#operation %1 ended by an exception").arg(self->name()));
        }
        qzRunOnMainSync([&self] { self->setState(State::finished); });
    });
}

void QzAsyncOperation::main()
{
    fatal("You must not override `main`. Subclasses must implement `mainAsync`.");
}

void QzAsyncOperation::mainAsync()
{
    fatal("Subclasses must implement `mainAsync`.");
}

} // namespace tavrel::foundation
