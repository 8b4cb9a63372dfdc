// Text recognition through our layer against Tesseract's own API, in the
// same process, with the same settings and languages, on the same decoded
// page images (300 dpi, rendered once per run); and feature extraction of one
// document through the script engine. Both recognition sides keep their
// engine loaded between pages, so a round is the recognition of one page
// and our figure over the anchor's is what our layer adds.
// Run: bench_recognition (needs poppler's pdftoppm and pdftotext, Debian's
// tesseract-ocr and the bundled scripts).
#include "recognition/foundextraction.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/qzvisionocr.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfpagemeta.h"

#include "../support/benchmain.h"
#include "../support/charactererror.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

namespace {

using namespace tavrel::recognition;

QString fixture(const char *name)
{
    return QStringLiteral(TAVREL_FIXTURES_DIR "/invoices/") + QString::fromLatin1(name);
}

// First pages of scanned invoices rendered at 300 dpi, made once per run.
const QStringList &pageImages()
{
    static QTemporaryDir dir;
    static const QStringList images = [] {
        QStringList out;
        for (const char *doc : {"doc-03.pdf", "doc-13.pdf", "doc-20.pdf"}) {
            const QString prefix = dir.path() + QLatin1Char('/') + QString::fromLatin1(doc).section(QLatin1Char('.'), 0, 0);
            QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                                           QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                                           QStringLiteral("-singlefile"), fixture(doc), prefix});
            out << prefix + QStringLiteral(".png");
        }
        return out;
    }();
    return images;
}

// The page as both sides get it: decoded once, outside the timing.
QImage pageImage(benchmark::State &state)
{
    const QImage image(pageImages().at(int(state.range(0))));
    if (image.isNull())
        state.SkipWithError("page image missing (pdftoppm or the fixtures)");
    return image;
}

// Words our layer finds on the page; -1 when recognition failed.
int ourWords(const QImage &image, const OcrSettings &settings)
{
    int words = -1;
    const bool ran = qzVisionOCR::perform(image, [&](const std::optional<SmartFoundPage> &p, const std::optional<OcrError> &) {
        words = p && p->items ? int(p->items->size()) : -1;
    }, settings);
    return ran ? words : -1;
}

void BM_Ocr_OurLayer(benchmark::State &state)
{
    const QImage image = pageImage(state);
    if (image.isNull())
        return;
    const OcrSettings settings;
    // The engine is loaded by the first page of a run, not by a timed one.
    int words = ourWords(image, settings);
    for (auto _ : state) {
        words = ourWords(image, settings);
        if (words <= 0) {
            state.SkipWithError("recognition failed or found no word");
            break;
        }
    }
    state.counters["words"] = words;
}

// Tesseract as our layer sets it up for the default settings: the language
// the settings name, the LSTM engine, dictionaries off unless language
// correction is on, one thread, the page segmentation our layer picks for
// the image, the image's resolution; the result read word by word with box and line confidence.
class TesseractAnchor
{
public:
    explicit TesseractAnchor(const OcrSettings &settings)
    {
        // One thread as in our layer: the engine's parallel regions name
        // their own team sizes, so only allowing no active level holds them.
        using SetLevels = void (*)(int);
        if (const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            setLevels(0);
        std::vector<std::string> names, values;
        if (!settings.languageCorrection) {
            names = {"load_system_dawg", "load_freq_dawg"};
            values = {"0", "0"};
        }
        const QByteArray lang = qzVisionOCR::engineLanguages(settings).toUtf8();
        ready = api.Init(nullptr, lang.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
        if (ready)
            api.SetVariable("debug_file", "/dev/null");
    }

    // Words found; -1 when recognition failed.
    int recognise(const QImage &grey, int dpi, OcrSettings::Layout layout)
    {
        api.SetPageSegMode(layout == OcrSettings::Layout::singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        api.SetSourceResolution(dpi);
        if (api.Recognize(nullptr) != 0) {
            api.Clear();
            return -1;
        }
        int words = 0;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_WORD)) {
            float lineConfidence = 0;
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                    lineConfidence = it->Confidence(tesseract::RIL_TEXTLINE);
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                // The engine reports blank "words" too; a reader keeps words only.
                if (text && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)
                    && QByteArrayView(text.get()).trimmed().size() > 0)
                    ++words;
                benchmark::DoNotOptimize(lineConfidence);
            } while (it->Next(tesseract::RIL_WORD));
        }
        it.reset();
        api.Clear();
        return words;
    }

    tesseract::TessBaseAPI api;
    bool ready = false;
};

