// Page rendering at 150 dpi through our layer, side by side with MuPDF's own
// API called directly in this process on the same pages (same resolution,
// RGB with alpha on white, antialiased; goal: at most 1.2 x its time). The
// `mutool draw` command is compared only on a many-page document, where its
// process start is spread over the pages. And the squeeze of a ten-page
// scanned PDF.
//
// Opening a long manual and showing its first page, beside `mutool draw` of
// page 1 (goal: at most 3 x its time). The manual is TAVREL_BENCH_MANUAL
// when set (the largest of the corpus), else a generated one of 2,400
// pages in a page tree of nodes of ten, as TeX writes its manuals.
//
// Saving a document as it was opened, beside MuPDF's own write of it in
// this process (goal: at most 1.2 x its time) and, opened and saved to a
// file, beside a run of `mutool clean -gz` (goal: at most 1.5 x). Drawing
// the many-page document with and without anti-aliasing beside
// `mutool draw -A 8` and `-A 0` (goal: at most 1.1 x). Run with
// --benchmark_repetitions=N for the min and median; TAVREL_BENCH_SAVE_DIR
// adds the open-and-save pair for every PDF of a folder.
#include "pdf/smartimage.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfsqueezemode.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include "../support/benchmain.h"
#include "support/pdffixtures.h"

#include <algorithm>
#include <vector>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(TAVREL_FIXTURES_DIR "/invoices/") + QString::fromLatin1(name);
}

const char *const kFiles[] = {"doc-01.pdf", "doc-03.pdf", "doc-04.pdf"};

// Opens the file and renders every page, as one run of mutool draw does.
int renderOurs(const QString &path, bool antialias = true)
{
    auto doc = tavrel::pdf::SmartPDFDocument::fromFile(path);
    if (!doc)
        return -1;
    for (const auto &page : doc->smartPages())
        if (page->renderImage(150, nullptr, tavrel::pdf::RenderOptions{antialias}).isNull())
            return -1;
    return doc->pageCount();
}

// The anchor: MuPDF's API on a warm context of its own, drawing what our
// layer draws (an RGB pixmap with alpha, cleared to white, at 150 dpi).
struct MupdfAnchor
{
    fz_context *ctx = nullptr;
    MupdfAnchor()
    {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (ctx) {
            // As in our layer, MuPDF's recoverable warnings go nowhere.
            fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
            fz_try(ctx) fz_register_document_handlers(ctx);
            fz_catch(ctx) {}
        }
    }
    ~MupdfAnchor() { fz_drop_context(ctx); }

    int render(const char *path, bool antialias = true) const
    {
        if (!ctx)
            return -1;
        fz_set_aa_level(ctx, antialias ? 8 : 0);
        fz_document *doc = nullptr;
        fz_page *page = nullptr;
        fz_pixmap *pix = nullptr;
        fz_device *dev = nullptr;
        int count = -1;
        fz_var(doc);
        fz_var(page);
        fz_var(pix);
        fz_var(dev);
        fz_var(count);
        const fz_matrix ctm = fz_scale(150.0f / 72, 150.0f / 72);
        fz_try(ctx)
        {
            doc = fz_open_document(ctx, path);
            const int n = fz_count_pages(ctx, doc);
            for (int i = 0; i < n; ++i) {
                page = fz_load_page(ctx, doc, i);
                const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
                pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
                fz_clear_pixmap_with_value(ctx, pix, 255);
                dev = fz_new_draw_device(ctx, fz_identity, pix);
                fz_run_page(ctx, page, dev, ctm, nullptr);
                fz_close_device(ctx, dev);
                fz_drop_device(ctx, dev);
                dev = nullptr;
                fz_drop_pixmap(ctx, pix);
                pix = nullptr;
                fz_drop_page(ctx, page);
                page = nullptr;
            }
            count = n;
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
            fz_drop_pixmap(ctx, pix);
            fz_drop_page(ctx, page);
            fz_drop_document(ctx, doc);
        }
        fz_catch(ctx) count = -1;
        return count;
    }
};

