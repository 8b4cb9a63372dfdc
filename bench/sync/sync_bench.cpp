// Rebuilding a local store from change lines, against writing the same rows
// into SQLite in one transaction (goal: at most 3x); and one sync pass that
// finds one new file among 10,000 already read (goal: under 50 ms, reading
// only the new file).
#include "sync/changeline.h"
#include "support/memoryrecordstore.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace tavrel::sync;

namespace {

constexpr int kLines = 100000;
constexpr int kLinesPerFile = 100;

QJsonObject lineFor(int i)
{
    return QJsonObject{{"_id", QStringLiteral("rec%1").arg(i, 8, 10, QLatin1Char('0'))},
                       {"_type", "doc"},
                       {"_v", 1},
                       {"_deleted", false},
                       {"title", QStringLiteral("Invoice %1").arg(i)},
                       {"gross", 12.5 + i % 100},
                       {"currency", "EUR"},
                       {"date", 19000 + i % 700},
                       {"star", i % 2 == 0}};
}

// Writes the rows of a store into SQLite in one transaction: what persisting
// a rebuilt store costs, and on its own the anchor.
void insertRows(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &rows)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE records(uid TEXT PRIMARY KEY, body TEXT)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?)", -1, &stmt, nullptr);
    for (const auto &[uid, body] : rows) {
        sqlite3_bind_text(stmt, 1, uid.constData(), int(uid.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, body.constData(), int(body.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<FolderFileStore> files;
    std::int64_t written = 0;
    QString previous;

    Library()
    {
        QFile info(dir.path() + "/info.json");
        info.open(QIODevice::WriteOnly);
        info.write("{\"apiVersion\":5,\"workspaceId\":\"bench\"}");
        info.close();
        files = std::make_unique<FolderFileStore>(dir.path());
        previous = *files->infoFileChecksum();
    }
    void addFile(const std::vector<QJsonObject> &lines)
    {
        const QByteArray bytes = buildTransactionData(lines, 1, previous, std::nullopt);
        previous = sha256Base64Url(files->writeSealed(transactionPath("peer", written++, ".dat"), bytes));
    }
};

Library &rebuildLibrary()
{
    static Library library = [] {
        Library l;
        for (int f = 0; f < kLines / kLinesPerFile; ++f) {
            std::vector<QJsonObject> lines;
            for (int i = 0; i < kLinesPerFile; ++i)
                lines.push_back(lineFor(f * kLinesPerFile + i));
            l.addFile(lines);
        }
        return l;
    }();
    return library;
}

std::vector<std::pair<QByteArray, QByteArray>> rowsOf(const MemoryRecordStore &store)
{
    std::vector<std::pair<QByteArray, QByteArray>> rows;
    rows.reserve(size_t(store.recordCount()));
    store.forEachRow([&](const QString &uid, const QByteArray &row) { rows.emplace_back(uid.toUtf8(), row); });
    return rows;
}

void BM_RebuildFromChangeLines(benchmark::State &state)
{
    Library &library = rebuildLibrary();
    const QString db = library.dir.path() + "/rebuilt.sqlite";
    for (auto _ : state) {
        auto sync = std::make_unique<SyncState>();
        sync->files = library.files.get();
        sync->freshBuild = true;
        sync->config.localClientId = "me";
        sync->status.set(SyncStatus::makeNew(QUrl::fromLocalFile(library.dir.path()), 5));
        auto store = std::make_unique<MemoryRecordStore>();
        const int applied = TransactionReader(*sync, *store).applyRemoteChanges();
        insertRows(db, rowsOf(*store));
        // The rebuilt store and the engine's state (status, caches) live on in
        // the application; their teardown is no part of the rebuild.
        state.PauseTiming();
        store.reset();
        sync.reset();
        state.ResumeTiming();
        if (applied != kLines)
            state.SkipWithError("not every line was applied");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RebuildFromChangeLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulkSqliteInsertAnchor(benchmark::State &state)
{
    Library &library = rebuildLibrary();
    // The same rows the rebuild ends with.
    SyncState sync;
    sync.files = library.files.get();
    sync.freshBuild = true;
    sync.config.localClientId = "me";
    sync.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(library.dir.path()), 5));
    MemoryRecordStore store;
    TransactionReader(sync, store).applyRemoteChanges();
    const auto rows = rowsOf(store);
    const QString db = library.dir.path() + "/anchor.sqlite";
    for (auto _ : state)
        insertRows(db, rows);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_BulkSqliteInsertAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SyncPassFindsOneNewFileAmong10000(benchmark::State &state)
{
    Library library;
    for (int f = 0; f < 10000; ++f)
        library.addFile({lineFor(f)});
    SyncState sync;
    sync.files = library.files.get();
    sync.config.localClientId = "me";
    sync.status.set(SyncStatus::makeNew(QUrl::fromLocalFile(library.dir.path()), 5));
    MemoryRecordStore store;
    TransactionReader(sync, store).applyRemoteChanges();
    int n = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        library.addFile({lineFor(n++)});
        state.ResumeTiming();
        TransactionReader reader(sync, store);
        if (reader.applyRemoteChanges() != 1 || reader.reports().at("peer").filesRead != 1)
            state.SkipWithError("the pass must read exactly the new file");
    }
}
BENCHMARK(BM_SyncPassFindsOneNewFileAmong10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