void BM_Ocr_TesseractApi(benchmark::State &state)
{
    const QImage image = pageImage(state);
    if (image.isNull())
        return;
    const OcrSettings settings;
    TesseractAnchor anchor(settings);
    if (!anchor.ready) {
        state.SkipWithError("recognition data missing");
        return;
    }
    // Our layer hands the engine grey pixels; the anchor gets the same ones.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int dpm = image.dotsPerMeterX();
    const int dpi = dpm > 0 ? int(dpm * 0.0254 + 0.5) : 300;
    // Same settings, same pixels: the same words, or the figures compare
    // two different recognitions.
    const OcrSettings::Layout layout = qzVisionOCR::layoutFor(image, settings);
    int words = anchor.recognise(grey, dpi, layout);
    if (words != ourWords(image, settings)) {
        state.SkipWithError("the anchor finds other words than our layer: settings differ");
        return;
    }
    for (auto _ : state) {
        words = anchor.recognise(grey, dpi, layout);
        if (words <= 0) {
            state.SkipWithError("recognition failed or found no word");
            break;
        }
    }
    state.counters["words"] = words;
}

struct ScannedPage
{
    QString file;
    QString truth;
};

// The first pages of the scanned PDFs of the corpus with their printed text.
const std::vector<ScannedPage> &scannedPages()
{
    static const std::vector<ScannedPage> pages = [] {
        std::vector<ScannedPage> out;
        // TAVREL_SCANS_DIR names another folder laid out as the corpus's
        // invoices, such as the documents scripts/extraction-eval.sh makes.
        const QString other = qEnvironmentVariable("TAVREL_SCANS_DIR");
        const auto file = [&](const QString &name) { return other.isEmpty() ? fixture(name.toUtf8().constData()) : other + QLatin1Char('/') + name; };
        QFile truth(file(QStringLiteral("truth.json")));
        if (!truth.open(QIODevice::ReadOnly))
            return out;
        for (const QJsonValue &entry : QJsonDocument::fromJson(truth.readAll()).array()) {
            const QJsonObject doc = entry.toObject();
            const QString name = doc.value(QLatin1String("file")).toString();
            if (doc.value(QLatin1String("scanned")).toBool() && name.endsWith(QLatin1String(".pdf")))
                out.push_back({file(name),
                               doc.value(QLatin1String("text")).toString().section(QLatin1Char('\f'), 0, 0)});
        }
        return out;
    }();
    return pages;
}

QString recognisedText(const QImage &image)
{
    QString text;
    qzVisionOCR::perform(image, [&](const std::optional<SmartFoundPage> &page, const std::optional<OcrError> &) {
        if (page && page->items)
            for (const SmartFoundItem &item : *page->items)
                if (item.text)
                    text += *item.text + QLatin1Char(' ');
    });
    return text;
}

