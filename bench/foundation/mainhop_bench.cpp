// A worker's blocking calls to the main thread, as the main context's
// performAndWait makes them, against Qt's blocking queued call (the road they
// took before the main thread's waits served them). The main thread turns its
// event loop meanwhile, as in the running program.
#include "foundation/mainthread.h"

#include "../support/benchmain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace {

constexpr int kHops = 2000;

template <typename Hop>
void runHops(benchmark::State &state, Hop hop)
{
    for (auto _ : state) {
        int ran = 0;
        QEventLoop loop;
        std::thread worker([&] {
            for (int i = 0; i < kHops; ++i)
                hop([&] { ++ran; });
            tavrel::foundation::qzRunOnMainAsync([&loop] { loop.quit(); });
        });
        loop.exec();
        worker.join();
        if (ran != kHops) {
            state.SkipWithError("not every call ran");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kHops);
}

void BM_MainThreadBlockingHop(benchmark::State &state)
{
    runHops(state, [](const std::function<void()> &work) { tavrel::foundation::qzRunOnMainSync(work); });
}
BENCHMARK(BM_MainThreadBlockingHop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainThreadBlockingQueuedHopAnchor(benchmark::State &state)
{
    runHops(state, [](const std::function<void()> &work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
    });
}
BENCHMARK(BM_MainThreadBlockingQueuedHopAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
