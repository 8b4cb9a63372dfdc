// The started program on a library of 100,000 documents with this
// computer's store in place, as a user starts it: from the process start to
// its default library being ready (goal: under 0.5 s), the resident memory it
// holds then and 5 s later (goal: under 200 MiB, and not growing with the documents: the
// same figures at 20,000 show the growth per document), and from the request
// to end (a termination signal) to the process having closed the library and
// ended (goal: under 0.3 s). Anchors: the same program started only to print
// its version (the cost of loading and ending it), and the library opened
// and closed within this process, without the shell. And imports through the
// started program: 20 files one call each, and a folder of 100 as one batch
// into an empty library and into one of 100,000, beside the plain floor of
// that batch (read, hash, copy, insert with a full sync).
#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/appservices.h"
#include "app/apppaths.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "library/kvtavrellibrary.h"
#include "storage/qzcrypto.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "../support/benchlibrary.h"
#include "../support/benchmain.h"
#include "../support/documentlines.h"
#include "support/appdoubles.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <signal.h>

using tavrel::app::AppPaths;
using tavrel::app::KVAppDelegate;

namespace {

// Asks done once per turn and answers what it said last: a condition that
// costs a call to the program (its status) is not asked again after it
// held, which would time the program's next answer as well.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (done())
            return true;
        if (waited.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// A session bus of our own: the program registers its scripting service
// there, and its status says when the library is ready.
struct Bus
{
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> connection;

    Bus()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("bench")));
    }
    ~Bus()
    {
        if (connection)
            QDBusConnection::disconnectFromBus(connection->name());
        daemon.terminate();
        daemon.waitForFinished(10000);
    }
    bool ready(const QString &root) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("de.brannock.tavrel"), QStringLiteral("/de/brannock/tavrel"),
                                                              QStringLiteral("de.brannock.tavrel.Scripting"), QStringLiteral("Status"));
        const QDBusMessage reply = connection->call(message, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QJsonObject status = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).object();
        return status.value(QStringLiteral("ready")).toBool()
               && QDir::cleanPath(status.value(QStringLiteral("library")).toString()) == QDir::cleanPath(root);
    }
};

Bus &bus()
{
    static Bus b;
    return b;
}

// A library of `documents` saved on this computer, in a home of its own: the
// library is that home's default, its store in the home's data folder, and
// the started program is given the home's folders.
struct Library
{
    QTemporaryDir home;
    QString root;
    AppPaths paths;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    bool built = false;
    // The info file's checksum: the first transaction file's predecessor.
    QString infoChecksum;

    explicit Library(int documents)
    {
        root = home.path() + QStringLiteral("/bench.tavrelhub");
        infoChecksum = bench::makeLibraryFolder(root);
        // Where the program's standard paths and defaults lie in this home.
        paths.supportFolder = folder("XDG_DATA_HOME") + QStringLiteral("/Tavrel");
        paths.privateTempFolder = home.path() + QStringLiteral("/private");
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(folder("XDG_CONFIG_HOME") + QStringLiteral("/Tavrel/userdefaults.json"));
        defaults->setValue(tavrel::app::keys::lastOpenDocumentURL, QUrl::fromLocalFile(root).toString());
        KVAppDelegate delegate(paths, *defaults, servicesWithDesktopDoubles());
        delegate.openDefaultDocument();
        if (!spinUntil([&] {
                const auto library = delegate.libraryController().currentDocument();
                return library && library->isReady();
            }))
            return;
        bench::saveDocuments(delegate.libraryController().currentDocument()->moc().get(), documents);
        delegate.terminate();
        // One opening after the bulk save, so that every timed one finds the
        // store as a later start does.
        KVAppDelegate warm(paths, *defaults, servicesWithDesktopDoubles());
        warm.openDefaultDocument();
        built = spinUntil([&] {
            const auto opened = warm.libraryController().currentDocument();
            return opened && opened->isReady();
        });
        warm.terminate();
    }
    QString folder(const char *var) const { return home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower(); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus().address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), folder(var));
        return env;
    }
};

Library &library(int documents)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[documents];
    if (!slot)
        slot = std::make_unique<Library>(documents);
    return *slot;
}

// A line of the process's status in MiB: VmRSS counts the store's pages the
// program has read through its memory map too (clean, given back to the
// system when it needs them), RssAnon only what the program allocated.
double statusMiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The time the program's main thread has run on a processor, in ms (the
// scheduler's own count, finer than the tick counts of stat).
double mainThreadCpuMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').first().toDouble() / 1e6;
}

