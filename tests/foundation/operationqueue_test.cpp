/*
 * Runs asynchronous operations and operation queues through their state changes, dependencies,
 * cancellation, ordering, limits, barriers and destruction. Most tests wrap a lambda in an
 * operation, start it directly or hand it to a queue, and then wait on the main thread. State
 * changes hop to the main thread, so the waiting has to go through spinUntil or the waitUntil
 * calls, which let those hops through, before a helper thread is joined. Where the starting order
 * matters, the queue is created suspended, filled, and only then resumed.
 */
#include "foundation/asyncoperation.h"
#include "foundation/mainthread.h"
#include "foundation/operationqueue.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

using testsupport::LogCapture;

using namespace tavrel::foundation;

namespace {

// Operation whose body is a lambda. The lambda gets the operation itself as its argument, so it
// can reach the cancellation token without capturing a shared pointer to its own operation, which
// would form a cycle.
class WorkOp final : public QzAsyncOperation
{
public:
    explicit WorkOp(std::function<void(WorkOp &)> work = {}) : m_work(std::move(work)) {}
    // Atomic because mainAsync may set it on a worker while the test reads it on the main thread.
    std::atomic<bool> ran{false};

protected:
    void mainAsync() override
    {
        // Set before the work is called, so it stays true even when the work throws. An empty
        // function is allowed and leaves an operation that only records that it ran.
        ran = true;
        if (m_work)
            m_work(*this);
    }

private:
    std::function<void(WorkOp &)> m_work;
};

// Records every will/did of an operation and whether it came on the main thread.
struct KeyLog
{
    std::mutex lock;
    QStringList events;
    std::atomic<bool> offMain{false};
    void attach(QzOperation &op)
    {
        // The observer holds a bare pointer to this log, so the log has to outlive the last
        // notification of the operation.
        op.addObserver([this](const QString &key, bool did) {
            // Cancellation is left out so that the expected lists hold nothing but the changes
            // between ready, executing and finished.
            if (key == "isCancelled")
                return;
            if (!qzIsMainThread())
                offMain = true;
            std::lock_guard g(lock);
            events << (did ? "did " : "will ") + key;
        });
    }
    QStringList snapshot()
    {
        std::lock_guard g(lock);
        return events;
    }
};

// A gate that a test opens to let waiting work go on.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        {
            // The flag changes under the mutex. Otherwise a waiter could check it, find it closed,
            // and miss the notification sent just before it falls asleep.
            std::lock_guard g(m);
            open = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock l(m);
        // The predicate covers spurious wakeups and also a gate opened before anyone waits: then
        // the call returns at once.
        cv.wait(l, [this] { return open; });
    }
};

} // namespace

TEST(AsyncOperation, StateTextsAndKeys)
{
    using S = QzAsyncOperation::State;
    EXPECT_EQ(QzAsyncOperation::key(S::ready), "isReady");
    EXPECT_EQ(QzAsyncOperation::key(S::executing), "isExecuting");
    EXPECT_EQ(QzAsyncOperation::key(S::finished), "isFinished");
    EXPECT_EQ(QzAsyncOperation::fromText("executing"), S::executing);
    // The text is matched with its case, so a capital letter yields no state rather than the
    // nearest one.
    EXPECT_EQ(QzAsyncOperation::fromText("Executing"), std::nullopt);
}

TEST(AsyncOperation, NormalRunAnnouncesEachChangeInOrderOnTheMainThread)
{
    auto op = std::make_shared<WorkOp>();
    KeyLog log;
    log.attach(*op);
    op->start(); // on the main thread: the hops run in place
    // The work runs on its own once start returns, so it may or may not be over here; both answers
    // are right.
    EXPECT_TRUE(op->isExecuting() || op->isFinished());
    ASSERT_TRUE(testsupport::spinUntil([&] { return op->isFinished(); }));
    EXPECT_TRUE(op->ran);
    EXPECT_FALSE(log.offMain);
    // Each change announces two keys, the state being entered on the outside and the one being
    // left on the inside. For ready to executing that gives will isExecuting, will isReady, did
    // isReady, did isExecuting. An observer therefore never hears a "did" before both "will"
    // calls.
    EXPECT_EQ(log.snapshot(), QStringList({"will isExecuting", "will isReady", "did isReady", "did isExecuting",
                                           "will isFinished", "will isExecuting", "did isExecuting", "did isFinished"}));
}

