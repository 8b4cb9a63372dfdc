// The import's main road on real parts, side by side with plain anchors:
// - 200 text PDFs through the queue with four workers, against copying,
//   hashing and inserting the same files with plain code (goal: at most 5x,
//   under 30 ms per document);
// - the same text PDFs into a sealed library, where each stored file is
//   sealed as well (same anchor);
// - scanned 300-dpi pages (recognition and rebuilt PDF with its text layer)
//   against ocrmypdf on the same pages, when it is installed (goal: at most
//   half its time);
// - the peak memory of a 1,000-file batch and of the scanned pages' import,
//   each in a process of its own (reported as peak_MB);
// - the character error of the text layer a recognised scan is written
//   with, read back by other readers, against the recognised text itself.
#include "import/convert/importocr.h"
#include "import/queue/importmodules.h"
#include "import/queue/importnotifier.h"
#include "import/queue/kvimport.h"
#include "import/queue/kvimportsession.h"
#include "library/kvtavrellibrary.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#ifdef TAVREL_BENCH_SEALED_LIBRARY
#include "support/libraryfixture.h"
#endif
#include "../support/charactererror.h"
#include "support/heldmodifierkeys.h"
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using tavrel::library::KVTavrelLibrary;

namespace {

QByteArray dataFile(const char *relative)
{
    QFile f(QStringLiteral(TAVREL_TEST_DATA_DIR "/") + QLatin1String(relative));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// count distinct copies of a PDF (a comment after its end makes each one new
// to the duplicate check) in a fresh folder.
QString pdfCopies(const QString &folder, const QByteArray &pdf, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/doc-%1.pdf").arg(i, 4, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(pdf + "\n%copy " + QByteArray::number(i) + "\n");
    }
    return folder;
}

class SilentNotifier final : public tavrel::import::ImportNotifier
{
public:
    bool deliver(const tavrel::import::ImportNotification &, QString *) override { return true; }
};

// A plain library opened with the import modules, as the application does;
// a sealed one opened as a device of the test set-ups opens it, with its
// password.
struct ImportLibrary
{
    QTemporaryDir dir;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
#ifdef TAVREL_BENCH_SEALED_LIBRARY
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
#endif
    std::shared_ptr<KVTavrelLibrary> library;

    explicit ImportLibrary(bool sealed = false)
    {
        if (sealed)
            openSealed();
        else
            openPlain();
        if (!library)
            return;
        tavrel::model::qzSettingsSingleton(library->moc().get())->setSDuplicateDetection(true);
        library->moc()->qzSaveAndHandleError();
        importer().setNotifier(std::make_shared<SilentNotifier>());
        importer().resumeImports();
    }

    void openSealed()
    {
#ifdef TAVREL_BENCH_SEALED_LIBRARY
        // Below the temporary folder, which goes with the library.
        const QString name = dir.path() + QStringLiteral("/sealed");
        const QString password = QStringLiteral("bench horse battery");
        librarytest::LibrarySpec spec;
        spec.password = password;
        const QString root = librarytest::makeLibraryFolder(name, spec);
        device = std::make_unique<librarytest::Device>(name);
        device->makeModules = [](KVTavrelLibrary &lib) -> std::unique_ptr<tavrel::library::LibraryModules> {
            return std::make_unique<tavrel::import::ImportModules>(lib, noModifierKeys(), nullptr);
        };
        opened = librarytest::openLibrary(*device, root, {password});
        if (opened.library && opened.library->isReady())
            library = opened.library;
#endif
    }

    void openPlain()
    {
        const QString root = dir.path() + QStringLiteral("/bench.tavrelhub");
        QDir().mkpath(root);
        tavrel::storage::QzStorageSystem store(root);
        store.setFileExtension(QStringLiteral(".dat"));
        tavrel::storage::SyncInfoFile info;
        info.apiVersion = 5;
        info.workspaceId = tavrel::foundation::qzNewId();
        info.createClientId = tavrel::foundation::qzNewId();
        info.workspaceType = QStringLiteral("tavrel2");
        tavrel::storage::writeInfoFile(info, store);
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(dir.path() + QStringLiteral("/defaults.json"));
        tavrel::library::LibraryEnvironment env;
        env.dataFolder = dir.path() + QStringLiteral("/data");
        env.deviceId = tavrel::foundation::qzNewId();
        env.defaults = defaults.get();
        env.makeModules = [](KVTavrelLibrary &lib) -> std::unique_ptr<tavrel::library::LibraryModules> {
            return std::make_unique<tavrel::import::ImportModules>(lib, noModifierKeys(), nullptr);
        };
        library = KVTavrelLibrary::create(env);
        try {
            library->read(QUrl::fromLocalFile(root));
        } catch (const std::exception &) {
            library.reset();
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!library->isReady() && !library->isClosed() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!library->isReady())
            library.reset();
    }
    ~ImportLibrary() { close(); }
    void close()
    {
        if (library)
            library->close();
        library.reset();
#ifdef TAVREL_BENCH_SEALED_LIBRARY
        opened.library.reset();
#endif
        QCoreApplication::processEvents();
    }
    tavrel::import::KVImport &importer() { return tavrel::import::ImportModules::of(*library)->importModule(); }