// The bus and the library of the benchmark's argument, or nothing after
// the benchmark was told why not.
Library *busAndLibrary(benchmark::State &state)
{
    if (!bus().connection || !bus().connection->isConnected()) {
        state.SkipWithError("no session bus (dbus-daemon)");
        return nullptr;
    }
    Library &lib = library(int(state.range(0)));
    if (!lib.built) {
        state.SkipWithError("the library could not be built");
        return nullptr;
    }
    return &lib;
}

// The program the started benchmarks run: this build's, or the one named by
// TAVREL_BENCH_PROGRAM (another build's, to measure two side by side with
// the same libraries and the same harness).
QString programBinary()
{
    const QString named = qEnvironmentVariable("TAVREL_BENCH_PROGRAM");
    return named.isEmpty() ? QStringLiteral(TAVREL_APP_BINARY) : named;
}

// Starts the program on the library's environment; true once it says the
// library is ready.
bool startReady(QProcess &program, const Library &lib)
{
    program.setProcessEnvironment(lib.environment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(programBinary(), {});
    return program.waitForStarted(10000)
           && spinUntil([&] { return program.state() != QProcess::Running || bus().ready(lib.root); }, 120000)
           && program.state() == QProcess::Running;
}

// How long the program takes to answer its status once it said it is
// ready: the main thread's work left for right after ready, which holds up
// whatever the user asks first.
double nextAnswerMs(const Library &lib)
{
    QElapsedTimer timer;
    timer.start();
    bus().ready(lib.root);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The scripting service's import of a path, answered once its import ended.
QDBusMessage importPath(const QString &path, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("de.brannock.tavrel"), QStringLiteral("/de/brannock/tavrel"),
                                                       QStringLiteral("de.brannock.tavrel.Scripting"), QStringLiteral("Import"));
    call << QVariantMap{{QString(), path}, {QStringLiteral("type"), QStringLiteral("path")}};
    return bus().connection->call(call, QDBus::Block, timeoutMs);
}

// Asks the program to end as the desktop does; true once it ended.
bool endProgram(QProcess &program)
{
    // A program that never started, or already ended, has no id: a signal
    // to id 0 would go to this benchmark's whole process group.
    if (program.processId() <= 0)
        return program.state() == QProcess::NotRunning;
    ::kill(pid_t(program.processId()), SIGTERM);
    return program.waitForFinished(120000);
}

// Per iteration: the program started on the default library and timed to
// ready; its resident memory then and 5 s later; the termination signal
// timed to its end.
void BM_StartedProgram(benchmark::State &state)
{
    Library *library = busAndLibrary(state);
    if (!library)
        return;
    Library &lib = *library;
    double readyMs = 0, closeMs = 0, resident = 0, allocated = 0, residentLater = 0, allocatedLater = 0, nextAnswer = 0;
    for (auto _ : state) {
        QProcess program;
        QElapsedTimer timer;
        timer.start();
        const bool ready = startReady(program, lib);
        readyMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const double answer = ready ? nextAnswerMs(lib) : 0;
        nextAnswer = std::max(nextAnswer, answer);
        const double mib = statusMiB(program.processId(), "VmRSS");
        resident = std::max(resident, mib);
        allocated = std::max(allocated, statusMiB(program.processId(), "RssAnon"));
        // What the program still holds once the work it left for after
        // ready (the counts, the dashboard's page) has run.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() >= 5000 || program.state() != QProcess::Running; });
        residentLater = std::max(residentLater, statusMiB(program.processId(), "VmRSS"));
        allocatedLater = std::max(allocatedLater, statusMiB(program.processId(), "RssAnon"));
        state.ResumeTiming();
        timer.restart();
        const bool ended = endProgram(program);
        closeMs += double(timer.nsecsElapsed()) / 1e6;
        if (!ready || !ended || program.exitStatus() != QProcess::NormalExit || mib <= 0) {
            state.SkipWithError("the program did not get ready on the library or did not end by itself");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["ready_ms"] = readyMs / n;
    state.counters["close_ms"] = closeMs / n;
    state.counters["next_answer_ms"] = nextAnswer;
    state.counters["resident_MiB"] = resident;
    state.counters["anon_MiB"] = allocated;
    state.counters["resident_5s_MiB"] = residentLater;
    state.counters["anon_5s_MiB"] = allocatedLater;
}
BENCHMARK(BM_StartedProgram)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// `count` distinct copies of a text PDF (a comment after its end, naming
// the folder, makes each one new to the duplicate check, also beside the
// copies an earlier iteration imported) in a fresh folder.
QStringList pdfCopies(const QString &folder, int count)
{
    QFile source(QStringLiteral(TAVREL_TEST_DATA_DIR "/invoices/doc-01.pdf"));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pdf = source.readAll();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/doc-%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf + "\n%copy " + QFileInfo(folder).fileName().toUtf8() + ' ' + QByteArray::number(i) + "\n") < 0)
            return {};
        paths << path;
    }
    return paths;
}

