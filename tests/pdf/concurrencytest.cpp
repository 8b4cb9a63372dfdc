#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <atomic>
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