    // Imports the folder as one batch; the number imported, -1 on time-out.
    qint64 importFolder(const QString &folder)
    {
        auto session = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
        bool done = false;
        const QString id = session->id();
        const auto connection = QObject::connect(&importer(), &tavrel::import::KVImport::batchFinished,
                                                 [&](const QString &finished) { done = done || finished == id; });
        importer().addImport(QList<QUrl>{QUrl::fromLocalFile(folder)}, session);
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 1800000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        return done && session->errorMessages().isEmpty() ? session->importCount() : -1;
    }
};

// Per iteration: a fresh library, count copies of the PDF, and the import
// of them as one batch followed by the library's close (which writes what
// the import left), timed alone; the temporary folders' removal is not
// timed. Before the timed part starts, ready() runs (the peak-memory figure
// resets its mark there); after the import, before the close, check() says
// whether it did its work. The milliseconds of all timed parts; a negative
// number on failure.
double timedImports(benchmark::State &state, const QByteArray &pdf, int count, const std::function<void()> &ready = {},
                    const std::function<bool(KVTavrelLibrary &)> &check = {}, bool sealed = false)
{
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = std::make_unique<ImportLibrary>(sealed);
        const QString folder = pdfCopies(lib->dir.path() + QStringLiteral("/in"), pdf, count);
        if (!lib->library) {
            state.SkipWithError("library did not open");
            return -1;
        }
        if (ready)
            ready();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const qint64 imported = lib->importFolder(folder);
        const qint64 importedNs = timer.nsecsElapsed();
        state.PauseTiming();
        if (imported != count) {
            state.SkipWithError("not every file was imported");
            return -1;
        }
        if (check && !check(*lib->library)) {
            state.SkipWithError("the imported documents lack what the import should have found");
            return -1;
        }
        state.ResumeTiming();
        timer.restart();
        lib->close();
        totalMs += double(importedNs + timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
    }
    return totalMs;
}

void BM_ImportTextPDFs(benchmark::State &state)
{
    const int count = int(state.range(0));
    const double ms = timedImports(state, dataFile("invoices/doc-01.pdf"), count);
    if (ms >= 0)
        state.counters["ms_per_doc"] = ms / (double(count) * double(state.iterations()));
}
BENCHMARK(BM_ImportTextPDFs)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

#ifdef TAVREL_BENCH_SEALED_LIBRARY
// The text PDFs into a sealed library: each stored file is sealed too,
// while the file is recognised.
void BM_ImportTextPDFsSealed(benchmark::State &state)
{
    const int count = int(state.range(0));
    const double ms = timedImports(state, dataFile("invoices/doc-01.pdf"), count, {}, {}, true);
    if (ms >= 0)
        state.counters["ms_per_doc"] = ms / (double(count) * double(state.iterations()));
}
BENCHMARK(BM_ImportTextPDFsSealed)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
#endif

// What the import does at the least for a text PDF: keep a copy, know its
// checksum and record it, each file in its own transaction, and close the
// store; the temporary folder's removal is not timed, as on our side.
void BM_CopyHashInsertAnchor(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray pdf = dataFile("invoices/doc-01.pdf");
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const QString folder = pdfCopies(dir->path() + QStringLiteral("/in"), pdf, count);
        QDir().mkpath(dir->path() + QStringLiteral("/assets"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        sqlite3 *db = nullptr;
        sqlite3_open((dir->path() + QStringLiteral("/store.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE doc(uid TEXT PRIMARY KEY, title TEXT, checksum TEXT, size INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO doc VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        int stored = 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QFile in(folder + QLatin1Char('/') + name);
            in.open(QIODevice::ReadOnly);
            const QByteArray bytes = in.readAll();
            const QByteArray checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
            QFile out(dir->path() + QStringLiteral("/assets/") + name);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            out.close();
            const QByteArray uid = tavrel::foundation::qzNewId().toUtf8();
            const QByteArray title = name.toUtf8();
            sqlite3_bind_text(insert, 1, uid.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, checksum.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, bytes.size());
            stored += sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (stored != count) {
            state.SkipWithError("not every file was recorded");
            return;
        }
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["ms_per_doc"] = totalMs / (double(count) * double(state.iterations()));
}
BENCHMARK(BM_CopyHashInsertAnchor)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Peak resident memory while a batch is imported. The import runs in a
// process of its own (this program started again for that benchmark
// alone): in this one, what earlier benchmarks left allocated would count
// as the import's.
constexpr const char *kOwnProcess = "TAVREL_BENCH_OWN_PROCESS";

// Runs the benchmark `name` in a process of its own and reports the peak it
// printed as peak_MB; false when it failed (the state told why).
bool peakInOwnProcess(benchmark::State &state, const QString &name)
{
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOwnProcess), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^%1/").arg(name)});
        const bool finished = child.waitForFinished(1800000);
        const QByteArray output = child.readAll();
        double peak = -1;
        double ms = -1;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("peak_MB="))
                peak = line.mid(8).toDouble();
            if (line.startsWith("import_ms="))
                ms = line.mid(10).toDouble();
        }
        if (!finished || child.exitCode() != 0 || peak <= 0) {
            std::fprintf(stderr, "%s\n", output.constData());
            state.SkipWithError("the import in its own process failed");
            return false;
        }
        state.counters["peak_MB"] = peak;
        if (ms >= 0)
            state.counters["import_ms"] = ms;
    }
    return true;
}

// Resets the high-water mark of this process's resident memory.
void resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

// The high-water mark since resetPeak, as a counter and a line for the
// parent process.
bool readPeak(benchmark::State &state)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) {
            const double peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
            state.counters["peak_MB"] = peak;
            std::printf("peak_MB=%.1f\n", peak);
            std::fflush(stdout);
        }
    return true;
}

