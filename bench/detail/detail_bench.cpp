// The detail pane's PDF view, side by side with MuPDF's API alone:
// - showing the first page of a document (its bytes opened, laid out and
//   rendered off the main thread at 150 dpi until it is drawn) against
//   opening the same bytes and rendering that page with MuPDF directly
//   (goal: at most 1.3 x, under 100 ms);
// - scrolling a 200-page document from top to bottom in the continuous
//   mode: steps whose main-thread work took more than 16 ms (goal: none) and
//   the memory the renders hold (goal: bounded by the tile cache);
// - the found values of the first three pages, off the main thread, with
//   the worker's script context warm (goal: under 50 ms).
#include "detail/ui/kvpdfview.h"
#include "detail/ui/pagerenderer.h"

#include "detail/foundvalueworker.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "recognition/javascriptfeaturesapi.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include "../support/benchmain.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

namespace {

QByteArray dataFile(const char *relative)
{
    QFile file(QStringLiteral(TAVREL_TEST_DATA_DIR "/") + QString::fromLatin1(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char *const kInvoices[] = {"invoices/doc-03.pdf", "invoices/doc-01.pdf"};

// Waits as the program's event loop does, asleep until an event comes: a
// busy wait would take from the renders it waits for the CPU they share
// (the machine is shared, and its scheduler shares a session's CPU time
// among its threads). The timer only bounds the wait.
bool spin(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(20);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// MuPDF alone: opens the bytes and renders page 1 at 150 dpi, RGB with
// alpha on white, antialiased, as our layer draws it.
int renderFirstPageWithMupdf(fz_context *ctx, const QByteArray &bytes)
{
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    fz_document *doc = nullptr;
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    int width = -1;
    fz_var(buffer);
    fz_var(stream);
    fz_var(doc);
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_var(width);
    const fz_matrix ctm = fz_scale(150.0f / 72, 150.0f / 72);
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
        stream = fz_open_buffer(ctx, buffer);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
        page = fz_load_page(ctx, doc, 0);
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
        width = fz_pixmap_width(ctx, pix);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) width = -1;
    return width;
}

void BM_FirstPageMupdfAlone(benchmark::State &state)
{
    const QByteArray bytes = dataFile(kInvoices[state.range(0)]);
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_register_document_handlers(ctx);
    for (auto _ : state)
        if (renderFirstPageWithMupdf(ctx, bytes) <= 0)
            state.SkipWithError("MuPDF did not render the page");
    fz_drop_context(ctx);
    state.SetLabel(kInvoices[state.range(0)]);
}
BENCHMARK(BM_FirstPageMupdfAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Notes the start of the first paint of the view that draws its renders:
// the paint the view asks for itself once a render is in, as in the program.
class RenderedPaintWatch : public QObject
{
public:
    explicit RenderedPaintWatch(tavrel::detail::ui::KVPDFView &view) : m_view(view)
    {
        view.viewport()->installEventFilter(this);
    }
    void reset() { m_seen = false; }
    bool seen() const { return m_seen; }
    const QElapsedTimer &started() const { return m_started; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_view.visiblePagesRendered()) {
            m_seen = true;
            m_started.start();
        }
        return false;
    }

private:
    tavrel::detail::ui::KVPDFView &m_view;
    bool m_seen = false;
    QElapsedTimer m_started;
};

// Shows the bytes' first page in the view, from opening them until the
// paint that draws the render (the turn of the event loop that ran it);
// false when it is not drawn. `drawn` gets the time of that last paint,
// `set` the main thread's time in handing the document to the view (the
// one shown before is let go there).
bool showFirstPage(tavrel::detail::ui::KVPDFView &view, RenderedPaintWatch &watch, const QByteArray &bytes,
                   double *drawn = nullptr, double *set = nullptr)
{
    auto pdf = tavrel::pdf::SmartPDFDocument::fromData(bytes);
    if (!pdf)
        return false;
    QElapsedTimer handing;
    handing.start();
    view.setDocument(std::move(pdf));
    if (set)
        *set += handing.nsecsElapsed() / 1e6;
    watch.reset();
    view.viewport()->repaint(); // asks for the render
    if (!spin([&] { return watch.seen(); }))
        return false;
    if (drawn)
        *drawn += watch.started().nsecsElapsed() / 1e6;
    return true;
}

void showAtTheBenchSize(tavrel::detail::ui::KVPDFView &view)
{
    view.resize(1400, 1900);
    view.setScaleFactor(150.0 / 72);
    view.show();
}

void BM_FirstPageShownByTheView(benchmark::State &state)
{
    const QByteArray bytes = dataFile(kInvoices[state.range(0)]);
    tavrel::detail::ui::KVPDFView view(nullptr);
    showAtTheBenchSize(view);
    RenderedPaintWatch watch(view);
    // Where the time goes: until the render arrives on the main thread, and
    // the last paint that draws it.
    QElapsedTimer clock;
    double arrived = 0, drawn = 0, set = 0;
    QObject::connect(&view.renderer(), &tavrel::detail::ui::PageRenderer::pageRendered, &view,
                     [&] { arrived += clock.nsecsElapsed() / 1e6; });
    for (auto _ : state) {
        clock.start();
        if (!showFirstPage(view, watch, bytes, &drawn, &set)) {
            state.SkipWithError("the first page was not drawn");
            break;
        }
    }
    state.counters["until_render_ms"] = benchmark::Counter(arrived, benchmark::Counter::kAvgIterations);
    state.counters["last_paint_ms"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
    state.counters["set_document_ms"] = benchmark::Counter(set, benchmark::Counter::kAvgIterations);
    state.SetLabel(kInvoices[state.range(0)]);
}
BENCHMARK(BM_FirstPageShownByTheView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The two above in pairs, turn about (view first, then MuPDF first), so
// that both meet the same load of a shared machine: the medians of each
// side's wall time and of the process's CPU time, and the median of the
// pairs' ratios, the figure the goal is stated in.
void BM_FirstPageViewBesideMupdf(benchmark::State &state)
{
    const QByteArray bytes = dataFile(kInvoices[state.range(0)]);
    tavrel::detail::ui::KVPDFView view(nullptr);
    showAtTheBenchSize(view);
    RenderedPaintWatch watch(view);
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_register_document_handlers(ctx);
    std::vector<double> viewMs, mupdfMs, viewCpu, mupdfCpu, ratios;
    bool viewFirst = true;
    for (auto _ : state) {
        double wall[2] = {}, cpu[2] = {}; // [0] the view, [1] MuPDF
        for (const int side : viewFirst ? std::array{0, 1} : std::array{1, 0}) {
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = processCpuMs();
            const bool ok = side == 0 ? showFirstPage(view, watch, bytes) : renderFirstPageWithMupdf(ctx, bytes) > 0;
            cpu[side] = processCpuMs() - cpuBefore;
            wall[side] = clock.nsecsElapsed() / 1e6;
            if (!ok)
                state.SkipWithError("the first page was not drawn");
            // What the view's pool does after the page is shown (the canvas
            // for the next one, freeing the one before) is left to end
            // before the other side starts, off both clocks: it would run
            // on the anchor's time. Its threads stay, as in the program.
            if (side == 0)
                while (!view.renderer().isIdle())
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        viewFirst = !viewFirst;
        viewMs.push_back(wall[0]);
        mupdfMs.push_back(wall[1]);
        viewCpu.push_back(cpu[0]);
        mupdfCpu.push_back(cpu[1]);
        ratios.push_back(wall[0] / wall[1]);
    }
    fz_drop_context(ctx);
    state.counters["view_ms"] = median(viewMs);
    state.counters["mupdf_ms"] = median(mupdfMs);
    state.counters["view_cpu_ms"] = median(viewCpu);
    state.counters["mupdf_cpu_ms"] = median(mupdfCpu);
    state.counters["ratio"] = median(ratios);
    state.SetLabel(kInvoices[state.range(0)]);
}
BENCHMARK(BM_FirstPageViewBesideMupdf)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of the view's figure: opening the bytes, rendering page 1.
void BM_FirstPageOpenedByOurLayer(benchmark::State &state)
{
    const QByteArray bytes = dataFile(kInvoices[state.range(0)]);
    for (auto _ : state)
        if (!tavrel::pdf::SmartPDFDocument::fromData(bytes))
            state.SkipWithError("the bytes did not open");
    state.SetLabel(kInvoices[state.range(0)]);
}
BENCHMARK(BM_FirstPageOpenedByOurLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FirstPageRenderedByOurLayer(benchmark::State &state)
{
    // Opened afresh each time, as a shown document is: MuPDF reads its
    // fonts and images again for every new document.
    const QByteArray bytes = dataFile(kInvoices[state.range(0)]);
    for (auto _ : state) {
        const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(bytes);
        const auto page = pdf ? pdf->smartPage(0) : nullptr;
        const QSizeF size = page ? page->boundsForBox().size() * (150.0 / 72) : QSizeF();
        if (!page || page->renderBitmap(size.width(), size.height(), nullptr, tavrel::pdf::RenderOptions{true}).isNull())
            state.SkipWithError("no render");
    }
    state.SetLabel(kInvoices[state.range(0)]);
}
BENCHMARK(BM_FirstPageRenderedByOurLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// 200 pages: the text invoice's pages again and again.
std::shared_ptr<tavrel::pdf::SmartPDFDocument> longDocument()
{
    const auto source = tavrel::pdf::SmartPDFDocument::fromData(dataFile("invoices/doc-01.pdf"));
    auto doc = tavrel::pdf::SmartPDFDocument::create();
    if (!source || !doc)
        return nullptr;
    while (doc->pageCount() < 200)
        for (const auto &page : source->smartPages())
            if (const auto copy = page->clone())
                doc->insertPage(copy, doc->pageCount());
    const auto bytes = doc->dataRepresentation();
    return bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
}

void BM_Scroll200Pages(benchmark::State &state)
{
    const auto pdf = longDocument();
    if (!pdf || pdf->pageCount() < 200) {
        state.SkipWithError("no long document");
        return;
    }
    tavrel::detail::ui::KVPDFView view(nullptr);
    view.resize(800, 1000);
    view.setDisplayMode(tavrel::detail::ui::KVPDFView::singlePageContinuous);
    view.setAutoScales(true);
    view.show();
    qint64 missed = 0, steps = 0, maxCache = 0;
    double slowest = 0;
    const qint64 before = residentBytes();
    qint64 peak = before;
    for (auto _ : state) {
        view.setDocument(pdf);
        QScrollBar *bar = view.verticalScrollBar();
        for (int y = 0; y <= bar->maximum(); y += 120) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(y);
            view.viewport()->repaint();
            QCoreApplication::processEvents(); // renders that arrived go into the cache
            const double ms = frame.nsecsElapsed() / 1e6;
            slowest = std::max(slowest, ms);
            missed += ms > 16.0;
            ++steps;
            maxCache = std::max(maxCache, view.renderer().cachedBytes());
            if (steps % 50 == 0)
                peak = std::max(peak, residentBytes());
        }
    }
    view.renderer().waitForRenders();
    state.counters["steps"] = double(steps);
    state.counters["over_16ms"] = double(missed);
    state.counters["slowest_ms"] = slowest;
    state.counters["cache_MB"] = double(maxCache) / (1 << 20);
    state.counters["cache_bound_MB"] = double(tavrel::detail::ui::PageRenderer::kCacheBytes) / (1 << 20);
    state.counters["rss_growth_MB"] = double(peak - before) / (1 << 20);
}
BENCHMARK(BM_Scroll200Pages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FoundValuesOfTheFirstThreePages(benchmark::State &state)
{
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(dataFile("invoices/doc-01.pdf"));
    tavrel::detail::FoundValueWorker worker;
    const tavrel::recognition::FeatureLibrary library{QStringLiteral("EUR"), std::nullopt};
    std::optional<std::size_t> found;
    const auto ask = [&] {
        found.reset();
        worker.request(pdf, {0, 1, 2}, library, [&](std::vector<tavrel::detail::FoundValue> v) { found = v.size(); });
        return spin([&] { return found.has_value(); }, 30000);
    };
    QElapsedTimer cold;
    cold.start();
    if (!pdf || !ask()) {
        state.SkipWithError("no found values");
        return;
    }
    state.counters["cold_ms"] = cold.nsecsElapsed() / 1e6;
    for (auto _ : state)
        if (!ask())
            state.SkipWithError("no answer");
    state.counters["values"] = double(found.value_or(0));
}
BENCHMARK(BM_FoundValuesOfTheFirstThreePages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
