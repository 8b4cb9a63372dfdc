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
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#include "../support/documentlines.h"
#include "../support/benchlibrary.h"
#include "../support/storerows.h"
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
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

// Right after 100,000 documents were saved at once, as a first start, a
// migration or a big import leaves a store, its background work (the text
// index of every saved row) runs beside the user. Timed: a fetch of every
// document's values on a worker thread, as a web page's or a sidebar's read
// runs, while the main thread ticks every millisecond and saves one edit
// every 50 ms; the longest gap between two ticks is the longest the main
// thread was kept from its events (goal: no gap over a frame, 16 ms).
// Beside it the same fetch on the settled store, the background work done.
constexpr int kSavedAtOnce = 100000;

struct SavedAtOnce
{
    // Each store in a library folder of its own: a second store of the same
    // folder would first be built from the transaction files of the first.
    std::unique_ptr<Fixture> library;
    std::shared_ptr<KVTavrelLibrary> opened;

    void close()
    {
        if (opened)
            opened->close();
        opened.reset();
        QCoreApplication::processEvents();
    }

    // A fresh store with the documents of one save.
    bool saveFresh()
    {
        close();
        library = std::make_unique<Fixture>(0, Fixture::Build::savedHere);
        opened = library->open(library->builtData);
        return opened && saveAtOnce(*opened);
    }

    // Inserted as bare records: a new document's defaults look at every
    // unsaved record of its context, which 100,000 unsaved ones make slow.
    static bool saveAtOnce(KVTavrelLibrary &library)
    {
        const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = library.moc();
        for (int i = 0; i < kSavedAtOnce; ++i)
            static_cast<tavrel::model::DocumentSchema *>(moc->insertNewObject(tavrel::model::EntityKind::document))
                ->setTitle(QStringLiteral("Invoice %1").arg(i));
        return moc->qzSaveAndHandleError();
    }
};

SavedAtOnce &savedAtOnce()
{
    static SavedAtOnce f;
    return f;
}

// Every document's values through a private context on a thread of its
// own; the milliseconds it took, -1 when it did not read them all.
qint64 fetchEveryDocumentBeside(KVTavrelLibrary &library, double &longestGap)
{
    std::atomic<qint64> took{0};
    std::atomic<bool> finished{false};
    const auto context = library.moc()->qzNewPrivateContext();
    std::thread reader([&] {
        QElapsedTimer clock;
        clock.start();
        qsizetype count = 0;
        context->performAndWait([&] {
            tavrel::model::FetchRequest request(QStringLiteral("DocumentSchema"));
            request.returnsObjectsAsFaults = false;
            count = context->execute(request).size();
        });
        took = count >= kSavedAtOnce ? clock.elapsed() : -1;
        finished = true;
    });
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    tavrel::model::DocumentSchema *edited = tavrel::model::qzNewDocument(moc);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastSave = 0;
    int edits = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, double(now - last) / 1e6);
        if (now - lastSave > 50'000'000) {
            edited->setTitle(QStringLiteral("Edit %1").arg(++edits));
            moc->qzSaveAndHandleError();
            lastSave = clock.nsecsElapsed();
        }
        last = clock.nsecsElapsed();
    });
    tick.start();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    tick.stop();
    reader.join();
    return took;
}

void BM_FetchRightAfterALargeSave(benchmark::State &state)
{
    SavedAtOnce &f = savedAtOnce();
    double longest = 0;
    qint64 slowest = 0;
    qint64 closeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last store's closing, right after its fetch: what is left of
        // its background work is finished or left to the next opening then.
        QElapsedTimer closing;
        closing.start();
        f.close();
        closeMs = std::max(closeMs, closing.elapsed());
        if (!f.saveFresh()) {
            state.SkipWithError("the documents could not be saved");
            break;
        }
        state.ResumeTiming();
        const qint64 took = fetchEveryDocumentBeside(*f.opened, longest);
        if (took < 0) {
            state.SkipWithError("the fetch did not read every document");
            break;
        }
        slowest = std::max(slowest, took);
    }
    QElapsedTimer closing;
    closing.start();
    f.close();
    closeMs = std::max(closeMs, closing.elapsed());
    state.counters["longestMainThreadMs"] = longest;
    state.counters["slowestFetchMs"] = double(slowest);
    state.counters["closeMs"] = double(closeMs);
}
BENCHMARK(BM_FetchRightAfterALargeSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FetchOnASettledStore(benchmark::State &state)
{
    SavedAtOnce &f = savedAtOnce();
    // A fresh store, closed (its closing indexes what is left) and opened again.
    if (!f.saveFresh()) {
        state.SkipWithError("the documents could not be saved");
        return;
    }
    f.close();
    f.opened = f.library->open(f.library->builtData);
    if (!f.opened) {
        state.SkipWithError("the settled store did not open");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        if (fetchEveryDocumentBeside(*f.opened, longest) < 0) {
            state.SkipWithError("the fetch did not read every document");
            break;
        }
    }
    f.close();
    state.counters["longestMainThreadMs"] = longest;
}
BENCHMARK(BM_FetchOnASettledStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
