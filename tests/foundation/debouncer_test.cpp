/*
 * Checks that a debouncer keeps just the newest action and runs it one interval after the last
 * trigger. Most tests use a manual clock that moves only through advance(), so due times can be
 * checked to the millisecond; one uses real time and real threads. The DebouncerAsync tests run
 * delayed actions on a pool thread, so after advancing the clock they still have to wait for the
 * result. Clocks are declared before the debouncers built on them and are therefore destroyed
 * later.
 */
#include "foundation/debouncer.h"
#include "foundation/mainthread.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::LogCapture;

using namespace tavrel::foundation;
using namespace std::chrono_literals;

namespace {

// What ran, and when on the manual clock.
struct Runs
{
    // Held by reference, so the clock must outlive this object.
    QzManualDebouncerTimer &clock;
    std::vector<std::pair<QString, std::chrono::nanoseconds>> runs;
    // The time is read when the action runs, not when it is recorded. The action keeps a pointer
    // to this object, which must stay in place until the action has run or been dropped.
    std::function<void()> record(const QString &tag)
    {
        return [this, tag] { runs.emplace_back(tag, clock.now()); };
    }
    QStringList tags() const
    {
        QStringList out;
        for (const auto &r : runs)
            out << r.first;
        return out;
    }
};

} // namespace

// Triggers at 0, 100 and 200 ms with a 500 ms interval move the due time to 700 ms. At 690 ms
// nothing may have run; 10 ms later only "third" has.
TEST(Debouncer, BurstRunsOnlyTheNewestActionOneIntervalAfterTheLastTrigger)
{
    QzManualDebouncerTimer clock;
    Runs runs{clock, {}};
    QzDebouncer deb(0.5, clock);
    deb.debounce(runs.record("first"));
    clock.advance(100ms);
    deb.debounce(runs.record("second"));
    clock.advance(100ms);
    deb.debounce(runs.record("third"));
    clock.advance(490ms);
    EXPECT_TRUE(runs.runs.empty());
    clock.advance(10ms);
    ASSERT_EQ(runs.tags(), QStringList({"third"}));
    EXPECT_EQ(runs.runs[0].second, 700ms);
    // Ten more intervals show that the two replaced actions were dropped and not just delayed.
    clock.advance(5s);
    EXPECT_EQ(runs.runs.size(), 1u);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Debouncer, TriggerDuringARunWaitsAFullIntervalAfterTheRunEnds)
{
    QzManualDebouncerTimer clock;
    Runs runs{clock, {}};
    QzDebouncer deb(0.5, clock);
    // A start value that the check can't expect: if the action never ran, 99 would fail the test
    // where 0 would pass.
    std::size_t pendingInsideRun = 99;
    deb.debounce([&] {
        runs.record("first")();
        deb.debounce(runs.record("second")); // re-entrant trigger: no deadlock
        pendingInsideRun = clock.pending();
    });
    // The first run ends at 500 ms on the manual clock, so the second is due at 1000 ms: still
    // waiting at 999 ms, run one step later.
    clock.advance(500ms);
    EXPECT_EQ(pendingInsideRun, 0u); // no timer while the action runs
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(499ms);
    EXPECT_EQ(runs.tags(), QStringList({"first"}));
    clock.advance(1ms);
    ASSERT_EQ(runs.tags(), QStringList({"first", "second"}));
    EXPECT_EQ(runs.runs[1].second, 1000ms);
}