TEST(AsyncOperation, CancelledBeforeStartFinishesWithoutRunning)
{
    auto op = std::make_shared<WorkOp>();
    op->cancel();
    KeyLog log;
    log.attach(*op);
    // No spinning follows, so a cancelled operation must already be finished when start returns on
    // the main thread. It goes straight from ready to finished, which is why isExecuting is
    // missing from the list below.
    op->start();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->ran);
    EXPECT_EQ(log.snapshot(), QStringList({"will isFinished", "will isReady", "did isReady", "did isFinished"}));
}

TEST(AsyncOperation, UnfinishedDependencyMeansNotReadyUntilItFinishesOrIsCancelled)
{
    auto first = std::make_shared<WorkOp>();
    auto second = std::make_shared<WorkOp>();
    second->addDependency(first);
    // The stored state stays ready while a dependency is open; only isReady takes dependencies
    // into account. Code that decides whether to start an operation must ask isReady, not state.
    EXPECT_EQ(second->state(), QzAsyncOperation::State::ready);
    EXPECT_FALSE(second->isReady());
    first->start();
    ASSERT_TRUE(testsupport::spinUntil([&] { return first->isFinished(); }));
    EXPECT_TRUE(second->isReady());

    auto third = std::make_shared<WorkOp>();
    auto blocker = std::make_shared<WorkOp>();
    third->addDependency(blocker);
    // The blocker never runs in this test. Cancelling alone makes the operation ready, so that it
    // can be started and brought to its finish without waiting for its dependency.
    third->cancel();
    EXPECT_TRUE(third->isReady());
}

TEST(AsyncOperation, StartFromAWorkerReturnsOnceExecutingWhileTheWorkGoesOn)
{
    Gate gate;
    // The closed gate keeps the work from ending, so the later isExecuting check can't race with a
    // finished operation.
    auto op = std::make_shared<WorkOp>([&](WorkOp &) { gate.wait(); });
    std::atomic<bool> startReturned{false};
    std::thread starter([&] {
        op->start();
        startReturned = true;
    });
    // Spin before joining: start on a worker needs hops to the main thread, and a join here would
    // block the thread that has to serve them.
    ASSERT_TRUE(testsupport::spinUntil([&] { return startReturned.load(); }));
    starter.join();
    EXPECT_TRUE(op->isExecuting());
    gate.release();
    op->waitUntilFinished(); // on the main thread: the finishing hop still gets through
    EXPECT_TRUE(op->isFinished());
}

TEST(AsyncOperation, EscapingErrorStillFinishesTheOperation)
{
    LogCapture capture;
    // The exception leaves mainAsync uncaught. If it did not lead to the finished state,
    // waitUntilFinished below would hang.
    auto op = std::make_shared<WorkOp>([](WorkOp &) { throw std::runtime_error("disk gone"); });
    op->setName("import");
    op->start();
    op->waitUntilFinished();
    EXPECT_TRUE(op->isFinished());
    // The log line has to carry both the operation's name and the text of the exception.
    EXPECT_FALSE(capture.messages().filter("#operation import ended by an exception: disk gone").isEmpty());
}