const MupdfAnchor &anchor()
{
    static const MupdfAnchor a;
    return a;
}

void BM_RenderOurLayer150(benchmark::State &state)
{
    const QString path = fixture(kFiles[state.range(0)]);
    int pages = 0;
    for (auto _ : state) {
        pages = renderOurs(path);
        if (pages <= 0) {
            state.SkipWithError("cannot render the fixture (missing?)");
            return;
        }
    }
    state.counters["pages"] = pages;
}

void BM_RenderMupdfApi150(benchmark::State &state)
{
    const QByteArray path = fixture(kFiles[state.range(0)]).toLocal8Bit();
    int pages = 0;
    for (auto _ : state) {
        pages = anchor().render(path.constData());
        if (pages <= 0) {
            state.SkipWithError("MuPDF cannot render the fixture (missing?)");
            return;
        }
    }
    state.counters["pages"] = pages;
}

// The three fixtures again and again in one file.
const QString &manyPagePdf()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        auto doc = tavrel::pdf::SmartPDFDocument::create();
        for (int round = 0; round < 16; ++round)
            for (const char *name : kFiles) {
                auto src = tavrel::pdf::SmartPDFDocument::fromFile(fixture(name));
                if (!src)
                    return QString();
                for (const auto &page : src->smartPages())
                    doc->insertPage(page->clone(), doc->pageCount());
            }
        const QString file = dir.filePath(QStringLiteral("many.pdf"));
        return doc->writeToFile(file) ? file : QString();
    }();
    return path;
}

// Arg 1 with anti-aliasing (text and graphics), 0 without, for all three.
void BM_RenderManyPagesOurLayer150(benchmark::State &state)
{
    const QString &path = manyPagePdf();
    int pages = 0;
    for (auto _ : state) {
        pages = path.isEmpty() ? -1 : renderOurs(path, state.range(0) != 0);
        if (pages <= 0) {
            state.SkipWithError("cannot build or render the many-page document");
            return;
        }
    }
    state.counters["pages"] = pages;
}

void BM_RenderManyPagesMupdfApi150(benchmark::State &state)
{
    const QByteArray path = manyPagePdf().toLocal8Bit();
    int pages = 0;
    for (auto _ : state) {
        pages = path.isEmpty() ? -1 : anchor().render(path.constData(), state.range(0) != 0);
        if (pages <= 0) {
            state.SkipWithError("cannot build or render the many-page document");
            return;
        }
    }
    state.counters["pages"] = pages;
}

void BM_RenderManyPagesMutoolDraw150(benchmark::State &state)
{
    const QString &path = manyPagePdf();
    const QString aa = state.range(0) != 0 ? QStringLiteral("8") : QStringLiteral("0");
    for (auto _ : state) {
        // Without an output file mutool draw renders each page and drops it.
        const int rc = path.isEmpty() ? -1
                                      : QProcess::execute(QStringLiteral("mutool"),
                                                          {QStringLiteral("draw"), QStringLiteral("-q"),
                                                           QStringLiteral("-A"), aa, QStringLiteral("-r"),
                                                           QStringLiteral("150"), path});
        if (rc != 0) {
            state.SkipWithError("mutool draw failed (install mupdf-tools)");
            return;
        }
    }
}

