#include "foundation/mainthread.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tavrel::foundation;

TEST(MainThread, SyncHopRunsInPlaceOnTheMainThread)
{
    ASSERT_TRUE(qzIsMainThread());
    // Running in place means no event has to be processed: a queued hop would
    // deadlock here because nothing spins the loop.
    int depth = 0;
    const int result = qzRunOnMainSync([&] {
        depth = qzRunOnMainSync([] { return 1; }) + 1; // nested: still in place
        return depth * 10;
    });
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(result, 20);
}

TEST(MainThread, SyncHopFromWorkerRunsOnMainAndReturnsResultAndErrors)
{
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
            qzRunOnMainSync([]() -> int { throw std::runtime_error("inside"); });
        } catch (const std::runtime_error &e) {
            rethrown = std::string(e.what()) == "inside";
        }
        qzRunOnMainSync([] {}); // void form
        done = true;
    });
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
    EXPECT_TRUE(order.empty());
    std::thread worker([&] { qzRunOnMainAsync([&] { order.push_back(3); }); });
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
    delete doomed;
    EXPECT_TRUE(testsupport::spinUntil([&] { return kept; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dropped);
}

TEST(MainThreadDeathTest, AssumingMainOffTheMainThreadStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread t([] { qzAssumeMainActor([] { return 0; }); });
            t.join();
        },
        "Incorrect actor executor assumption; Expected same executor as MainActor.");
}