TEST(OperationQueue, NeverRunsMoreThanTheLimitAtOnce)
{
    QzOperationQueue queue("width", 2);
    std::atomic<int> now{0}, peak{0}, done{0};
    for (int i = 0; i < 8; ++i)
        queue.addOperation(std::make_shared<WorkOp>([&](WorkOp &) {
            const int n = ++now;
            int p = peak.load();
            // Raises the peak without losing a higher value from another thread. A failed exchange
            // reloads p, so with n = 2 and p = 1 it retries until it stores 2 or finds that p is
            // already 2 or more.
            while (n > p && !peak.compare_exchange_weak(p, n)) {
            }
            // Keeps the operations alive long enough to overlap; otherwise each could end before
            // the next begins and the peak might stay at 1.
            qzSleep(0.01);
            --now;
            ++done;
        }));
    queue.waitUntilAllOperationsAreFinished(); // main thread: must not deadlock
    EXPECT_EQ(done, 8);
    // Tests both directions: more than 2 breaks the limit, and 1 would mean the queue leaves its
    // second slot unused.
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, SuspendedQueueStartsInPriorityThenArrivalOrderOnResume)
{
    // With one slot, operations can't overlap, so the order in which they start is also the order
    // of the recorded tags.
    QzOperationQueue queue("prio", 1, /*suspended=*/true);
    std::mutex m;
    QStringList order;
    auto make = [&](const QString &tag, QzOperation::QueuePriority p) {
        // The tag is captured by value because the block runs long after make has returned; the
        // mutex and the list live in the test and are captured by reference.
        auto op = std::make_shared<QzBlockOperation>([&, tag] {
            std::lock_guard g(m);
            order << tag;
        });
        op->setQueuePriority(p);
        return op;
    };
    queue.addOperation(make("low", QzOperation::QueuePriority::low));
    queue.addOperation(make("normal1", QzOperation::QueuePriority::normal));
    queue.addOperation(make("high", QzOperation::QueuePriority::high));
    queue.addOperation(make("normal2", QzOperation::QueuePriority::normal));
    // Gives a queue that ignores its suspension the time to start something and be caught.
    QThread::msleep(20);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(queue.operationCount(), 4);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Added as low, normal1, high, normal2. The priority decides first, and the two normal ones
    // keep the order in which they arrived.
    EXPECT_EQ(order, QStringList({"high", "normal1", "normal2", "low"}));
}

TEST(OperationQueue, CancelAllFinishesPendingOperationsWithoutRunningThem)
{
    // Suspended while it is filled, so none of the three can start before the cancellation.
    QzOperationQueue queue("cancel", 1, true);
    std::vector<std::shared_ptr<WorkOp>> ops;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_shared<WorkOp>());
        queue.addOperation(ops.back());
    }
    queue.cancelAllOperations();
    queue.setSuspended(false);
    // Returns only if cancelled operations still reach the finished state; dropping them
    // unfinished would leave waiters on them stuck.
    queue.waitUntilAllOperationsAreFinished();
    for (const auto &op : ops) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->ran);
    }
}

TEST(OperationQueue, CancellingARunningOperationWakesItsSleep)
{
    QzOperationQueue queue("sleep");
    std::atomic<bool> cancelledOut{false};
    auto op = std::make_shared<WorkOp>([&](WorkOp &self) {
        try {
            qzSleep(60, &self.cancellationToken());
        } catch (const QzCancelledError &) {
            // Caught inside the work, so the operation ends normally instead of through the path
            // for escaping exceptions.
            cancelledOut = true;
        }
    });
    queue.addOperation(op);
    // Cancelling earlier could finish the operation without running its work, and cancelledOut
    // would stay false. If the cancel lands before the sleep has begun, the sleep still throws at
    // once.
    ASSERT_TRUE(testsupport::spinUntil([&] { return op->isExecuting(); }));
    // Ten seconds against a sleep of sixty: a sleep that ignores the token would pass the deadline
    // before the queue empties.
    const QDeadlineTimer bound(10000);
    op->cancel();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(bound.hasExpired());
    EXPECT_TRUE(cancelledOut);
}

TEST(OperationQueue, DependentOperationWaitsForItsDependencyAcrossQueues)
{
    QzOperationQueue a("a", 1, true), b("b");
    std::atomic<int> step{0};
    // The value -1 means "has not run", which keeps it apart from 0, the value seen by a run that
    // came too early.
    std::atomic<int> secondSaw{-1};
    auto first = std::make_shared<QzBlockOperation>([&] { step = 1; });
    auto second = std::make_shared<QzBlockOperation>([&] { secondSaw = step.load(); });
    // Linked before queueing, since queue b is not suspended and could otherwise start the second
    // operation right away.
    second->addDependency(first);
    b.addOperation(second);
    a.addOperation(first);
    QThread::msleep(20);
    // Queue b has room and is running, so only the dependency held in the suspended queue a can
    // keep the second operation back.
    EXPECT_EQ(secondSaw, -1);
    a.setSuspended(false);
    b.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(secondSaw, 1);
}

