#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace tavrel::foundation {

// A cancellation flag that sleepers can wait on.
class QzCancellationToken
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // Waits until the continuous clock reaches `deadline` (see
    // qzContinuousNow) or the token is cancelled; true when cancelled.
    bool waitUntil(std::chrono::nanoseconds deadline) const;

private:
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_wake;
};

// Nanoseconds on a monotonic clock that keeps counting while the computer sleeps.
std::chrono::nanoseconds qzContinuousNow();

// One unit of work for a QzOperationQueue. Operations are always held by
// shared_ptr (make them with std::make_shared). The plain operation runs
// main() in place when started; subclasses with other lifecycles override
// start() and the state queries and announce every change of "isReady",
// "isExecuting" and "isFinished" through will/didChangeValueForKey.
class QzOperation : public std::enable_shared_from_this<QzOperation>
{
public:
    enum class QueuePriority : int { veryLow = -8, low = -4, normal = 0, high = 4, veryHigh = 8 };
    // key, then false before the change and true after it.
    using KeyObserver = std::function<void(const QString &key, bool didChange)>;

    QzOperation();
    virtual ~QzOperation();
    QzOperation(const QzOperation &) = delete;
    QzOperation &operator=(const QzOperation &) = delete;

    virtual void start();
    virtual void main() {}

    // Marks the operation cancelled; running work tests isCancelled() itself.
    // A cancelled operation is ready at once, whatever its dependencies.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    const QzCancellationToken &cancellationToken() const { return m_token; }

    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;

    // Not ready until every dependency has finished (or this is cancelled).
    void addDependency(const std::shared_ptr<QzOperation> &other);
    std::vector<std::shared_ptr<QzOperation>> dependencies() const;

    void setQueuePriority(QueuePriority p) { m_priority.store(p); }
    QueuePriority queuePriority() const { return m_priority.load(); }

    // Runs once, after the operation has finished, on the thread that finished it.
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished. On the main thread the event
    // loop keeps running meanwhile, so an operation that needs a main-thread
    // hop to finish cannot deadlock its waiter.
    void waitUntilFinished();

    int addObserver(KeyObserver observer);
    void removeObserver(int id);

    void setName(const QString &name);
    QString name() const;

protected:
    void willChangeValueForKey(const QString &key);
    void didChangeValueForKey(const QString &key);
    // A move from one state to another ("isReady", "isExecuting",
    // "isFinished"), made by `change`, announced around it as observers
    // expect: both keys will change, then both did, the old one first.
    void announceStateChange(const QString &fromKey, const QString &toKey, const std::function<void()> &change);

private:
    enum class PlainState { ready, executing, finished };
    void setPlainState(PlainState next);
    void dependencyFinished();

    std::atomic<PlainState> m_plain{PlainState::ready};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<QueuePriority> m_priority{QueuePriority::normal};
    QzCancellationToken m_token;

    mutable std::mutex m_lock;
    std::condition_variable m_finishedCv;
    bool m_finishedSeen = false;
    std::function<void()> m_completion;
    std::vector<std::pair<std::weak_ptr<QzOperation>, int>> m_dependencies;
    std::vector<std::pair<int, std::shared_ptr<KeyObserver>>> m_observers;
    int m_nextObserverId = 1;
    QString m_name;
};

// An operation that runs one function.
class QzBlockOperation final : public QzOperation
{
public:
    explicit QzBlockOperation(std::function<void()> block) : m_block(std::move(block)) {}
    void main() override
    {
        if (m_block)
            m_block();
    }

private:
    std::function<void()> m_block;
};

// The threads that start queued operations and run asynchronous work.
QThreadPool &qzOperationThreadPool();

// Waits on `cv` until `done()`; on the main thread the event loop runs meanwhile.
void qzWaitPumpingMain(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                       const std::function<bool()> &done);
// The same, giving up at the deadline; the result of done() at the end.
bool qzWaitPumpingMain(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                       const std::function<bool()> &done, std::chrono::steady_clock::time_point deadline);

} // namespace tavrel::foundation
