// Page rendering at 150 dpi through our layer, side by side with MuPDF's own
// `mutool draw` on the same pages (goal: at most 1.2 x its time), and the
// squeeze of a ten-page scanned PDF.
#include "pdf/smartimage.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfsqueezemode.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(TAVREL_FIXTURES_DIR "/invoices/") + QString::fromLatin1(name);
}

const char *const kFiles[] = {"doc-01.pdf", "doc-03.pdf", "doc-04.pdf"};

void BM_RenderOurLayer150(benchmark::State &state)
{
    const QString path = fixture(kFiles[state.range(0)]);
    int pages = 0;
    for (auto _ : state) {
        // Open and render every page, as mutool draw does per run.
        auto doc = pdf::SmartPDFDocument::fromFile(path);
        if (!doc) {
            state.SkipWithError("fixture missing");
            return;
        }
        pages = doc->pageCount();
        for (const auto &page : doc->smartPages())
            benchmark::DoNotOptimize(page->renderImage(150, nullptr, pdf::RenderOptions{true}));
    }
    state.counters["pages"] = pages;
}

void BM_RenderMutoolDraw150(benchmark::State &state)
{
    const QString path = fixture(kFiles[state.range(0)]);
    for (auto _ : state) {
        // Without an output file mutool draw renders each page and drops it.
        const int rc = QProcess::execute(QStringLiteral("mutool"),
                                         {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                          QStringLiteral("150"), path});
        if (rc != 0) {
            state.SkipWithError("mutool draw failed (install mupdf-tools)");
            return;
        }
    }
}

QByteArray scannedPdf(int pages)
{
    // Noise keeps the scan from compressing to nothing, as paper grain does.
    auto doc = pdf::SmartPDFDocument::create();
    QRandomGenerator rng(42);
    for (int i = 0; i < pages; ++i) {
        QImage scan(2480, 3508, QImage::Format_Grayscale8);
        for (int y = 0; y < scan.height(); ++y) {
            uchar *line = scan.scanLine(y);
            for (int x = 0; x < scan.width(); ++x)
                line[x] = uchar(235 + rng.bounded(20));
        }
        QPainter painter(&scan);
        painter.setPen(Qt::black);
        for (int l = 0; l < 40; ++l)
            painter.drawLine(200, 300 + 70 * l, 2200, 300 + 70 * l);
        painter.end();
        doc->insertPage(pdf::SmartPDFPage::fromImage(scan, QSizeF(595.2, 841.9)), i);
    }
    return *doc->dataRepresentation();
}

void BM_SqueezeScanned10Pages(benchmark::State &state)
{
    static const QByteArray input = scannedPdf(10);
    const auto mode = pdf::SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    qint64 out = 0;
    for (auto _ : state) {
        pdf::SmartPDFDocumentManagerGeneric manager;
        manager.load(input);
        for (auto meta : manager.pagesMeta()) {
            meta.squeeze = mode;
            manager.rebuildPage(meta, false);
        }
        out = manager.documentData()->size();
    }
    state.counters["inputBytes"] = double(input.size());
    state.counters["outputBytes"] = double(out);
}

} // namespace

BENCHMARK(BM_RenderOurLayer150)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMutoolDraw150)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqueezeScanned10Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