// A 2,400-page manual: one line of text a page, one shared font, the page
// tree in nodes of ten kids.
QByteArray generatedManual()
{
    constexpr int kPages = 2400;
    std::vector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const auto add = [&objects](QByteArray body) {
        objects.push_back(std::move(body));
        return int(objects.size());
    };
    std::vector<int> level;
    for (int i = 0; i < kPages; ++i) {
        const QByteArray content = "BT /F1 11 Tf 72 720 Td (Section " + QByteArray::number(i + 1)
                                   + " of the manual) Tj ET";
        const int contents = add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                                 + "\nendstream");
        level.push_back(add("<< /Type /Page /Parent PARENT /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                            ">> >> /Contents "
                            + QByteArray::number(contents) + " 0 R >>"));
    }
    // Nodes of ten, bottom up; each child learns its parent afterwards.
    std::vector<int> counts(level.size(), 1);
    while (level.size() > 10) {
        std::vector<int> up, upCounts;
        for (size_t i = 0; i < level.size(); i += 10) {
            QByteArray kids;
            int count = 0;
            for (size_t j = i; j < std::min(level.size(), i + 10); ++j) {
                kids += QByteArray::number(level[j]) + " 0 R ";
                count += counts[j];
            }
            const int node = add("<< /Type /Pages /Parent PARENT /Kids [" + kids + "] /Count "
                                 + QByteArray::number(count) + " >>");
            for (size_t j = i; j < std::min(level.size(), i + 10); ++j)
                objects[size_t(level[j] - 1)].replace("PARENT", QByteArray::number(node) + " 0 R");
            up.push_back(node);
            upCounts.push_back(count);
        }
        level.swap(up);
        counts.swap(upCounts);
    }
    QByteArray kids;
    for (int kid : level) {
        kids += QByteArray::number(kid) + " 0 R ";
        objects[size_t(kid - 1)].replace("PARENT", "2 0 R");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>";
    return pdftest::makePdfFromObjects(objects);
}

const QString &manualPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString given = qEnvironmentVariable("TAVREL_BENCH_MANUAL");
        if (!given.isEmpty())
            return given;
        const QString file = dir.filePath(QStringLiteral("manual.pdf"));
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(generatedManual()) > 0 ? file : QString();
    }();
    return path;
}

void BM_OpenManualFirstPageOurLayer(benchmark::State &state)
{
    const QString &path = manualPath();
    for (auto _ : state) {
        const auto doc = tavrel::pdf::SmartPDFDocument::fromFile(path);
        const auto first = doc ? doc->smartPage(0) : nullptr;
        if (!first || first->renderImage(72).isNull()) {
            state.SkipWithError("cannot open the manual or draw its first page");
            return;
        }
    }
}

// Opening the manual and listing all its pages, as page edits need them.
void BM_OpenManualListPagesOurLayer(benchmark::State &state)
{
    const QString &path = manualPath();
    for (auto _ : state) {
        const auto doc = tavrel::pdf::SmartPDFDocument::fromFile(path);
        if (!doc || doc->pageCount() == 0) {
            state.SkipWithError("cannot open the manual");
            return;
        }
    }
}

void BM_OpenManualFirstPageMutoolDraw(benchmark::State &state)
{
    const QString &path = manualPath();
    for (auto _ : state) {
        // Page 1 at 72 dpi, drawn and dropped.
        const int rc = QProcess::execute(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                    QStringLiteral("-r"), QStringLiteral("72"), path,
                                                                    QStringLiteral("1")});
        if (rc != 0) {
            state.SkipWithError("mutool draw failed (install mupdf-tools)");
            return;
        }
    }
}

QByteArray scannedPdf(int pages)
{
    // Noise keeps the scan from compressing to nothing, as paper grain does.
    auto doc = tavrel::pdf::SmartPDFDocument::create();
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
        doc->insertPage(tavrel::pdf::SmartPDFPage::fromImage(scan, QSizeF(595.2, 841.9)), i);
    }
    return *doc->dataRepresentation();
}

