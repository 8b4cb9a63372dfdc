// A few kilobytes of PDF may unpack to gigabytes of drawing. Drawing a page
// has limits on the unpacked content and on its time, and stops when asked
// to or when every drawing of the process is cancelled (a library closes);
// each ends with its own error, soon.

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>

using namespace tavrel::pdf;
using namespace std::chrono_literals;

namespace {

// One page whose content is `content` packed with FlateDecode.
std::shared_ptr<SmartPDFPage> packedPage(const QByteArray &content, int level = 1)
{
    // qCompress puts the unpacked length before the zlib stream.
    const QByteArray packed = qCompress(content, level).mid(4);
    const auto doc = SmartPDFDocument::fromData(pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        pdftest::stream("/Filter /FlateDecode", packed),
    }));
    EXPECT_TRUE(doc);
    return doc ? doc->smartPage(0) : nullptr;
}

// Millions of tiny fills: far below the size limit, slow to draw.
std::shared_ptr<SmartPDFPage> slowPage()
{
    static const QByteArray content = QByteArray("0 0 1 1 re f\n").repeated(3000000);
    return packedPage(content);
}

struct Case
{
    const char *name;
    std::function<std::shared_ptr<SmartPDFPage>()> page;
    std::function<void(RenderOptions &)> limit;
    SmartPDFPageError expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

std::atomic<bool> g_cancelled{true};

class DrawLimits : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(DrawLimits, StopsWithItsOwnError)
{
    const Case &c = GetParam();
    const auto page = c.page();
    ASSERT_TRUE(page);
    RenderOptions options;
    c.limit(options);
    SmartPDFPageError error = SmartPDFPageError::none;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(page->renderImage(36, &error, options).isNull());
    EXPECT_EQ(error, c.expected);
    // Stopped, not drawn to the end (which takes many seconds).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

INSTANTIATE_TEST_SUITE_P(
    PDF, DrawLimits,
    ::testing::Values(
        Case{"content_unpacking_past_the_limit", [] { return packedPage(QByteArray(4 << 20, ' ') + "0 0 1 1 re f"); },
             [](RenderOptions &o) { o.maxContentBytes = 1 << 20; }, SmartPDFPageError::contentTooLarge},
        // Packed as tightly as the format allows (about a thousand times):
        // the stored bytes alone must not pass for small content.
        Case{"densest_packing_just_past_the_limit",
             [] { return packedPage(QByteArray(2 << 20, '\0') + "0 0 1 1 re f", 9); },
             [](RenderOptions &o) { o.maxContentBytes = (2 << 20) - 1; }, SmartPDFPageError::contentTooLarge},
        Case{"drawing_past_the_time_limit", slowPage, [](RenderOptions &o) { o.timeLimit = 100ms; },
             SmartPDFPageError::drawingTooSlow},
        Case{"cancel_flag_set", slowPage, [](RenderOptions &o) { o.cancel = &g_cancelled; },
             SmartPDFPageError::drawingCancelled}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(DrawLimits, ContentWithinTheLimitIsDrawnHoweverTightlyPacked)
{
    // Under the limit, content is drawn whether its stored size shows that
    // at once (a few bytes) or it must be unpacked to be sure (a megabyte of
    // zeros in a kilobyte, against a limit 4 KiB above it).
    for (const auto &[content, level] : {std::pair{QByteArray("0 0 1 rg 0 0 50 50 re f"), 1},
                                         std::pair{QByteArray(1 << 20, '\0') + "0 0 1 rg 0 0 50 50 re f", 9}}) {
        const auto page = packedPage(content, level);
        ASSERT_TRUE(page);
        RenderOptions options;
        options.maxContentBytes = (1 << 20) + 4096;
        SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
        EXPECT_FALSE(page->renderImage(36, &error, options).isNull()) << content.size();
        EXPECT_EQ(error, SmartPDFPageError::none) << content.size();
    }
}

TEST(DrawLimits, CancellingAllDrawingStopsOneUnderWay)
{
    const auto page = slowPage();
    ASSERT_TRUE(page);
    auto drawing = std::async(std::launch::async, [&page] {
        SmartPDFPageError error = SmartPDFPageError::none;
        page->renderImage(36, &error);
        return error;
    });
    // As a closing library does, until the drawing has stopped.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (drawing.wait_for(50ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        cancelAllDrawing();
    ASSERT_EQ(drawing.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(drawing.get(), SmartPDFPageError::drawingCancelled);
    // Drawings that start afterwards are not touched.
    SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
    EXPECT_FALSE(packedPage("0 0 1 rg 0 0 50 50 re f")->renderImage(36, &error).isNull());
    EXPECT_EQ(error, SmartPDFPageError::none);
}

TEST(DrawLimits, PageTextOverTheLimitIsNotRead)
{
    // The default limit is 128 MiB; 130 MiB of spaces pack to a few hundred
    // kilobytes.
    const auto page = packedPage(QByteArray(130 << 20, ' ') + "BT /F1 12 Tf 10 10 Td (hidden) Tj ET");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->string().isEmpty());
    SmartPDFPageError error = SmartPDFPageError::none;
    EXPECT_TRUE(page->renderImage(36, &error).isNull());
    EXPECT_EQ(error, SmartPDFPageError::contentTooLarge);
}

TEST(DrawLimits, PagesDrawnAtOnceStopEachByItsOwnLimit)
{
    // One page runs into its time limit while another, with no limit near,
    // is drawn beside it and a third is cancelled by its own flag: each ends
    // as its own limit says, and the first one soon.
    const auto slow = slowPage();
    ASSERT_TRUE(slow);
    std::atomic<bool> cancelThird{false};
    const auto draw = [](std::shared_ptr<SmartPDFPage> page, RenderOptions options) {
        return std::async(std::launch::async, [page, options] {
            SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
            const bool drawn = !page->renderImage(36, &error, options).isNull();
            return std::make_pair(drawn, error);
        });
    };
    RenderOptions tooSlow;
    tooSlow.timeLimit = 100ms;
    RenderOptions roomy;
    RenderOptions cancelled;
    cancelled.cancel = &cancelThird;
    const auto start = std::chrono::steady_clock::now();
    auto first = draw(slow, tooSlow);
    auto second = draw(packedPage("0 0 1 rg 0 0 50 50 re f"), roomy);
    auto third = draw(slowPage(), cancelled);
    const auto firstOutcome = first.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(firstOutcome, std::make_pair(false, SmartPDFPageError::drawingTooSlow));
    EXPECT_EQ(second.get(), std::make_pair(true, SmartPDFPageError::none));
    cancelThird = true;
    EXPECT_EQ(third.get(), std::make_pair(false, SmartPDFPageError::drawingCancelled));
}