// Per iteration: the started program, ready on a library of `documents`,
// is handed 20 new text PDFs one after the other through its scripting
// service, each call answered once its import has ended; the imports alone
// are timed (goal: per file into 100,000 documents within 1.5x of the same
// into an empty library), and the resident memory after them is reported.
void BM_StartedProgramImport(benchmark::State &state)
{
    constexpr int files = 20;
    Library *library = busAndLibrary(state);
    if (!library)
        return;
    Library &lib = *library;
    double importMs = 0, resident = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList paths = pdfCopies(lib.home.path() + QStringLiteral("/incoming-%1").arg(run++), files);
        QProcess program;
        const bool ready = paths.size() == files && startReady(program, lib);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        bool imported = ready;
        for (const QString &path : paths) {
            if (!imported)
                break;
            const QDBusMessage reply = importPath(path, 120000);
            imported = reply.type() == QDBusMessage::ReplyMessage;
        }
        importMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        resident = std::max(resident, statusMiB(program.processId(), "VmRSS"));
        const bool ended = endProgram(program);
        state.ResumeTiming();
        if (!imported || !ended) {
            state.SkipWithError("the program did not import the files or did not end by itself");
            return;
        }
    }
    state.counters["ms_per_file"] = importMs / (double(files) * double(state.iterations()));
    state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_StartedProgramImport)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Per iteration: the started program, ready on a library of `documents`,
// is handed a folder of 100 new text PDFs as one batch through its scripting
// service, answered once the batch has ended; the import alone is timed
// (goal: into 100,000 documents within 1.5x of the same into an empty
// library), and the time the program's main thread ran meanwhile (the
// documents taken in, the window's answers to them). Beside it the plain
// floor of the same work.
void BM_StartedProgramBatchImport(benchmark::State &state)
{
    constexpr int files = 100;
    Library *library = busAndLibrary(state);
    if (!library)
        return;
    Library &lib = *library;
    double importMs = 0, resident = 0, mainCpuMs = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = lib.home.path() + QStringLiteral("/batch-%1").arg(run++);
        const QStringList paths = pdfCopies(folder, files);
        QProcess program;
        const bool ready = paths.size() == files && startReady(program, lib);
        const double mainBefore = ready ? mainThreadCpuMs(program.processId()) : 0;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        qint64 imported = -1;
        if (ready) {
            const QDBusMessage reply = importPath(folder, 600000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                imported = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8())
                               .object().value(QStringLiteral("imported")).toInteger(-1);
        }
        importMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        mainCpuMs += mainThreadCpuMs(program.processId()) - mainBefore;
        resident = std::max(resident, statusMiB(program.processId(), "VmRSS"));
        const bool ended = endProgram(program);
        state.ResumeTiming();
        if (imported != files || !ended) {
            state.SkipWithError("the program did not import every file or did not end by itself");
            return;
        }
    }
    state.counters["ms_per_file"] = importMs / (double(files) * double(state.iterations()));
    state.counters["main_cpu_ms"] = mainCpuMs / double(state.iterations());
    state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_StartedProgramBatchImport)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The floor of the batch: the same 100 files read, hashed, copied into a
