// Opening a library of 100,000 documents to ready: with this device's local
// store in place (goal: under 1 s), and with the store missing, so that it is
// rebuilt from the transaction files, against the bulk SQLite insert of the
// same rows into a table of the store's own schema (goal: at most 3x).
#include "library/kvtavrellibrary.h"

#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/changeline.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

using tavrel::library::KVTavrelLibrary;

namespace {

constexpr int kDocuments = 100000;
constexpr int kLinesPerFile = 100;

QJsonObject lineFor(int i)
{
    return QJsonObject{{"_id", QStringLiteral("0000000000000000%1").arg(i, 10, 10, QLatin1Char('0'))},
                       {"_type", "doc"},
                       {"_v", 1},
                       {"_deleted", false},
                       {"title", QStringLiteral("Invoice %1").arg(i)},
                       {"gross", 12.5 + i % 100},
                       {"currency", "EUR"},
                       {"date", 19000 + i % 700}};
}

struct Fixture
{
    QTemporaryDir dir;
    QString root;
    QString builtData;
    QString deviceId = foundation::qzNewId();
    std::unique_ptr<foundation::QzUserDefaults> defaults;

    Fixture()
    {
        root = dir.path() + "/bench.tavrelhub";
        QDir().mkpath(root);
        storage::QzStorageSystem store(root);
        store.setFileExtension(".dat");
        storage::SyncInfoFile info;
        info.workspaceId = foundation::qzNewId();
        info.createClientId = foundation::qzNewId();
        const QString previousStart = storage::writeInfoFile(info, store);
        tavrel::sync::FolderFileStore files(root);
        const QString peer = foundation::qzNewId();
        QString previous = previousStart;
        for (int f = 0; f < kDocuments / kLinesPerFile; ++f) {
            std::vector<QJsonObject> lines;
            for (int i = 0; i < kLinesPerFile; ++i)
                lines.push_back(lineFor(f * kLinesPerFile + i));
            const QByteArray bytes = tavrel::sync::buildTransactionData(lines, 1, previous, std::nullopt);
            previous = tavrel::sync::sha256Base64Url(
                files.writeSealed(tavrel::sync::transactionPath(peer, f, ".dat"), bytes));
        }
        defaults = std::make_unique<foundation::QzUserDefaults>(dir.path() + "/defaults.json");
        builtData = dir.path() + "/built-data";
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

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenWithLocalStore(benchmark::State &state)
{
    Fixture &f = fixture();
    {
        // This device's store, built once by a first opening.
        auto first = f.open(f.builtData);
        if (!first || first->count() != kDocuments) {
            state.SkipWithError("the first opening did not build the store");
            return;
        }
        first->close();
    }
    for (auto _ : state) {
        auto library = f.open(f.builtData);
        state.PauseTiming();
        if (!library || library->count() != kDocuments)
            state.SkipWithError("the library did not open with every document");
        if (library)
            library->close();
        library.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithLocalStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenRebuildingTheStore(benchmark::State &state)
{
    Fixture &f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString data = f.dir.path() + QStringLiteral("/rebuild-%1").arg(round++);
        state.ResumeTiming();
        auto library = f.open(data);
        state.PauseTiming();
        if (!library || library->count() != kDocuments)
            state.SkipWithError("the rebuilt library lacks documents");
        if (library)
            library->close();
        library.reset();
        QCoreApplication::processEvents();
        QDir(data).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRebuildingTheStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The rows of the built store, inserted into a fresh file with the same
// table, in one transaction.
void BM_BulkSqliteInsertAnchor(benchmark::State &state)
{
    Fixture &f = fixture();
    QString storeFile;
    for (const QFileInfo &entry : QDir(f.builtData).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        storeFile = entry.filePath() + "/" + tavrel::sync::QzSyncManager::databaseFileName();
    sqlite3 *src = nullptr;
    if (storeFile.isEmpty() || sqlite3_open_v2(storeFile.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr)) {
        state.SkipWithError("no built store (run BM_OpenWithLocalStore first)");
        return;
    }
    QByteArray createSql;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(src, "SELECT sql FROM sqlite_master WHERE type='table' AND name='records'", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        createSql = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    std::vector<std::vector<QByteArray>> rows;
    std::vector<std::vector<int>> types;
    sqlite3_prepare_v2(src, "SELECT * FROM records", -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<QByteArray> row;
        std::vector<int> rowTypes;
        for (int c = 0; c < columns; ++c) {
            rowTypes.push_back(sqlite3_column_type(stmt, c));
            row.emplace_back(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
        }
        rows.push_back(std::move(row));
        types.push_back(std::move(rowTypes));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(src);
    if (createSql.isEmpty() || int(rows.size()) < kDocuments) {
        state.SkipWithError("the built store lacks its rows");
        return;
    }
    QByteArray insertSql = "INSERT INTO records VALUES (?";
    for (int c = 1; c < columns; ++c)
        insertSql += ",?";
    insertSql += ")";
    const QString path = f.dir.path() + "/anchor.sqlite";
    for (auto _ : state) {
        QFile::remove(path);
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, createSql.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, insertSql.constData(), -1, &stmt, nullptr);
        bool ok = true;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns; ++c) {
                const QByteArray &v = rows[r][std::size_t(c)];
                switch (types[r][std::size_t(c)]) {
                case SQLITE_NULL:
                    sqlite3_bind_null(stmt, c + 1);
                    break;
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(stmt, c + 1, v.isEmpty() ? 0 : std::stoll(v.toStdString()));
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(stmt, c + 1, std::stod(v.toStdString()));
                    break;
                case SQLITE_TEXT:
                    sqlite3_bind_text(stmt, c + 1, v.constData(), int(v.size()), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_blob(stmt, c + 1, v.constData(), int(v.size()), SQLITE_STATIC);
                }
            }
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (!ok)
            state.SkipWithError("insert failed");
    }
}
BENCHMARK(BM_BulkSqliteInsertAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
