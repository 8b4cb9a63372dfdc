#pragma once

// The main of every benchmark program. Each benchmark checks that its work
// succeeded and calls state.SkipWithError when it did not; this main turns
// any such run into a failing exit status, so a figure of failed work never
// passes for a figure, in a script or in CI.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace bench {

class CheckingReporter : public benchmark::ConsoleReporter
{
public:
    CheckingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.error_occurred)
                ++failures;
        ConsoleReporter::ReportRuns(runs);
    }

    int failures = 0;
};

// Nonzero when a benchmark failed or when nothing ran at all (a filter that
// matches no benchmark is a mistake too).
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    CheckingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    if (reporter.failures > 0) {
        std::fprintf(stderr, "%d benchmark run(s) failed\n", reporter.failures);
        return 1;
    }
    return 0;
}

} // namespace bench

#define TAVREL_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return bench::runBenchmarks(argc, argv);                                                                       \
    }