// The plain tesseract program's text of a picture, with the languages and
// the engine of our default settings and otherwise its own defaults (its
// dictionaries and its own thresholding included): the reading a user of
// the command line gets from the same pixels.
QString cliText(const QImage &image, const QString &dir)
{
    const QString file = dir + QStringLiteral("/cli.png");
    if (!image.save(file))
        return {};
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    cli.setProcessEnvironment(env);
    const int dpi = int(std::lround(image.dotsPerMeterX() * 0.0254));
    cli.start(QStringLiteral("tesseract"), {file, QStringLiteral("-"), QStringLiteral("-l"), qzVisionOCR::engineLanguages(OcrSettings()),
                                            QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--dpi"), QString::number(dpi)});
    cli.waitForFinished(120000);
    return QString::fromUtf8(cli.readAllStandardOutput());
}

// The first page of a scanned PDF drawn by poppler in grey at 300 dpi.
QImage popplerPage(const QString &file, const QString &dir)
{
    const QString prefix = dir + QStringLiteral("/page");
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), file, prefix});
    QImage image(prefix + QStringLiteral(".png"));
    const int dpm = int(std::lround(300 / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

// The first page drawn by our layer, null when it cannot be read; `grey` draws it as the import does for
// its own recognition, turned grey (the same pixels as the colour drawing
// turned grey by QImage).
QImage ourDrawing(const QString &file, int dpi, const tavrel::pdf::RenderOptions &options, bool grey = false)
{
    tavrel::pdf::SmartPDFDocumentManagerGeneric manager;
    if (!manager.load(file))
        return {};
    const auto metas = manager.pagesMeta();
    if (metas.empty() || !metas.front().originalPage)
        return {};
    return grey ? metas.front().originalPage->renderGreyImage(dpi, nullptr, options)
                : metas.front().originalPage->renderImage(dpi, nullptr, options);
}

// The character error of a recognition over the scanned pages of the
// corpus. Our recognition, with the page drawn by our layer at 300 dpi
// without smoothing (range 0) and with it (range 1), drawn by poppler at the
// same resolution (range 2), the render a reader of the scans would compare
// against, drawn at 600 dpi in grey and averaged down to 300 (range 3),
// which smooths the resampling of scans stored below 300 dpi. The plain
// tesseract program on poppler's drawing (range 4), beside our recognition
// of the same pixels (2), and on our colour drawing (range 5), the one the
// import's grey page is turned from (0). TAVREL_CER_PAGES=1 prints each page's figure. A figure to read, not a
// speed: one pass.
void BM_Ocr_CharacterError(benchmark::State &state)
{
    const auto &pages = scannedPages();
    if (pages.empty()) {
        state.SkipWithError("the corpus is missing");
        return;
    }
    const int render = int(state.range(0));
    QTemporaryDir dir;
    bench::ErrorTally tally;
    for (auto _ : state) {
        for (const ScannedPage &page : pages) {
            QImage image;
            if (render == 2 || render == 4) {
                image = popplerPage(page.file, dir.path());
            } else if (render == 3) {
                tavrel::pdf::RenderOptions options;
                options.format = QImage::Format_Grayscale8;
                const QImage fine = ourDrawing(page.file, 600, options);
                image = fine.scaled(fine.width() / 2, fine.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                image.setDotsPerMeterX(int(std::lround(300 / 0.0254)));
                image.setDotsPerMeterY(int(std::lround(300 / 0.0254)));
            } else {
                tavrel::pdf::RenderOptions options;
                options.antialias = render == 1;
                // The plain program reads the colour drawing, turning it grey
                // its own way.
                image = ourDrawing(page.file, 300, options, render != 5);
            }
            if (image.isNull())
                continue;
            const QString read = render == 4 || render == 5 ? cliText(image, dir.path()) : recognisedText(image);
            const double error = bench::characterError(read, page.truth);
            tally.add(QFileInfo(page.file).fileName(), error);
        }
    }
    tally.report(state);
}

// CPU seconds of this process, all its threads, and of its ended children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The recognition of the corpus's scanned pages as the import does it (our
// drawing at 300 dpi, the default settings) against the plain tesseract
// program on the same pixels, page by page in turn so that both meet the
// same load: the CPU time of each (ours_cpu_s, cli_cpu_s, their ratio) and
// the peak resident memory of this process (ours_peak_MB; run it alone with
// --benchmark_filter, as the peak counts whatever ran before it). The
// program loads its models for every page, as a user running it on each
// scan does. A child's peak is not given: a forked child starts with this
// process's pages counted.
void BM_Ocr_CpuAgainstCli(benchmark::State &state)
{
    const auto &pages = scannedPages();
    if (pages.empty()) {
        state.SkipWithError("the corpus is missing");
        return;
    }
    QTemporaryDir dir;
    double ours = 0, cli = 0;
    int counted = 0;
    for (auto _ : state) {
        for (const ScannedPage &page : pages) {
            const QImage image = ourDrawing(page.file, 300, {}, true);
            if (image.isNull())
                continue;
            double before = cpuSeconds(RUSAGE_SELF);
            benchmark::DoNotOptimize(recognisedText(image));
            ours += cpuSeconds(RUSAGE_SELF) - before;
            before = cpuSeconds(RUSAGE_CHILDREN);
            benchmark::DoNotOptimize(cliText(image, dir.path()));
            cli += cpuSeconds(RUSAGE_CHILDREN) - before;
            ++counted;
        }
    }
    if (counted == 0 || cli <= 0) {
        state.SkipWithError("no page could be read");
        return;
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    state.counters["pages"] = counted;
    state.counters["ours_cpu_s"] = ours;
    state.counters["cli_cpu_s"] = cli;
    state.counters["ratio"] = ours / cli;
    state.counters["ours_peak_MB"] = double(self.ru_maxrss) / 1024;
}

SmartFoundDocument featureDocument()
{
    QProcess bbox;
    bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fixture("doc-01.pdf"), QStringLiteral("-")});
    bbox.waitForFinished(30000);
    SmartFoundDocument doc;
    doc.author = QString();
    doc.creator = QString();
    doc.source = QStringLiteral("pdf");
    doc.pages = std::vector<SmartFoundPage>{};
    QString text;
    QXmlStreamReader xml(bbox.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            SmartFoundPage page;
            page.size = SmartFoundSize(QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()));
            page.items = std::vector<SmartFoundItem>{};
            doc.pages->push_back(page);
        } else if (xml.name() == QLatin1String("word") && !doc.pages->empty()) {
            SmartFoundBox box;
            box.x = a.value(QLatin1String("xMin")).toDouble();
            box.y = a.value(QLatin1String("yMin")).toDouble();
            box.w = a.value(QLatin1String("xMax")).toDouble() - *box.x;
            box.h = a.value(QLatin1String("yMax")).toDouble() - *box.y;
            const QString word = xml.readElementText();
            text += word + QLatin1Char(' ');
            doc.pages->back().items->push_back(SmartFoundItem(word, box));
        }
    }
    doc.text = text;
    return doc;
}