// folder and recorded one by one, each in its own transaction with a full
// sync, in a store that holds `documents` rows already (indexed by uid, as
// the record store is).
void BM_BatchImportFloorAnchor(benchmark::State &state)
{
    constexpr int files = 100;
    const int documents = int(state.range(0));
    QTemporaryDir dir;
    const QString storePath = dir.path() + QStringLiteral("/store.sqlite");
    sqlite3 *db = nullptr;
    if (sqlite3_open(storePath.toUtf8().constData(), &db) != SQLITE_OK) {
        state.SkipWithError("no store");
        return;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE doc(pk INTEGER PRIMARY KEY, uid TEXT UNIQUE, title TEXT, checksum TEXT, size INTEGER, date REAL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO doc(uid, title, checksum, size, date) VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < documents; ++i) {
        const QByteArray uid = tavrel::foundation::qzNewId().toUtf8();
        sqlite3_bind_text(insert, 1, uid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "Rechnung", -1, SQLITE_STATIC);
        sqlite3_bind_null(insert, 3);
        sqlite3_bind_int64(insert, 4, 0);
        sqlite3_bind_double(insert, 5, double(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int run = 0;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = dir.path() + QStringLiteral("/in-%1").arg(run);
        const QString assets = dir.path() + QStringLiteral("/assets-%1").arg(run++);
        const QStringList paths = pdfCopies(folder, files);
        QDir().mkpath(assets);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        int stored = 0;
        for (const QString &path : paths) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                break;
            const QByteArray bytes = in.readAll();
            const QByteArray checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
            QFile out(assets + QLatin1Char('/') + QFileInfo(path).fileName());
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                break;
            out.close();
            const QByteArray uid = tavrel::foundation::qzNewId().toUtf8();
            const QByteArray title = QFileInfo(path).fileName().toUtf8();
            sqlite3_bind_text(insert, 1, uid.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, checksum.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, bytes.size());
            sqlite3_bind_double(insert, 5, double(documents + stored));
            stored += sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        if (stored != files) {
            state.SkipWithError("not every file was recorded");
            break;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["ms_per_file"] = totalMs / (double(files) * double(std::max<benchmark::IterationCount>(1, state.iterations())));
}
BENCHMARK(BM_BatchImportFloorAnchor)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The anchor of the start: the same program loaded, set up as far as its
// command line and ended, with nothing opened.
void BM_StartedProgramVersionAnchor(benchmark::State &state)
{
    const Library &lib = library(int(state.range(0)));
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(lib.environment());
        program.start(programBinary(), {QStringLiteral("--version")});
        if (!program.waitForFinished(60000) || program.exitCode() != 0) {
            state.SkipWithError("the program did not print its version");
            return;
        }
    }
}
BENCHMARK(BM_StartedProgramVersionAnchor)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The library alone, opened in this process on the home's store as the
// program opens it; null when it could not be read.
std::shared_ptr<tavrel::library::KVTavrelLibrary> openInProcess(const Library &lib)
{
    tavrel::library::LibraryEnvironment env;
    env.dataFolder = lib.paths.dataFolder();
    env.deviceId = tavrel::app::deviceId(*lib.defaults);
    env.defaults = lib.defaults.get();
    auto opened = tavrel::library::KVTavrelLibrary::create(env);
    try {
        opened->read(QUrl::fromLocalFile(lib.root));
    } catch (const std::exception &) {
        return nullptr;
    }
    return opened;
}

// The anchor of the opening and closing: the library alone, in this
// process, opened with the same store and closed.
void BM_LibraryOpenCloseAnchor(benchmark::State &state)
{
    const int documents = int(state.range(0));
    Library &lib = library(documents);
    if (!lib.built) {
        state.SkipWithError("the library could not be built");
        return;
    }
    double openMs = 0, closeMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto opened = openInProcess(lib);
        if (!opened) {
            state.SkipWithError("the library did not open");
            return;
        }
        const bool ready = spinUntil([&] { return opened->isReady() || opened->isClosed(); }) && opened->isReady();
        openMs += double(timer.nsecsElapsed()) / 1e6;
        const bool complete = ready && opened->count() == documents;
        timer.restart();
        opened->close();
        opened.reset();
        closeMs += double(timer.nsecsElapsed()) / 1e6;
        if (!complete) {
            state.SkipWithError("the library did not open with every document");
            return;
        }
    }
    state.counters["open_ms"] = openMs / double(state.iterations());
    state.counters["close_ms"] = closeMs / double(state.iterations());
}
BENCHMARK(BM_LibraryOpenCloseAnchor)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A new computer's first start on a library of 100,000 documents another
// installation wrote: the store is built from that installation's
// transaction files. Per iteration this computer's data folder is removed,
// then the started program is timed to ready (goal: within 1 s of the same
// rebuild in process), beside the library rebuilt in this process from the
// same files (the anchor).
constexpr int kPeerDocuments = 100000;
constexpr int kPeerLinesPerFile = 100;

struct PeerLibrary : Library
{
    PeerLibrary() : Library(0)
    {
        if (!built)
            return;
        tavrel::sync::FolderFileStore files(root);
        const QString peer = tavrel::foundation::qzNewId();
        QString previous = infoChecksum;
        for (int f = 0; f < kPeerDocuments / kPeerLinesPerFile; ++f) {
            std::vector<QJsonObject> lines;
            for (int i = 0; i < kPeerLinesPerFile; ++i) {
                const int n = f * kPeerLinesPerFile + i;
                lines.push_back(bench::documentLine(QStringLiteral("2000000000000000%1").arg(n, 10, 10, QLatin1Char('0')), n));
            }
            const QByteArray bytes = tavrel::sync::buildTransactionData(lines, 1, previous, std::nullopt);
            previous = tavrel::storage::qzChecksumText(files.writeSealed(tavrel::sync::transactionPath(peer, f, ".dat"), bytes));
        }
    }
    // This computer's store gone, as on a computer that never opened the library.
    bool forgetTheStore() const { return QDir(paths.dataFolder()).removeRecursively(); }
};

PeerLibrary &peerLibrary()
{
    static PeerLibrary lib;
    return lib;
}

// The peer library, this computer's store removed; null after the
// benchmark was told why not.
PeerLibrary *withoutTheStore(benchmark::State &state)
{
    PeerLibrary &lib = peerLibrary();
    if (!lib.built) {
        state.SkipWithError("the library could not be built");
        return nullptr;
    }
    lib.forgetTheStore();
    return &lib;
}

void BM_StartedProgramRebuildingTheStore(benchmark::State &state)
{
    if (!bus().connection || !bus().connection->isConnected()) {
        state.SkipWithError("no session bus (dbus-daemon)");
        return;
    }
    // The slowest of the iterations.
    double nextAnswer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PeerLibrary *lib = withoutTheStore(state);
        if (!lib)
            return;
        state.ResumeTiming();
        QProcess program;
        const bool ready = startReady(program, *lib);
        state.PauseTiming();
        nextAnswer = std::max(nextAnswer, ready ? nextAnswerMs(*lib) : 0);
        const bool ended = endProgram(program);
        state.ResumeTiming();
        if (!ready || !ended) {
            state.SkipWithError("the program did not get ready on the rebuilt library or did not end by itself");
            return;
        }
    }
    state.counters["next_answer_ms"] = nextAnswer;
}
BENCHMARK(BM_StartedProgramRebuildingTheStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LibraryRebuildingTheStoreAnchor(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PeerLibrary *lib = withoutTheStore(state);
        if (!lib)
            return;
        state.ResumeTiming();
        auto opened = openInProcess(*lib);
        if (!opened) {
            state.SkipWithError("the library did not open");
            return;
        }
        const bool ready = spinUntil([&] { return opened->isReady() || opened->isClosed(); }) && opened->isReady();
        state.PauseTiming();
        const bool complete = ready && opened->count() == kPeerDocuments;
        opened->close();
        opened.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the library was not rebuilt with every document");
            return;
        }
    }
}
BENCHMARK(BM_LibraryRebuildingTheStoreAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same two side by side in pairs: per iteration the library rebuilt in
// this process, then by the started program, each from no store. The two
// benchmarks above run seconds apart, and a rebuild under load varies by
// more than the gap between them; a pair's two rebuilds meet the same load.
// Timed is the started program's rebuild; the counters give each pair's gap.
void BM_StartedProgramRebuildGap(benchmark::State &state)
{
    if (!bus().connection || !bus().connection->isConnected()) {
        state.SkipWithError("no session bus (dbus-daemon)");
        return;
    }
    std::vector<double> gaps;
    for (auto _ : state) {
        state.PauseTiming();
        PeerLibrary *lib = withoutTheStore(state);
        if (!lib)
            return;
        QElapsedTimer timer;
        timer.start();
        auto opened = openInProcess(*lib);
        const bool rebuilt = opened && spinUntil([&] { return opened->isReady() || opened->isClosed(); }) && opened->isReady()
                             && opened->count() == kPeerDocuments;
        const double anchorMs = double(timer.nsecsElapsed()) / 1e6;
        if (opened)
            opened->close();
        opened.reset();
        if (!rebuilt || !withoutTheStore(state)) {
            state.SkipWithError("the library was not rebuilt with every document");
            return;
        }
        state.ResumeTiming();
        timer.restart();
        QProcess program;
        const bool ready = startReady(program, *lib);
        const double startedMs = double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const bool ended = endProgram(program);
        state.ResumeTiming();
        if (!ready || !ended) {
            state.SkipWithError("the program did not get ready on the rebuilt library or did not end by itself");
            return;
        }
        gaps.push_back(startedMs - anchorMs);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap_min_ms"] = gaps.front();
    state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
    state.counters["gap_max_ms"] = gaps.back();
}
BENCHMARK(BM_StartedProgramRebuildGap)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace


int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
