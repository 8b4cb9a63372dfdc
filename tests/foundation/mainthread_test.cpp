/*
 * Checks how work gets onto the main thread: qzRunOnMainSync runs it and waits, qzRunOnMainAsync
 * queues it, and qzWaitServingMain lets a waiting main thread serve blocking calls. The test
 * bodies are the main thread themselves. A worker's blocking call therefore returns only once the
 * body turns the event loop or waits in the serving way; a plain join there would deadlock. What
 * ends the process or the main thread runs in the child process of a death test.
 */
#include "foundation/mainthread.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tavrel::foundation;

TEST(MainThread, SyncHopRunsInPlaceOnTheMainThread)
{
    ASSERT_TRUE(qzIsMainThread());
    // Running in place means no event has to be processed: a queued hop would
    // deadlock here because nothing spins the loop.
    int depth = 0;
    // The inner call gives 1, so depth becomes 2 and the outer call returns 2 * 10 = 20.
    const int result = qzRunOnMainSync([&] {
        depth = qzRunOnMainSync([] { return 1; }) + 1; // nested: still in place
        return depth * 10;
    });
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(result, 20);
}

TEST(MainThread, SyncHopFromWorkerRunsOnMainAndReturnsResultAndErrors)
{
    // Set last by the worker and polled by the main thread, hence atomic; the plain variables are
    // read only after the join.
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    int value = 0;
    bool rethrown = false;
    std::thread worker([&] {
        value = qzRunOnMainSync([&] {
            ranOnMain = qzIsMainThread();
            return 41 + 1;
        });
        try {
            // Thrown on the main thread, but it has to arrive in the worker that made the call,
            // with its type and text.
            qzRunOnMainSync([]() -> int { throw std::runtime_error("inside"); });
        } catch (const std::runtime_error &e) {
            rethrown = std::string(e.what()) == "inside";
        }
        qzRunOnMainSync([] {}); // void form
        done = true;
    });
    // The loop has to turn before the join: the worker is stuck in its first call until the main
    // thread runs it.
    EXPECT_TRUE(testsupport::spinUntil([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(rethrown);
}

TEST(MainThread, AsyncHopQueuesEvenOnMainAndKeepsOrder)
{
    std::vector<int> order;
    qzRunOnMainAsync([&] { order.push_back(1); });
    qzRunOnMainAsync([&] { order.push_back(2); });
    // Nothing has run yet although this is the main thread: unlike the sync form, the async one
    // always waits for the loop.
    EXPECT_TRUE(order.empty());
    std::thread worker([&] { qzRunOnMainAsync([&] { order.push_back(3); }); });
    // Joining without turning the loop is fine here, since an async hop doesn't wait. The third
    // call is queued after the first two, and all three run on the main thread, so the vector
    // needs no lock.
    worker.join();
    EXPECT_TRUE(testsupport::spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
}

TEST(MainThread, AsyncHopWithContextIsDroppedWhenTheContextIsGone)
{
    bool kept = false, dropped = false;
    QObject keeper;
    auto *doomed = new QObject;
    qzRunOnMainAsync(&keeper, [&] { kept = true; });
    qzRunOnMainAsync(doomed, [&] { dropped = true; });
    // Deleted after the call was queued but before the loop turned, so the call is still pending
    // when its context goes.
    delete doomed;
    EXPECT_TRUE(testsupport::spinUntil([&] { return kept; }));
    // The wait above may end as soon as the first call has run; another turn gives a wrongly kept
    // second call the chance to show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dropped);
}

TEST(MainThreadDeathTest, AssumingMainOffTheMainThreadStops)
{
    // This style starts the test program anew for the child instead of going on in a forked copy,
    // which matters where threads are in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread t([] { qzAssumeMainActor([] { return 0; }); });
            t.join();
        },
        "Incorrect actor executor assumption; Expected same executor as MainActor.");
}

// The main thread waits for a worker without turning its event loop (as it
// does at its end, or joining a thread): the worker's blocking calls, of
// every form, are served by the wait, in the order they came.
TEST(MainThread, AWaitServingTheMainThreadRunsTheBlockingCallsOfTheThreadItWaitsFor)
{
    std::vector<int> order;
    bool rethrown = false;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        // A negative number would mean the wrong thread, so the one list checks both the order and
        // the place of the calls.
        qzRunOnMainSync([&] { order.push_back(qzIsMainThread() ? 1 : -1); });
        order.push_back(qzRunOnMainSync([] { return qzIsMainThread() ? 2 : -2; }));
        try {
            qzRunOnMainSync([]() -> int { throw std::runtime_error("inside"); });
        } catch (const std::runtime_error &) {
            rethrown = true;
        }
        // This form tells by its return value whether the call was run.
        EXPECT_TRUE(qzCallOnMainBlocking([&] { order.push_back(3); }));
        {
            // Changed under the lock, so the waiter can't miss the notification between testing
            // done and going to sleep.
            std::lock_guard guard(lock);
            done = true;
        }
        finished.notify_all();
    });
    {
        testsupport::Watchdog watchdog(std::chrono::seconds(30), "the main thread's wait for its worker");
        EXPECT_TRUE(qzWaitServingMain([&](std::chrono::milliseconds slice) {
            std::unique_lock guard(lock);
            // Waits no longer than the slice it is given and says whether the worker is finished.
            // A step that blocked until then would keep the main thread from serving the very
            // calls the worker is waiting on.
            return finished.wait_for(guard, slice, [&] { return done; });
        }));
    }
    worker.join();
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
    EXPECT_TRUE(rethrown);
}

TEST(MainThread, AWaitServingTheMainThreadGivesUpAtItsDeadline)
{
    int steps = 0;
    EXPECT_FALSE(qzWaitServingMain(
        [&](std::chrono::milliseconds) {
            ++steps;
            return false;
        },
        std::chrono::steady_clock::now()));
    // Even with a deadline already reached the step is tried once before the wait gives up.
    EXPECT_EQ(steps, 1);
}

// After the main thread's end a call from another thread no longer waits for
// it: it comes back without running, with the value a closed library gives.
TEST(MainThreadEndDeathTest, CallsAfterTheEndComeBackWithoutRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> ran{0};
            std::atomic<bool> asked{false};
            QThreadPool::globalInstance()->start([&] {
                // Asked for before the end and never served by a loop, so ending the main thread
                // has to run it: ran must be 1 and asked set right afterwards.
                qzRunOnMainSync([&] { ++ran; });
                asked = true;
            });
            testsupport::Watchdog watchdog(std::chrono::seconds(30), "the main thread's end");
            qzEndMainThread();
            const bool servedBefore = asked.load() && ran.load() == 1;
            bool called = true;
            std::optional<int> value = 7;
            int dummy = 0;
            int *pointer = &dummy;
            std::thread late([&] {
                // The three results start as true, 7 and a valid pointer, so each has to change
                // visibly: to false, no value and null. None of the three calls may raise ran
                // above 1.
                called = qzCallOnMainBlocking([&] { ++ran; });
                value = qzRunOnMainSync([&]() -> std::optional<int> { return ++ran; });
                pointer = qzRunOnMainSync([&]() -> int * {
                    ++ran;
                    return nullptr;
                });
            });
            late.join();
            std::_Exit(servedBefore && !called && !value && !pointer && ran.load() == 1 && qzMainThreadEnded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