TEST(OperationQueue, WorkerThreadCanWaitForAsyncOperationsWhileMainRuns)
{
    QzOperationQueue queue("worker-wait", 3);
    std::atomic<int> done{0};
    std::atomic<bool> waited{false};
    std::atomic<bool> completion{false};
    auto op = std::make_shared<WorkOp>([&](WorkOp &) { ++done; });
    op->setCompletionBlock([&] { completion = true; });
    std::thread waiter([&] {
        queue.addOperations({op, std::make_shared<WorkOp>([&](WorkOp &) { ++done; })}, true);
        queue.waitUntilAllOperationsAreFinished();
        waited = true;
    });
    // The main thread spins instead of joining directly, so hops from the operations are served
    // while the other thread blocks.
    EXPECT_TRUE(testsupport::spinUntil([&] { return waited.load(); }, 10000));
    waiter.join();
    EXPECT_EQ(done, 2);
    // Read without any further spinning, so the completion block must have run before the waits
    // returned.
    EXPECT_TRUE(completion);
}

TEST(OperationQueue, SleepWithoutTokenLastsAtLeastItsTime)
{
    const auto before = qzContinuousNow();
    qzSleep(0.02);
    EXPECT_GE(qzContinuousNow() - before, std::chrono::milliseconds(20));
    // A token cancelled before the call makes the sleep throw immediately rather than wait out its
    // 60 seconds.
    QzCancellationToken token;
    token.cancel();
    EXPECT_THROW(qzSleep(60, &token), QzCancelledError);
}

TEST(AsyncOperationDeathTest, CallingMainIsAProgrammingError)
{
    // This style runs the test binary again for the child process instead of continuing in a plain
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WorkOp().main(), "You must not override `main`. Subclasses must implement `mainAsync`.");
}

TEST(OperationQueue, DestroyingASuspendedQueueStillRunsItsOperations)
{
    auto op = std::make_shared<WorkOp>();
    {
        QzOperationQueue queue("short-lived", 1, true);
        // The test keeps its own reference, so the operation can be waited on after its queue is
        // gone.
        queue.addOperation(op);
    }
    op->waitUntilFinished();
    EXPECT_TRUE(op->ran);
}

TEST(OperationQueue, BarrierRunsAfterEverythingBeforeItAndHoldsBackWhatComesAfter)
{
    // Declared before the queue: the last count may still be on its way
    // from a worker when the queue is empty.
    std::mutex lock;
    QStringList order;
    std::vector<int> counts;
    QzOperationQueue queue(QStringLiteral("barrier"), 4, true);
    const auto note = [&](const QString &what) {
        std::lock_guard guard(lock);
        order << what;
    };
    std::atomic<bool> release{false};
    // Holds one of the four slots until the test sets release, which keeps the barrier waiting for
    // as long as the checks need.
    queue.addOperation([&] {
        while (!release.load())
            std::this_thread::yield();
        note(QStringLiteral("slow"));
    });
    queue.addOperation([&] { note(QStringLiteral("quick")); });
    queue.addBarrierBlock([&] { note(QStringLiteral("barrier")); });
    queue.addOperation([&] { note(QStringLiteral("after")); });
    // Set after the four additions and before resuming, so the counts from the run itself are
    // recorded.
    queue.setOperationCountObserver([&](int count) {
        std::lock_guard guard(lock);
        counts.push_back(count);
    });
    queue.setSuspended(false);
    // The barrier and the operation behind it wait for the slow one even
    // though the queue has room for all of them.
    EXPECT_FALSE(queue.waitUntilAllOperationsAreFinished(std::chrono::milliseconds(50)));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(order, QStringList{QStringLiteral("quick")});
    }
    release = true;
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(std::chrono::seconds(10)));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        std::lock_guard guard(lock);
        return !counts.empty() && counts.back() == 0;
    }));
    // Removes the observer, which refers to locals of this test, before the final checks.
    queue.setOperationCountObserver({});
    std::lock_guard guard(lock);
    EXPECT_EQ(order, (QStringList{QStringLiteral("quick"), QStringLiteral("slow"), QStringLiteral("barrier"),
                                  QStringLiteral("after")}));
}