constexpr int kScannedPages = 8;

// Each scanned page must come out with its text: the recognised words are
// the document's content, and the total read from them is its gross.
bool everyPageRecognised(KVTavrelLibrary &library)
{
    const QList<tavrel::model::DocumentSchema *> docs =
        library.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate::truePredicate());
    int recognised = 0;
    for (tavrel::model::DocumentSchema *doc : docs) {
        const auto gross = doc->gross();
        recognised += doc->content().contains(QStringLiteral("Gesamtbetrag")) && gross
                      && std::abs(gross->toString().toDouble() - 364.32) < 0.005;
    }
    return recognised == kScannedPages;
}

void BM_ImportScannedPages(benchmark::State &state)
{
    timedImports(state, dataFile("invoices/doc-03.pdf"), kScannedPages, {}, everyPageRecognised);
}
BENCHMARK(BM_ImportScannedPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same import's peak resident memory, in a process of its own (with
// recognition's engines and the pages' images, the largest of the import).
void BM_ImportScannedPagesPeakMemory(benchmark::State &state)
{
    if (!qEnvironmentVariableIsSet(kOwnProcess)) {
        peakInOwnProcess(state, QStringLiteral("BM_ImportScannedPagesPeakMemory"));
        return;
    }
    const double ms = timedImports(state, dataFile("invoices/doc-03.pdf"), kScannedPages, resetPeak,
                                   [&](KVTavrelLibrary &library) { return everyPageRecognised(library) && readPeak(state); });
    std::printf("import_ms=%.1f\n", ms);
    std::fflush(stdout);
}
BENCHMARK(BM_ImportScannedPagesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ocrmypdf on the same pages, four at a time like the import's workers, each
// with one thread as each of our workers has, writing a plain PDF with the
// text layer and nothing more (no PDF/A conversion, no optimisation; the
// pages hold no text, so nothing needs forcing).
void BM_OcrmypdfAnchor(benchmark::State &state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ocrmypdf"));
    const QByteArray scan = dataFile("invoices/doc-03.pdf");
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = pdfCopies(dir.path() + QStringLiteral("/in"), scan, kScannedPages);
        state.ResumeTiming();
        int ok = 0;
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (int start = 0; start < files.size(); start += 4) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (int i = start; i < std::min<int>(start + 4, files.size()); ++i) {
                auto p = std::make_unique<QProcess>();
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
                p->setProcessEnvironment(env);
                p->start(tool, {QStringLiteral("--output-type"), QStringLiteral("pdf"), QStringLiteral("--optimize"),
                                QStringLiteral("0"), QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("-l"),
                                QStringLiteral("eng+deu"), QStringLiteral("-q"), folder + QLatin1Char('/') + files[i],
                                dir.path() + QStringLiteral("/out-") + files[i]});
                running.push_back(std::move(p));
            }
            for (auto &p : running)
                ok += p->waitForFinished(600000) && p->exitCode() == 0;
        }
        if (ok != kScannedPages) {
            state.SkipWithError("ocrmypdf failed");
            return;
        }
    }
}