TEST(Debouncer, CancelDisposeAndDestructionDropThePendingAction)
{
    struct Row
    {
        const char *name;
        // Takes the pointer itself by reference, so that the "destroy" row can reset it.
        std::function<void(std::unique_ptr<QzDebouncer> &)> stop;
        // Only looked at while the debouncer still exists, so it has no effect in the "destroy"
        // row.
        bool usableAfterwards;
    };
    const std::vector<Row> rows = {
        {"cancel", [](auto &d) { d->cancel(); }, true},
        {"dispose", [](auto &d) { d->dispose(); }, false},
        {"destroy", [](auto &d) { d.reset(); }, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Set up before the debouncer, since its destruction is what gets logged.
        LogCapture capture;
        QzManualDebouncerTimer clock;
        Runs runs{clock, {}};
        auto deb = std::make_unique<QzDebouncer>(0.2, clock);
        deb->debounce(runs.record("dropped"));
        r.stop(deb);
        clock.advance(1s);
        EXPECT_TRUE(runs.runs.empty());
        if (deb) {
            deb->debounce(runs.record("later"));
            clock.advance(1s);
            // cancel() drops the pending action but leaves the debouncer working; after dispose()
            // later triggers are ignored.
            EXPECT_EQ(!runs.runs.empty(), r.usableAfterwards);
        } else {
            EXPECT_TRUE(capture.messages().contains("#deinit qzDebouncer"));
        }
    }
}

// The action triggers again and then disposes while it is still running. The stored trigger must
// go too, so ten intervals later the count is still 1 and no timer is left.
TEST(Debouncer, ActionMayDisposeItsOwnDebouncer)
{
    QzManualDebouncerTimer clock;
    int runs = 0;
    QzDebouncer deb(0.1, clock);
    deb.debounce([&] {
        ++runs;
        deb.debounce([&] { ++runs; });
        deb.dispose();
    });
    clock.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Debouncer, TriggersFromManyThreadsRunOnceOnTheMainThreadAfterTheInterval)
{
    QzDebouncer deb(0.05);
    std::atomic<int> runs{0};
    // Starts true and is combined with &&, so one run off the main thread turns it false for good.
    std::atomic<bool> onMain{true};
    QElapsedTimer sinceLast;
    std::vector<std::thread> threads;
    // Four threads with 50 triggers each make 200 actions, of which none may run beside the final
    // one.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                deb.debounce([&] {
                    onMain = onMain && qzIsMainThread();
                    ++runs;
                });
        });
    // Joined first, so the trigger below is surely the newest.
    for (auto &t : threads)
        t.join();
    // Started before the last trigger, so the measured time can't come out shorter than the real
    // wait.
    sinceLast.start();
    deb.debounce([&] {
        onMain = onMain && qzIsMainThread();
        ++runs;
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return runs.load() > 0; }, 10000));
    EXPECT_GE(sinceLast.elapsed(), 45); // millisecond rounding leaves a little slack
    // The condition never holds, so this just keeps spinning for 150 ms, three intervals, in which
    // a stray second run would show up.
    testsupport::spinUntil([] { return false; }, 150);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);
}

// debounceAndWait() runs its action in the calling thread and replaces whatever was pending, so
// the older action must not turn up later.
TEST(DebouncerAsync, DebounceAndWaitRunsNowAndTheOlderPendingActionNever)
{
    QzManualDebouncerTimer clock;
    QzDebouncer deb(0.3, clock, QzDebouncer::RunOn::poolThread);
    std::atomic<int> older{0};
    bool ranHere = false;
    const auto caller = std::this_thread::get_id();
    deb.debounce([&] { ++older; });
    deb.debounceAndWait([&] { ranHere = std::this_thread::get_id() == caller; });
    EXPECT_TRUE(ranHere); // finished before debounceAndWait returned
    clock.advance(10s);
    // A pool thread would run the older action outside advance(), so it gets a moment to show
    // itself.
    QThread::msleep(20);
    EXPECT_EQ(older, 0);
    // In this mode destruction alone doesn't drop a pending action, as the next test shows, and
    // the actions refer to locals.
    deb.dispose();
}

TEST(DebouncerAsync, DelayedRunTakesAPoolThreadAndSurvivesTheOwnerUnlessDisposed)
{
    QzManualDebouncerTimer clock;
    // Declared outside the inner block because the action outlives its debouncer and still writes
    // to these.
    std::atomic<int> runs{0};
    std::atomic<bool> offMain{false};
    {
        QzDebouncer deb(0.3, clock, QzDebouncer::RunOn::poolThread);
        deb.debounce([&] {
            // Written before the counter, so once the wait below sees 1 this value is already set.
            offMain = !qzIsMainThread();
            ++runs;
        });
    } // not disposed: the pending run still happens
    clock.advance(300ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return runs.load() == 1; }));
    EXPECT_TRUE(offMain);

    // None of the three may run: the first is dropped by dispose(), the other two come after it,
    // and even debounceAndWait() then skips its action.
    QzDebouncer disposed(0.3, clock, QzDebouncer::RunOn::poolThread);
    disposed.debounce([&] { ++runs; });
    disposed.dispose();
    disposed.debounce([&] { ++runs; });
    disposed.debounceAndWait([&] { ++runs; });
    clock.advance(1s);
    QThread::msleep(20);
    EXPECT_EQ(runs, 1);
}

TEST(DebouncerAsync, TriggerDuringARunIsRescheduledAfterIt)
{
    QzManualDebouncerTimer clock;
    QzDebouncer deb(0.2, clock, QzDebouncer::RunOn::poolThread);
    std::atomic<int> second{0};
    // Occupies the debouncer with a run on this thread, so the inner trigger arrives while it is
    // busy.
    deb.debounceAndWait([&] {
        deb.debounce([&] { ++second; }); // running: stored, no timer yet
        EXPECT_EQ(clock.pending(), 0u);
    });
    // The timer starts once the run has ended, and the interval counts from there.
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(200ms);
    EXPECT_TRUE(testsupport::spinUntil([&] { return second.load() == 1; }));
    deb.dispose();
}
