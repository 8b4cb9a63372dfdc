#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "pdf/mupdfcontext_p.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace tavrel::pdf;

// Imports run in parallel: each thread works with its own MuPDF context, and
// threads sharing one document take turns on it.
TEST(Concurrency, ThreadsRenderAndReadDocumentsAtTheSameTime)
{
    const QByteArray data = pdftest::makePdf({pdftest::textPage("alpha beta"), pdftest::textPage("gamma")});
    auto shared = SmartPDFDocument::fromData(data);
    ASSERT_TRUE(shared);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                auto own = SmartPDFDocument::fromData(data);
                auto doc = t % 2 ? shared : own;
                if (!doc || doc->pageCount() != 2) {
                    ++failures;
                    continue;
                }
                auto page = doc->smartPage(round % 2);
                if (page->renderImage(36).isNull())
                    ++failures;
                if (page->string().trimmed().isEmpty())
                    ++failures;
                if (!doc->dataRepresentation())
                    ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

// Documents read alone live in a context of their thread only; threads doing
// so meet neither each other nor threads working with shared documents.
TEST(Concurrency, DocumentsReadAloneBesideSharedOnes)
{
    const QByteArray data = pdftest::makePdf({pdftest::textPage("alpha beta"), pdftest::textPage("gamma")});
    auto shared = SmartPDFDocument::fromData(data);
    ASSERT_TRUE(shared);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                if (t % 3 == 0) {
                    if (shared->string().simplified() != QLatin1String("alpha beta gamma"))
                        ++failures;
                    continue;
                }
                QString text;
                const bool read = SmartPDFDocument::readAlone(data, [&](const SmartPDFDocument &doc) {
                    text = doc.string().simplified();
                });
                if (!read || text != QLatin1String("alpha beta gamma"))
                    ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);

    PdfError error;
    bool called = false;
    EXPECT_FALSE(SmartPDFDocument::readAlone("not a pdf at all", [&](const SmartPDFDocument &) { called = true; }, &error));
    EXPECT_FALSE(called);
    EXPECT_EQ(error.code, PdfErrorCode::notPdf);
}

// The lock behind MuPDF's shared locks: threads taking it at once, taking it
// again while they hold it, and holding it long enough that the others stop
// trying and sleep on it. Every increment made under it counts, and nobody
// is left asleep once it is free.
struct LockRound
{
    const char *name;
    int threads;
    int depth;   // how many times a holder takes it
    int sleepEvery; // every n-th holder sleeps while it holds it (0: none)
};

class MupdfLockRounds : public ::testing::TestWithParam<LockRound>
{
};

TEST_P(MupdfLockRounds, LetsOneThreadInAtATimeAndWakesTheOthers)
{
    const LockRound round = GetParam();
    constexpr int kTurns = 2000;
    tavrel::pdf::detail::MupdfLock lock;
    long counter = 0; // plain: only the lock keeps the increments whole
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < round.threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTurns; ++i) {
                for (int d = 0; d < round.depth; ++d)
                    lock.lock();
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                ++counter;
                if (round.sleepEvery > 0 && (i + t) % round.sleepEvery == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                inside.fetch_sub(1);
                for (int d = 0; d < round.depth; ++d)
                    lock.unlock();
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, long(round.threads) * kTurns);
    // Free again: this thread takes it at once.
    lock.lock();
    lock.unlock();
}

INSTANTIATE_TEST_SUITE_P(Rounds, MupdfLockRounds,
                         ::testing::Values(LockRound{"alone", 1, 1, 0}, LockRound{"alone_nested", 1, 3, 0},
                                           LockRound{"contended", 6, 1, 0}, LockRound{"contended_nested", 6, 3, 0},
                                           LockRound{"holders_sleep", 4, 2, 50}),
                         [](const ::testing::TestParamInfo<LockRound> &info) { return std::string(info.param.name); });