// A run of the scripts that did not report success is no figure: without
// the bundled scripts a call fails fast, and its time would pass for one.
bool featuresFound(benchmark::State &state, const std::optional<QVariantMap> &result)
{
    const QVariant success = result ? result->value(QStringLiteral("success")) : QVariant();
    if (success.metaType().id() == QMetaType::Bool && success.toBool()
        && result->value(QStringLiteral("info")).metaType().id() == QMetaType::QVariantMap)
        return true;
    state.SkipWithError(result ? "feature extraction did not succeed" : "feature extraction failed (scripts not bundled?)");
    return false;
}

bool usableDocument(benchmark::State &state, const SmartFoundDocument &doc)
{
    if (doc.pages && !doc.pages->empty() && doc.text && !doc.text->trimmed().isEmpty())
        return true;
    state.SkipWithError("no text read from the document (pdftotext or the fixtures missing)");
    return false;
}

// As callers use it: a fresh interface object (context and script
// evaluation) per document.
void BM_FeatureExtraction_NewContext(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    if (!usableDocument(state, doc))
        return;
    for (auto _ : state) {
        JavascriptFeaturesAPI api;
        if (!featuresFound(state, api.parseFeatures(doc, nullptr)))
            break;
    }
}

void BM_FeatureExtraction_CallOnly(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    if (!usableDocument(state, doc))
        return;
    JavascriptFeaturesAPI api;
    for (auto _ : state)
        if (!featuresFound(state, api.parseFeatures(doc, nullptr)))
            break;
}

// The import's workers side by side: each thread makes a context of its own
// (as each worker keeps one), calls it once and then file after file. The
// counters split a worker's script time into the context's making, its first
// call and the later calls (wall and the thread's own CPU), averaged over the
// threads; one thread against eight shows what the engines cost each other.
constexpr int kCallsPerWorker = 12;

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

struct WorkerTimes
{
    double contextMs = 0, firstCallMs = 0, callMs = 0, callCpuMs = 0;
    bool ok = true;
};

template <class Work>
std::vector<WorkerTimes> onThreads(int threads, const Work &work)
{
    std::vector<WorkerTimes> times;
    times.resize(std::size_t(threads));
    std::vector<std::thread> workers;
    // Every worker starts its calls at once, as the queue hands out files.
    std::atomic<int> waiting{threads};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            work(times[std::size_t(t)]);
        });
    for (std::thread &w : workers)
        w.join();
    return times;
}

