#include "support/libraryfixture.h"

#include "common/testsupport.h"

#include "foundation/mainthread.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// One way pool work asks the main context synchronously; true when its block ran.
struct AskCase
{
    const char *name;
    std::function<bool(tavrel::model::ManagedObjectContext &)> ask;
};

void PrintTo(const AskCase &row, std::ostream *out)
{
    *out << row.name;
}

class MainThreadEnd : public ::testing::TestWithParam<AskCase>
{
};

} // namespace

// Pool work holding a library's main context (a sidebar rebuild, a count)
// asks it synchronously while the main thread, its library open or closed,
// goes to its end and waits for the pool: the end finishes, the block that
// came in time ran, and one asked after the end comes back without running.
TEST_P(MainThreadEnd, PoolWorkAskingTheMainContextDoesNotHoldUpTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AskCase &row = GetParam();
    EXPECT_EXIT(
        {
            Device device(QStringLiteral("end"));
            const QString root = makeLibraryFolder(QStringLiteral("end-lib"));
            OpenedLibrary opened = openLibrary(device, root);
            if (!opened.library || !opened.library->isReady())
                std::_Exit(4);
            addDocument(*opened.library, QStringLiteral("Invoice"));
            const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = opened.library->moc();
            std::mutex lock;
            std::condition_variable changed;
            bool go = false;
            std::optional<bool> ranInTime;
            QThreadPool::globalInstance()->start([&] {
                {
                    std::unique_lock guard(lock);
                    changed.wait(guard, [&] { return go; });
                }
                const bool ran = row.ask(*moc);
                std::lock_guard guard(lock);
                ranInTime = ran;
            });
            // The library's close, as the quit does it before the end.
            opened.library->close();
            {
                std::lock_guard guard(lock);
                go = true;
            }
            changed.notify_all();
            bool ranLate = true;
            {
                testsupport::Watchdog watchdog(std::chrono::seconds(30), "the main thread's end, or a call after it");
                tavrel::foundation::qzEndMainThread();
                std::thread late([&] { ranLate = row.ask(*moc); });
                late.join();
            }
            std::lock_guard guard(lock);
            std::_Exit(ranInTime.value_or(false) && !ranLate ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Asks, MainThreadEnd,
    ::testing::Values(
        AskCase{"performAndWait",
                [](tavrel::model::ManagedObjectContext &moc) {
                    bool ran = false;
                    return moc.performAndWait([&] { ran = moc.isOnQueue(); }) && ran;
                }},
        AskCase{"performAndWaitResult",
                [](tavrel::model::ManagedObjectContext &moc) {
                    return moc.performAndWaitResult([&]() -> std::optional<bool> { return moc.isOnQueue(); })
                        .value_or(false);
                }},
        AskCase{"runOnMainSync",
                [](tavrel::model::ManagedObjectContext &moc) {
                    return tavrel::foundation::qzRunOnMainSync([&] { return moc.isOnQueue(); });
                }}),
    [](const auto &info) { return std::string(info.param.name); });