// The text layer under a recognised scan as other programs read it: the
// scanned PDFs of the corpus (or of TAVREL_SCANS_DIR, laid out as the
// corpus's invoices) recognised as the import does, written with their text
// layer, and read back by poppler's pdftotext (range 1) and MuPDF's text
// extraction (range 2), beside the recognised text itself (range 0), each
// as the character error against the printed text of the first page.
// TAVREL_CER_PAGES=1 prints each page's figure. A figure, not a speed.
void BM_TextLayerCharacterError(benchmark::State &state)
{
    const QString other = qEnvironmentVariable("TAVREL_SCANS_DIR");
    const QString folder = other.isEmpty() ? QStringLiteral(TAVREL_FIXTURES_DIR "/invoices") : other;
    QFile truthFile(folder + QStringLiteral("/truth.json"));
    if (!truthFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the corpus is missing");
        return;
    }
    const QJsonArray truth = QJsonDocument::fromJson(truthFile.readAll()).array();
    const int reader = int(state.range(0));
    QTemporaryDir dir;
    bench::ErrorTally tally;
    for (auto _ : state) {
        for (const QJsonValue &entry : truth) {
            const QJsonObject doc = entry.toObject();
            const QString name = doc.value(QLatin1String("file")).toString();
            if (!doc.value(QLatin1String("scanned")).toBool() || !name.endsWith(QLatin1String(".pdf")))
                continue;
            QFile in(folder + QLatin1Char('/') + name);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const auto result = tavrel::import::performOCR(in.readAll(), QStringLiteral("application/pdf"), {}, 1);
            if (!result || result->pdf.isEmpty())
                continue;
            QString read = result->found.text.value_or(QString()).section(QLatin1Char('\f'), 0, 0);
            if (reader > 0) {
                const QString written = dir.path() + QStringLiteral("/layer.pdf");
                QFile out(written);
                if (!out.open(QIODevice::WriteOnly) || out.write(result->pdf) != result->pdf.size())
                    continue;
                out.close();
                QProcess tool;
                if (reader == 1)
                    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                            written, QStringLiteral("-")});
                else
                    tool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                         QStringLiteral("-o"), QStringLiteral("-"), written, QStringLiteral("1")});
                tool.waitForFinished(60000);
                read = QString::fromUtf8(tool.readAllStandardOutput());
            }
            const double error = bench::characterError(read, doc.value(QLatin1String("text")).toString().section(QLatin1Char('\f'), 0, 0));
            tally.add(name, error);
        }
    }
    tally.report(state);
}
BENCHMARK(BM_TextLayerCharacterError)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// 1,000 small PDFs.
void BM_PeakMemoryThousandFiles(benchmark::State &state)
{
    if (!qEnvironmentVariableIsSet(kOwnProcess)) {
        peakInOwnProcess(state, QStringLiteral("BM_PeakMemoryThousandFiles"));
        return;
    }
    timedImports(state, dataFile("einvoice/EN16931_Einfach.pdf"), 1000, resetPeak,
                 [&](KVTavrelLibrary &) { return readPeak(state); });
}
BENCHMARK(BM_PeakMemoryThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QStandardPaths::findExecutable(QStringLiteral("ocrmypdf")).isEmpty())
        benchmark::RegisterBenchmark("BM_OcrmypdfAnchor", BM_OcrmypdfAnchor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    else
        std::fprintf(stderr, "ocrmypdf is not installed: its anchor is left out\n");
    return bench::runBenchmarks(argc, argv);
}