// The engine compiles and collects on threads of its own: the process's CPU
// over every call a worker made (its context's making and first call too)
// is what a batch pays for the script, wherever the engine spends it.
void reportWorkers(benchmark::State &state, const std::vector<WorkerTimes> &all, double processCpuMs, int callsEach)
{
    state.counters["process_cpu_ms_per_call"] = processCpuMs / (double(all.size()) * callsEach);
    WorkerTimes sum;
    for (const WorkerTimes &t : all) {
        sum.contextMs += t.contextMs;
        sum.firstCallMs += t.firstCallMs;
        sum.callMs += t.callMs;
        sum.callCpuMs += t.callCpuMs;
    }
    const double n = double(all.size());
    state.counters["context_ms"] = sum.contextMs / n;
    state.counters["first_call_ms"] = sum.firstCallMs / n;
    state.counters["call_ms"] = sum.callMs / n;
    state.counters["call_cpu_ms"] = sum.callCpuMs / n;
}

// The found content the import hands the script for doc-01: read by the
// import's own extraction, the first three pages' words.
SmartFoundDocument importedDocument()
{
    QFile file(fixture("doc-01.pdf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FoundExtraction::documentExtractor()(file.readAll(), 3).value_or(SmartFoundDocument());
}

void BM_FeatureExtraction_Workers(benchmark::State &state)
{
    const SmartFoundDocument doc = importedDocument();
    if (!usableDocument(state, doc))
        return;
    state.counters["script_text_kB"] = double(doc.toScriptText().value_or(QString()).size()) / 1024;
    std::vector<WorkerTimes> all;
    double processCpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto times = onThreads(int(state.range(0)), [&](WorkerTimes &out) {
            QElapsedTimer timer;
            timer.start();
            JavascriptFeaturesAPI api;
            out.contextMs = double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            const auto first = api.parseFeatures(doc, nullptr);
            out.firstCallMs = double(timer.nsecsElapsed()) / 1e6;
            const QVariant success = first ? first->value(QStringLiteral("success")) : QVariant();
            out.ok = success.toBool();
            const double cpu = threadCpuMs();
            timer.restart();
            for (int i = 0; i < kCallsPerWorker && out.ok; ++i)
                out.ok = api.parseFeatures(doc, nullptr).has_value();
            out.callMs = double(timer.nsecsElapsed()) / 1e6 / kCallsPerWorker;
            out.callCpuMs = (threadCpuMs() - cpu) / kCallsPerWorker;
        });
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        for (const WorkerTimes &t : times)
            if (!t.ok) {
                state.SkipWithError("feature extraction failed on a worker (scripts not bundled?)");
                return;
            }
        all.insert(all.end(), times.begin(), times.end());
    }
    reportWorkers(state, all, processCpu, 1 + kCallsPerWorker);
}

// A batch's start on the import workers, in process: each new thread reads
// doc-01's text and has its features found as an import does (its script
// context made on the thread, MuPDF used there for the first time), first
// once and then file after file. The counters give a worker's first file
// against a later one, split into the text reading (with the PDF opened)
// and the script (its context's making counted in the first file's).
void BM_FeatureExtraction_FirstFile(benchmark::State &state)
{
    QFile file(fixture("doc-01.pdf"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("doc-01.pdf missing");
        return;
    }
    const QByteArray pdf = file.readAll();
    struct FileTimes
    {
        double readMs = 0, scriptMs = 0;
    };
    struct Worker
    {
        FileTimes first, later;
        bool ok = true;
    };
    std::vector<Worker> all;
    for (auto _ : state) {
        std::vector<Worker> workers(std::size_t(state.range(0)));
        std::vector<std::thread> threads;
        std::atomic<int> waiting{int(workers.size())};
        for (Worker &w : workers)
            threads.emplace_back([&] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                std::unique_ptr<JavascriptFeaturesAPI> api;
                for (int i = 0; i <= kCallsPerWorker && w.ok; ++i) {
                    QElapsedTimer timer;
                    timer.start();
                    const auto found = FoundExtraction::documentExtractor()(pdf, 3);
                    const double read = double(timer.nsecsElapsed()) / 1e6;
                    timer.restart();
                    if (!api)
                        api = std::make_unique<JavascriptFeaturesAPI>();
                    w.ok = found && api->parseFeaturesForFoundDocument(*found, nullptr).has_value();
                    const double script = double(timer.nsecsElapsed()) / 1e6;
                    FileTimes &into = i == 0 ? w.first : w.later;
                    into.readMs += i == 0 ? read : read / kCallsPerWorker;
                    into.scriptMs += i == 0 ? script : script / kCallsPerWorker;
                }
            });
        for (std::thread &t : threads)
            t.join();
        for (const Worker &w : workers)
            if (!w.ok) {
                state.SkipWithError("feature extraction failed on a worker (scripts not bundled?)");
                return;
            }
        all.insert(all.end(), workers.begin(), workers.end());
    }
    Worker sum;
    for (const Worker &w : all) {
        sum.first.readMs += w.first.readMs;
        sum.first.scriptMs += w.first.scriptMs;
        sum.later.readMs += w.later.readMs;
        sum.later.scriptMs += w.later.scriptMs;
    }
    const double n = double(all.size());
    state.counters["first_read_ms"] = sum.first.readMs / n;
    state.counters["first_script_ms"] = sum.first.scriptMs / n;
    state.counters["later_read_ms"] = sum.later.readMs / n;
    state.counters["later_script_ms"] = sum.later.scriptMs / n;
    state.counters["first_extra_ms"] = (sum.first.readMs + sum.first.scriptMs - sum.later.readMs - sum.later.scriptMs) / n;
}

// The anchor: the same threads doing native work of about one call's size
// (reading the document's JSON text a number of times), so that what the
// machine itself loses with eight threads (its load, shared cores) is seen
// beside what the engines lose.
void BM_FeatureExtraction_WorkersAnchor(benchmark::State &state)
{
    const SmartFoundDocument doc = importedDocument();
    if (!usableDocument(state, doc))
        return;
    const QByteArray json = doc.toScriptText().value_or(QString()).toUtf8();
    constexpr int kReadsPerCall = 8;
    std::vector<WorkerTimes> all;
    double processCpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto times = onThreads(int(state.range(0)), [&](WorkerTimes &out) {
            const double cpu = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kCallsPerWorker * kReadsPerCall && out.ok; ++i)
                out.ok = QJsonDocument::fromJson(json).isObject();
            out.callMs = double(timer.nsecsElapsed()) / 1e6 / kCallsPerWorker;
            out.callCpuMs = (threadCpuMs() - cpu) / kCallsPerWorker;
        });
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        for (const WorkerTimes &t : times)
            if (!t.ok) {
                state.SkipWithError("the document's text did not read as JSON");
                return;
            }
        all.insert(all.end(), times.begin(), times.end());
    }
    reportWorkers(state, all, processCpu, kCallsPerWorker);
}

