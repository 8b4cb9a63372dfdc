// Rebuilding the model's SQLite store from the change lines of a library
// read through its coordinated storage, plain and sealed, against inserting
// the rows that rebuild ends with into SQLite in one transaction, its
// indexes built afterwards, with the store's durability (goal: at most 3x);
// one sync pass that finds one new file among 10,000 already read (goal:
// under 50 ms, reading only the new file); and the size of the status file
// after 100,000 documents, with the time of one write of it.
#include "storage/qzcrypto.h"
#include "sync/changeline.h"
#include "sync/damagedfiles.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include "model/context/managedobjectcontext.h"

#include "support/librarystorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#include "../support/documentlines.h"
#include "../support/storerows.h"
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavrel::sync;
using synctest::LibraryAccess;

namespace {

constexpr int kLinesPerFile = 100;

QJsonObject lineFor(int i)
{
    QJsonObject line = bench::documentLine(QStringLiteral("rec%1").arg(i, 8, 10, QLatin1Char('0')), i);
    line.insert("star", i % 2 == 0);
    return line;
}

// A library folder written by another installation ("peer") through the
// storage the benchmark reads it with.
struct Library
{
    QTemporaryDir dir;
    LibraryAccess access;
    std::unique_ptr<SyncFileStore> files;
    std::int64_t written = 0;
    QString previous;