// The files a save is measured on: the manual (arg 0, TAVREL_BENCH_MANUAL or
// a generated one), and from the machine's documentation valgrind's manual
// (arg 1, a TeX file whose objects sit in object streams) and nettle's
// (arg 2, the same kind, smaller). Empty when the file is not there.
QString saveSource(int which)
{
    if (which == 0)
        return manualPath();
    static QTemporaryDir dir;
    const QString name = which == 1 ? QStringLiteral("valgrind/valgrind_manual") : QStringLiteral("nettle-dev/nettle");
    const QString plain = dir.filePath(QString::number(which) + QStringLiteral(".pdf"));
    if (QFileInfo::exists(plain))
        return plain;
    QProcess gunzip;
    gunzip.start(QStringLiteral("gunzip"), {QStringLiteral("-c"), QStringLiteral("/usr/share/doc/") + name + QStringLiteral(".pdf.gz")});
    if (!gunzip.waitForFinished(30000) || gunzip.exitCode() != 0)
        return QString();
    QFile out(plain);
    if (!out.open(QIODevice::WriteOnly) || out.write(gunzip.readAllStandardOutput()) <= 0)
        return QString();
    return plain;
}

// A save of a document as it was opened, in process.
void BM_SaveAsOpened(benchmark::State &state)
{
    const QString path = saveSource(int(state.range(0)));
    const auto doc = path.isEmpty() ? nullptr : tavrel::pdf::SmartPDFDocument::fromFile(path);
    if (!doc || doc->pageCount() == 0) {
        state.SkipWithError("cannot open the document (not on this machine?)");
        return;
    }
    const qint64 source = QFileInfo(path).size();
    qint64 written = 0;
    for (auto _ : state) {
        const auto bytes = doc->dataRepresentation();
        if (!bytes) {
            state.SkipWithError("cannot write the document");
            return;
        }
        written = bytes->size();
    }
    state.counters["written_per_source"] = double(written) / double(source);
}

// The anchor in process: MuPDF's own write of the opened document, with the
// settings of `mutool clean -gz` (unused objects left out, streams
// compressed), as our save writes a sound file.
void BM_SaveAsOpenedMupdfApi(benchmark::State &state)
{
    const QByteArray path = saveSource(int(state.range(0))).toLocal8Bit();
    fz_context *ctx = anchor().ctx;
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx) doc = path.isEmpty() ? nullptr : pdf_open_document(ctx, path.constData());
    fz_catch(ctx) doc = nullptr;
    if (!doc) {
        state.SkipWithError("MuPDF cannot open the document (not on this machine?)");
        return;
    }
    const qint64 source = QFileInfo(QString::fromLocal8Bit(path)).size();
    size_t written = 0;
    fz_var(written);
    for (auto _ : state) {
        fz_buffer *buf = nullptr;
        fz_output *out = nullptr;
        fz_var(buf);
        fz_var(out);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_garbage = 1;
        opts.do_compress = 1;
        fz_try(ctx)
        {
            buf = fz_new_buffer(ctx, 64 * 1024);
            out = fz_new_output_with_buffer(ctx, buf);
            pdf_write_document(ctx, doc, out, &opts);
            fz_close_output(ctx, out);
            written = fz_buffer_storage(ctx, buf, nullptr);
        }
        fz_always(ctx)
        {
            fz_drop_output(ctx, out);
            fz_drop_buffer(ctx, buf);
        }
        fz_catch(ctx) written = 0;
        if (written == 0) {
            state.SkipWithError("MuPDF cannot write the document");
            break;
        }
    }
    pdf_drop_document(ctx, doc);
    state.counters["written_per_source"] = double(written) / double(source);
}

// Opening `path` and saving it to another file, what one run of
// `mutool clean` does, through our layer in this process.
void openAndSaveOurLayer(benchmark::State &state, const QString &path)
{
    static QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("ours.pdf"));
    for (auto _ : state) {
        const auto doc = path.isEmpty() ? nullptr : tavrel::pdf::SmartPDFDocument::fromFile(path);
        if (!doc || !doc->writeToFile(target)) {
            state.SkipWithError("cannot open or write the document (not on this machine?)");
            return;
        }
    }
    state.counters["written_per_source"] = double(QFileInfo(target).size()) / double(QFileInfo(path).size());
}