// The hand-off's native half alone: the document as the JSON text the
// script reads, against the stored form it used to go through.
void BM_FeatureDocumentEncode_StoredForm(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    if (!usableDocument(state, doc))
        return;
    for (auto _ : state) {
        const auto data = doc.toData(false);
        if (!data) {
            state.SkipWithError("the document has no stored form");
            break;
        }
        benchmark::DoNotOptimize(QString::fromUtf8(*data));
    }
}

void BM_FeatureDocumentEncode_ScriptText(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    if (!usableDocument(state, doc))
        return;
    // A figure for a text that reads differently would be no figure.
    const auto text = doc.toScriptText();
    if (!text || QJsonDocument::fromJson(text->toUtf8()) != QJsonDocument::fromJson(*doc.toData(false))) {
        state.SkipWithError("script text differs from the stored form");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toScriptText());
}

} // namespace

// Page by page, ours next to the anchor, so that both lines of a page run
// under the same load of the machine.
const bool ocrRegistered = [] {
    for (int page = 0; page < 3; ++page) {
        benchmark::RegisterBenchmark("BM_Ocr_OurLayer", BM_Ocr_OurLayer)->Arg(page)->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_Ocr_TesseractApi", BM_Ocr_TesseractApi)->Arg(page)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    return true;
}();
BENCHMARK(BM_Ocr_CharacterError)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Ocr_CpuAgainstCli)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FeatureExtraction_NewContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureExtraction_CallOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureExtraction_Workers)->Arg(1)->Arg(8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureExtraction_FirstFile)->Arg(1)->Arg(8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureExtraction_WorkersAnchor)->Arg(1)->Arg(8)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureDocumentEncode_StoredForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureDocumentEncode_ScriptText)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