    explicit Library(LibraryAccess how) : access(how)
    {
        synctest::makeLibrary(dir.path(), access);
        files = synctest::openLibraryFiles(dir.path(), access);
        previous = *files->infoFileChecksum();
    }
    void addFile(const std::vector<QJsonObject> &lines)
    {
        const QByteArray bytes = buildTransactionData(lines, 1, previous, std::nullopt);
        // The coordinated storage writes nothing from the main thread.
        QByteArray stored;
        std::thread([&] { stored = files->writeSealed(transactionPath("peer", written, ".dat"), bytes); }).join();
        ++written;
        previous = tavrel::storage::qzChecksumText(stored);
    }
};

// One library per access and size, so that every benchmark reads the size it names.
Library &rebuildLibrary(LibraryAccess access, int lineCount)
{
    static std::map<std::pair<LibraryAccess, int>, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[{access, lineCount}];
    if (!slot) {
        slot = std::make_unique<Library>(access);
        for (int f = 0; f < lineCount / kLinesPerFile; ++f) {
            std::vector<QJsonObject> lines;
            for (int i = 0; i < kLinesPerFile; ++i)
                lines.push_back(lineFor(f * kLinesPerFile + i));
            slot->addFile(lines);
        }
    }
    return *slot;
}

// An installation that has never seen the library opens it: the engine
// decides to rebuild, the model makes an empty store in a fresh data folder.
std::unique_ptr<ModelSyncSession> openFresh(Library &library, const QString &dataFolder)
{
    QzSyncManager::Options options;
    options.libraryUrl = QUrl::fromLocalFile(library.dir.path());
    options.files = library.files.get();
    options.dataFolder = dataFolder;
    options.deviceId = QStringLiteral("bench");
    return ModelSyncSession::open(options);
}

qint64 documentCount(ModelSyncSession &session)
{
    return session.moc->qzCount(u"DocumentSchema");
}

void BM_RebuildSqliteStore(benchmark::State &state, LibraryAccess access)
{
    const int lines = int(state.range(0));
    Library &library = rebuildLibrary(access, lines);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir data;
        state.ResumeTiming();
        auto session = openFresh(library, data.path());
        const int applied = session->manager->runSync();
        // The rebuilt store and the engine live on in the application; their
        // teardown is no part of the rebuild.
        state.PauseTiming();
        const qint64 stored = documentCount(*session);
        session.reset();
        state.ResumeTiming();
        if (applied != lines || stored != lines) {
            state.SkipWithError("the rebuilt store does not hold every line");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
constexpr int kRebuildLines = 100000;

BENCHMARK_CAPTURE(BM_RebuildSqliteStore, coordinated, LibraryAccess::coordinated)
    ->Arg(kRebuildLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RebuildSqliteStore, sealed, LibraryAccess::sealed)
    ->Arg(kRebuildLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BulkSqliteInsertAnchor(benchmark::State &state)
{
    // The rows a rebuild ends with, in the store's own tables.
    const int lines = int(state.range(0));
    Library &library = rebuildLibrary(LibraryAccess::coordinated, lines);
    QTemporaryDir data;
    bench::StoreRows rows;
    {
        auto session = openFresh(library, data.path());
        if (session->manager->runSync() != lines) {
            state.SkipWithError("the rebuild that gives the rows failed");
            return;
        }
        const QString path = session->manager->localDatabasePath();
        session.reset();
        if (!bench::readStore(path, rows) || rows.rowCount(QStringLiteral("records")) < lines) {
            state.SkipWithError("the rebuilt store could not be read");
            return;
        }
    }
    const QString path = data.path() + "/anchor.sqlite";
    std::string error;
    for (auto _ : state) {
        sqlite3 *db = bench::insertRows(path, rows, error);
        state.PauseTiming();
        if (!db) {
            state.SkipWithError(error.c_str());
            break;
        }
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_BulkSqliteInsertAnchor)->Arg(kRebuildLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The status file this installation keeps once it has read 100,000
// documents of another installation (its size is the figure), and the time
// one write of it takes: it is written after every sync run.
void BM_StatusFileAfter100000Documents(benchmark::State &state)
{
    const int lines = int(state.range(0));
    Library &library = rebuildLibrary(LibraryAccess::coordinated, lines);
    QTemporaryDir data;
    auto session = openFresh(library, data.path());
    if (session->manager->runSync() != lines) {
        state.SkipWithError("the rebuild must read every line");
        return;
    }
    const QString path = session->manager->config().statusFilePath;
    for (auto _ : state) {
        if (!session->manager->saveStatusToDisk()) {
            state.SkipWithError("the status could not be written");
            break;
        }
    }
    state.counters["statusBytes"] = double(QFileInfo(path).size());
    state.counters["bytesPerDocument"] = double(QFileInfo(path).size()) / lines;
}
BENCHMARK(BM_StatusFileAfter100000Documents)->Arg(kRebuildLines)->Unit(benchmark::kMillisecond);

void BM_SyncPassFindsOneNewFileAmong10000(benchmark::State &state)
{
    Library library(LibraryAccess::coordinated);
    for (int f = 0; f < 10000; ++f)
        library.addFile({lineFor(f)});
    QTemporaryDir data;
    auto session = openFresh(library, data.path());
    if (session->manager->runSync() != 10000) {
        state.SkipWithError("the first pass must read every file");
        return;
    }
    int n = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        library.addFile({lineFor(n++)});
        state.ResumeTiming();
        TransactionReader reader(session->manager->state(), *session->store);
        const int applied = reader.applyRemoteChanges();
        const bool saved = session->store->save(ChangeOrigin::remote);
        session->manager->finishApply(saved);
        if (applied != 1 || reader.reports().at("peer").filesRead != 1 || !saved) {
            state.SkipWithError("the pass must read exactly the new file and store its line");
            break;
        }
    }
}
BENCHMARK(BM_SyncPassFindsOneNewFileAmong10000)->Unit(benchmark::kMillisecond);

// At each opening an installation reads all of its own files to find one a
// sync client damaged: 1,000 files of 100 lines, none damaged.
void BM_OwnFilesCheckedAtOpening(benchmark::State &state, LibraryAccess access)
{
    constexpr int kFiles = 1000;
    Library &library = rebuildLibrary(access, kFiles * kLinesPerFile);
    for (auto _ : state) {
        std::vector<DamagedFile> damaged;
        std::thread([&] { damaged = findDamagedOwnFiles(*library.files, "peer", library.written, library.previous); })
            .join();
        if (!damaged.empty()) {
            state.SkipWithError("no file is damaged");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK_CAPTURE(BM_OwnFilesCheckedAtOpening, coordinated, LibraryAccess::coordinated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnFilesCheckedAtOpening, sealed, LibraryAccess::sealed)->Unit(benchmark::kMillisecond);

// The same check at an opening after one that found the 1,000 files whole:
// only what the file system says of each is looked at.
void BM_OwnFilesCheckedAgainAtOpening(benchmark::State &state, LibraryAccess access)
{
    constexpr int kFiles = 1000;
    Library &library = rebuildLibrary(access, kFiles * kLinesPerFile);
    QTemporaryDir device;
    const QString checked = device.filePath(QStringLiteral("own-files-checked.json"));
    const auto check = [&] {
        std::vector<DamagedFile> damaged;
        std::thread([&] {
            damaged = checkOwnFilesAtOpening(*library.files, "peer", library.written, library.previous, checked);
        }).join();
        return damaged;
    };
    check();
    for (auto _ : state) {
        if (!check().empty()) {
            state.SkipWithError("no file is damaged");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK_CAPTURE(BM_OwnFilesCheckedAgainAtOpening, coordinated, LibraryAccess::coordinated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OwnFilesCheckedAgainAtOpening, sealed, LibraryAccess::sealed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The storage remembers sealed libraries and the engine logs in the
    // user's folders: a run keeps them in a folder of its own.
    QTemporaryDir home;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (home.path() + '/' + QString::fromLatin1(var).toLower()).toUtf8());
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
