// Opening a library of 100,000 documents to ready with this device's local
// store in place (goal: under 1 s); and opening one with the store missing,
// so that it is rebuilt from another installation's transaction files,
// against the bulk SQLite insert of the same rows into the store's own
// tables, its indexes built afterwards, with its durability (goal: at most 3x).
#include "library/kvtavrellibrary.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "storage/qzcrypto.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/changeline.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#include "../support/documentlines.h"
#include "../support/benchlibrary.h"
#include "../support/storerows.h"
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

using tavrel::library::KVTavrelLibrary;

namespace {

// A library of this many documents is opened with its store in place, and
// rebuilt (TAVREL_BENCH_REBUILD_DOCUMENTS measures the rebuild of another
// size; a run at the full size takes under a minute).
constexpr int kDocuments = 100000;
const int kRebuildDocuments = qEnvironmentVariableIsSet("TAVREL_BENCH_REBUILD_DOCUMENTS")
                                  ? qEnvironmentVariableIntValue("TAVREL_BENCH_REBUILD_DOCUMENTS")
                                  : kDocuments;
constexpr int kLinesPerFile = 100;

QJsonObject lineFor(int i)
{
    return bench::documentLine(QStringLiteral("1000000000000000%1").arg(i, 10, 10, QLatin1Char('0')), i);
}

struct Fixture
{
    // How the library gets its documents: as another installation's
    // transaction files (so this device builds its store from them), or
    // saved on this device, which leaves this device's store in place.
    enum class Build { peerTransactions, savedHere };

    const int documents;
    QTemporaryDir dir;
    QString root;
    QString builtData;
    QString deviceId = tavrel::foundation::qzNewId();
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;

    Fixture(int count, Build build) : documents(count)
    {
        root = dir.path() + "/bench.tavrelhub";
        const QString previousStart = bench::makeLibraryFolder(root);
        tavrel::sync::FolderFileStore files(root);
        const QString peer = tavrel::foundation::qzNewId();
        QString previous = previousStart;
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(dir.path() + "/defaults.json");
        builtData = dir.path() + "/built-data";
        if (build == Build::savedHere) {
            saveHere();
            return;
        }
        for (int f = 0; f < documents / kLinesPerFile; ++f) {
            std::vector<QJsonObject> lines;
            for (int i = 0; i < kLinesPerFile; ++i)
                lines.push_back(lineFor(f * kLinesPerFile + i));
            const QByteArray bytes = tavrel::sync::buildTransactionData(lines, 1, previous, std::nullopt);
            previous = tavrel::storage::qzChecksumText(
                files.writeSealed(tavrel::sync::transactionPath(peer, f, ".dat"), bytes));
        }
    }

    void saveHere()
    {
        auto library = open(builtData);
        if (!library)
            return;
        bench::saveDocuments(library->moc().get(), documents);
        library->close();
    }

    // Opens and waits for ready; null on failure.
    std::shared_ptr<KVTavrelLibrary> open(const QString &dataFolder)
    {
        tavrel::library::LibraryEnvironment env;
        env.dataFolder = dataFolder;
        env.deviceId = deviceId;
        env.defaults = defaults.get();
        auto library = KVTavrelLibrary::create(env);
        try {
            library->read(QUrl::fromLocalFile(root));
        } catch (const std::exception &) {
            return nullptr;
        }
        QElapsedTimer waited;
        waited.start();
        while (!library->isReady() && !library->isClosed() && waited.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return library->isReady() ? library : nullptr;
    }
};

// Closes a library opened by a timed step (the caller has paused timing);
// false when it did not open with every document.
bool closeOpened(std::shared_ptr<KVTavrelLibrary> library, int documents)
{
    const bool ok = library && library->count() == documents;
    if (library)
        library->close();
    library.reset();
    QCoreApplication::processEvents();
    return ok;
}

Fixture &storeFixture()
{
    static Fixture f(kDocuments, Fixture::Build::savedHere);
    return f;
}

Fixture &rebuildFixture()
{
    static Fixture f(kRebuildDocuments, Fixture::Build::peerTransactions);
    return f;
}

void BM_OpenWithLocalStore(benchmark::State &state)
{
    Fixture &f = storeFixture();
    for (auto _ : state) {
        auto library = f.open(f.builtData);
        state.PauseTiming();
        if (!closeOpened(std::move(library), f.documents)) {
            state.SkipWithError("the library did not open with every document");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithLocalStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenRebuildingTheStore(benchmark::State &state)
{
    Fixture &f = rebuildFixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString data = f.dir.path() + QStringLiteral("/rebuild-%1").arg(round++);
        state.ResumeTiming();
        auto library = f.open(data);
        state.PauseTiming();
        const bool ok = closeOpened(std::move(library), f.documents);
        QDir(data).removeRecursively();
        if (!ok) {
            state.SkipWithError("the rebuilt library lacks documents");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRebuildingTheStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The rows of the built store, inserted into a fresh file with the same
// tables in one transaction and the same indexes built afterwards, with the
// store's durability; closing it stays out of the timing, as the rebuilt
// store's closing does.
void BM_BulkSqliteInsertAnchor(benchmark::State &state)
{
    Fixture &f = rebuildFixture();
    if (!QDir(f.builtData).exists() && !closeOpened(f.open(f.builtData), f.documents)) {
        state.SkipWithError("the store could not be built");
        return;
    }
    QString storeFile;
    for (const QFileInfo &entry : QDir(f.builtData).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        storeFile = entry.filePath() + "/" + tavrel::sync::QzSyncManager::databaseFileName();
    bench::StoreRows rows;
    if (storeFile.isEmpty() || !bench::readStore(storeFile, rows) || rows.rowCount(QStringLiteral("records")) < f.documents) {
        state.SkipWithError("the built store lacks its rows");
        return;
    }
    const QString path = f.dir.path() + "/anchor.sqlite";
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
}
BENCHMARK(BM_BulkSqliteInsertAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