// The anchor of the one above: `mutool clean -gz`, a process of its own.
void openAndSaveMutoolClean(benchmark::State &state, const QString &path)
{
    static QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mutool.pdf"));
    for (auto _ : state) {
        const int rc = path.isEmpty() ? -1
                                      : QProcess::execute(QStringLiteral("mutool"),
                                                          {QStringLiteral("clean"), QStringLiteral("-gz"), path, target});
        if (rc != 0) {
            state.SkipWithError("mutool clean failed (install mupdf-tools, or the file is not here)");
            return;
        }
    }
    state.counters["written_per_source"] = double(QFileInfo(target).size()) / double(QFileInfo(path).size());
}

void BM_OpenAndSaveOurLayer(benchmark::State &state)
{
    openAndSaveOurLayer(state, saveSource(int(state.range(0))));
}

void BM_OpenAndSaveMutoolClean(benchmark::State &state)
{
    openAndSaveMutoolClean(state, saveSource(int(state.range(0))));
}

// With TAVREL_BENCH_SAVE_DIR set, the pair above once for every PDF in that
// folder (a corpus, damaged copies among them), named by the file, so that
// each file's save stands beside mutool's of the same file.
void registerFolderSaves()
{
    const QString folder = qEnvironmentVariable("TAVREL_BENCH_SAVE_DIR");
    if (folder.isEmpty())
        return;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        const std::string name = file.fileName().toStdString();
        benchmark::RegisterBenchmark(("BM_OpenAndSaveOurLayer/" + name).c_str(),
                                     [path](benchmark::State &state) { openAndSaveOurLayer(state, path); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_OpenAndSaveMutoolClean/" + name).c_str(),
                                     [path](benchmark::State &state) { openAndSaveMutoolClean(state, path); })
            ->Unit(benchmark::kMillisecond);
    }
}

// A save of a document whose pages carry a text layer: the long manual
// (arg 0) and ten small pages (arg 1), each page with one found word.
void BM_SaveWithTextLayer(benchmark::State &state)
{
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> doc;
    if (state.range(0) == 0) {
        doc = tavrel::pdf::SmartPDFDocument::fromFile(manualPath());
    } else {
        std::vector<pdftest::PageSpec> pages;
        for (int i = 0; i < 10; ++i)
            pages.push_back(pdftest::textPage("Invoice page " + QByteArray::number(i + 1)));
        doc = tavrel::pdf::SmartPDFDocument::fromData(pdftest::makePdf(pages));
    }
    if (!doc || doc->pageCount() == 0) {
        state.SkipWithError("cannot open the document");
        return;
    }
    for (const auto &page : doc->smartPages()) {
        const QSizeF size = page->boundsForBox().size();
        page->setFoundPage(pdftest::oneWordLayer(size.width(), size.height(), QStringLiteral("Total"),
                                                 tavrel::pdf::TextLayerBox{40, 40, 80, 20}));
    }
    for (auto _ : state) {
        if (!doc->dataRepresentation()) {
            state.SkipWithError("cannot write the document");
            return;
        }
    }
}

void BM_SqueezeScanned10Pages(benchmark::State &state)
{
    static const QByteArray input = scannedPdf(10);
    const auto mode = tavrel::pdf::SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    qint64 out = 0;
    for (auto _ : state) {
        tavrel::pdf::SmartPDFDocumentManagerGeneric manager;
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
BENCHMARK(BM_RenderMupdfApi150)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderManyPagesOurLayer150)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderManyPagesMupdfApi150)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderManyPagesMutoolDraw150)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManualFirstPageOurLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManualListPagesOurLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManualFirstPageMutoolDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsOpened)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsOpenedMupdfApi)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSaveOurLayer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSaveMutoolClean)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithTextLayer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqueezeScanned10Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerFolderSaves();
    return bench::runBenchmarks(argc, argv);
}