TEST(OperationQueue, CancelledBarrierStillLetsTheOperationsBehindItRun)
{
    QzOperationQueue queue(QStringLiteral("barrier"), 1, true);
    const auto barrier = queue.addBarrierBlock([] {});
    // Cancelled while the queue is suspended, so its block never runs. It must still count as
    // finished, or the operation behind it would be held back and the wait would time out.
    barrier->cancel();
    std::atomic<bool> afterRan{false};
    queue.addOperation([&] { afterRan = true; });
    queue.setSuspended(false);
    EXPECT_TRUE(queue.waitUntilAllOperationsAreFinished(std::chrono::seconds(10)));
    EXPECT_TRUE(afterRan);
}

struct BoundCase
{
    const char *name;
    int bound;      // when the batch is added
    int raisedTo;   // set once half the batch has run; 0 keeps the bound
};

class BoundedQueueThreads : public ::testing::TestWithParam<BoundCase>
{
};

// Work that keeps state per thread (the import's script contexts) costs
// memory per distinct thread, so a bounded queue must stay on as many threads
// as it may run operations at once.
TEST_P(BoundedQueueThreads, RunsItsOperationsOnNoMoreThreadsThanItsBound)
{
    // For "oneRaisedToFour" the first 59 operations run with a bound of 1, the sixtieth raises it
    // to 4, and at most 4 threads may be seen in all. A raisedTo of 0 leaves the bound itself as
    // the larger value.
    const BoundCase c = GetParam();
    QzOperationQueue queue("bounded", c.bound, true);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    constexpr int count = 120;
    for (int i = 0; i < count; ++i)
        queue.addOperation([&] {
            {
                std::lock_guard g(lock);
                threads.insert(std::this_thread::get_id());
            }
            // The atomic increment gives each operation its own number, so exactly one of them
            // sees 60 and raises the limit, from inside the running queue.
            if (++done == count / 2 && c.raisedTo > 0)
                queue.setMaxConcurrentOperationCount(c.raisedTo);
        });
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, count);
    EXPECT_LE(static_cast<int>(threads.size()), std::max(c.bound, c.raisedTo));
}

INSTANTIATE_TEST_SUITE_P(OperationQueue, BoundedQueueThreads,
                         ::testing::Values(BoundCase{"one", 1, 0}, BoundCase{"three", 3, 0},
                                           BoundCase{"oneRaisedToFour", 1, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OperationQueue, BoundedQueueDestroyedFromItsOwnOperationDoesNotWaitForItself)
{
    auto queue = std::make_shared<QzOperationQueue>("self-destroying", 2);
    std::weak_ptr<QzOperationQueue> weak = queue;
    std::atomic<bool> released{false};
    // Moving the queue in leaves the holder with the only strong reference, so resetting it
    // destroys the queue.
    auto holder = std::make_shared<std::shared_ptr<QzOperationQueue>>(std::move(queue));
    (*holder)->addOperation([holder, &released] {
        // Runs the queue's destructor inside one of its own operations. If the destructor waited
        // for that operation, the next line would never be reached.
        holder->reset();
        released = true;
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return released.load(); }, 10000));
    EXPECT_TRUE(weak.expired());
}

TEST(OperationQueue, BoundedQueueDestroyedOnMainWhileItsOperationWaitsForMain)
{
    std::atomic<bool> hopped{false};
    auto op = std::make_shared<QzBlockOperation>([&] {
        std::this_thread::yield();
        // Blocks the worker until the main thread serves the call, while the main thread may be
        // inside the queue's destructor. If that destructor waited without serving hops, each
        // would wait for the other.
        qzRunOnMainSync([&] { hopped = true; });
    });
    {
        QzOperationQueue queue("main-waiting", 1);
        queue.addOperation(op);
    }
    op->waitUntilFinished(); // main thread: the hop is served meanwhile
    EXPECT_TRUE(hopped);
}
