// The record store against hand-written SQLite on the same file: fetching a
// sidebar list sorted by date, counting by a predicate, and saving a batch of
// new documents. The raw side does the same work the engine must do: run the
// query and turn every column of every row into a value.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "foundation/decimal.h"
#include "model/corepredicates.h"
#include "model/documentschema.h"
#include "model/managedobjectcontext.h"
#include "model/qzcoredatamanager.h"
#include "model/recordstore.h"

using namespace model;

namespace {

constexpr int kDocuments = 100000;
constexpr int kBatch = 10000;

void fill(ManagedObjectContext &moc, int count, int seed)
{
    const QDateTime base = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        const int n = seed + i;
        auto *doc = DocumentSchema::qzInsert(&moc, QString(), QStringLiteral("Rechnung %1").arg(n));
        doc->setGross(foundation::Decimal(std::int64_t(n % 100000), -2));
        doc->setTax(foundation::Decimal(std::int64_t(n % 19000), -2));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        doc->setDate(base.addSecs(qint64(n % 1800) * 86400 + n % 3600));
        doc->setContact(QStringLiteral("contact%1").arg(n % 500));
        doc->setTagsJson(n % 3 ? QStringLiteral("{\"0000000000000000000000tag1\":true}") : QStringLiteral("{}"));
        doc->setContent(QStringLiteral("Invoice number %1 for services rendered, total due within 14 days").arg(n));
        doc->setConfirmed(n % 4 != 0);
        if (n % 20 == 0)
            doc->setQzIsDeleted(true);
    }
}

struct Library
{
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<ManagedObjectContext> main;
    std::shared_ptr<RecordStore> store;
    sqlite3 *raw = nullptr;

    Library()
    {
        path = dir.path() + QStringLiteral("/records.sqlite");
        main = QzCoreDataManager::qzSetupCoreDataStack(path).context;
        main->setUndoManager(nullptr);
        store = main->persistentStoreCoordinator();
        fill(*main, kDocuments, 0);
        main->save();
        sqlite3_open(QFile::encodeName(path).constData(), &raw);
        // The same connection settings the store uses.
        sqlite3_exec(raw, "PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    }
    ~Library() { sqlite3_close(raw); }

    std::shared_ptr<ManagedObjectContext> freshContext() const
    {
        auto c = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
        c->setPersistentStoreCoordinator(store);
        return c;
    }
};

Library &library()
{
    static Library l;
    return l;
}

QString documentColumns()
{
    QStringList names;
    for (const AttributeDescription &a : EntityDescription::of(EntityKind::document).attributes())
        names.append(u'"' + a.name + u'"');
    return names.join(u',');
}

// Every column into a value, as a hand-written reader would.
std::vector<QVariant> readRow(sqlite3_stmt *stmt, int columns)
{
    std::vector<QVariant> row(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            row[size_t(c)] = qlonglong(sqlite3_column_int64(stmt, c));
            break;
        case SQLITE_FLOAT:
            row[size_t(c)] = sqlite3_column_double(stmt, c);
            break;
        case SQLITE_TEXT:
            row[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                               sqlite3_column_bytes(stmt, c));
            break;
        case SQLITE_BLOB:
            row[size_t(c)] = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                        sqlite3_column_bytes(stmt, c));
            break;
        default:
            break;
        }
    }
    return row;
}

void BM_FetchActiveByDate_Engine(benchmark::State &state)
{
    Library &l = library();
    for (auto _ : state) {
        // A fresh context, so no record is registered yet; dropping it (and
        // its records) later is not part of the fetch.
        state.PauseTiming();
        auto moc = l.freshContext();
        state.ResumeTiming();
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = qzPredicateActive();
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        const QList<BaseSchema *> records = moc->execute(request);
        benchmark::DoNotOptimize(records.size());
        state.counters["rows"] = double(records.size());
        state.PauseTiming();
        moc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FetchActiveByDate_Engine)->Unit(benchmark::kMillisecond);

// The same fetch with every record's values read (no faults left), against
// the raw query that reads every column. The faulting fetch above compares
// with the raw query of the row keys alone.
void BM_FetchActiveByDateAllValues_Engine(benchmark::State &state)
{
    Library &l = library();
    for (auto _ : state) {
        // A fresh context, so no record is registered yet; dropping it (and
        // its records) later is not part of the fetch.
        state.PauseTiming();
        auto moc = l.freshContext();
        state.ResumeTiming();
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = qzPredicateActive();
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.returnsObjectsAsFaults = false;
        const QList<BaseSchema *> records = moc->execute(request);
        benchmark::DoNotOptimize(records.size());
        state.counters["rows"] = double(records.size());
        state.PauseTiming();
        moc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FetchActiveByDateAllValues_Engine)->Unit(benchmark::kMillisecond);

void BM_FetchActiveByDateKeys_RawSQLite(benchmark::State &state)
{
    Library &l = library();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(l.raw,
                           "SELECT pk FROM records WHERE kind='DocumentSchema' AND deleted_ IS NOT 1 AND "
                           "archived IS NOT 1 ORDER BY date DESC",
                           -1, &stmt, nullptr);
        std::vector<qint64> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.size());
        state.counters["rows"] = double(rows.size());
        state.PauseTiming();
        decltype(rows)().swap(rows);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FetchActiveByDateKeys_RawSQLite)->Unit(benchmark::kMillisecond);

void BM_FetchActiveByDate_RawSQLite(benchmark::State &state)
{
    Library &l = library();
    const QByteArray sql = (QStringLiteral("SELECT pk,kind,") + documentColumns()
                            + QStringLiteral(" FROM records WHERE kind='DocumentSchema' AND deleted_ IS NOT 1 AND "
                                             "archived IS NOT 1 ORDER BY date DESC"))
                               .toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(l.raw, sql.constData(), -1, &stmt, nullptr);
        std::vector<std::vector<QVariant>> rows;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(readRow(stmt, columns));
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.size());
        state.counters["rows"] = double(rows.size());
        state.PauseTiming();
        decltype(rows)().swap(rows);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FetchActiveByDate_RawSQLite)->Unit(benchmark::kMillisecond);

void BM_CountInbox_Engine(benchmark::State &state)
{
    Library &l = library();
    auto moc = l.freshContext();
    const Predicate inbox = Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND confirmed == FALSE"));
    for (auto _ : state) {
        const qint64 n = moc->qzCount(u"DocumentSchema", inbox);
        benchmark::DoNotOptimize(n);
        state.counters["count"] = double(n);
    }
}
BENCHMARK(BM_CountInbox_Engine)->Unit(benchmark::kMillisecond);

void BM_CountInbox_RawSQLite(benchmark::State &state)
{
    Library &l = library();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(l.raw,
                           "SELECT COUNT(*) FROM records WHERE kind='DocumentSchema' AND deleted_ IS NOT 1 AND "
                           "archived IS NOT 1 AND confirmed IS 0",
                           -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const qint64 n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(n);
        state.counters["count"] = double(n);
    }
}
BENCHMARK(BM_CountInbox_RawSQLite)->Unit(benchmark::kMillisecond);

void BM_Insert10000InOneSave_Engine(benchmark::State &state)
{
    Library &l = library();
    int seed = kDocuments;
    for (auto _ : state) {
        auto moc = l.freshContext();
        fill(*moc, kBatch, seed);
        seed += kBatch;
        const bool ok = moc->save();
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_Insert10000InOneSave_Engine)->Unit(benchmark::kMillisecond);

void BM_Insert10000InOneSave_RawSQLite(benchmark::State &state)
{
    Library &l = library();
    const QStringList columns = documentColumns().split(u',');
    QStringList marks;
    for (int i = 0; i < columns.size() + 1; ++i)
        marks.append(QStringLiteral("?"));
    const QByteArray sql = QStringLiteral("INSERT INTO records(kind,%1) VALUES(%2)")
                               .arg(columns.join(u','), marks.join(u','))
                               .toUtf8();
    const QDateTime base = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    int seed = 10 * kDocuments;
    for (auto _ : state) {
        sqlite3_exec(l.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(l.raw, sql.constData(), -1, &stmt, nullptr);
        for (int i = 0; i < kBatch; ++i) {
            const int n = seed + i;
            sqlite3_bind_text(stmt, 1, "DocumentSchema", -1, SQLITE_STATIC);
            // The same values the engine writes, bound column by column.
            const QByteArray uid = QStringLiteral("raw%1").arg(n).toUtf8();
            const QByteArray title = QStringLiteral("Rechnung %1").arg(n).toUtf8();
            const QByteArray gross = foundation::Decimal(std::int64_t(n % 100000), -2).toString().toUtf8();
            const QByteArray tax = foundation::Decimal(std::int64_t(n % 19000), -2).toString().toUtf8();
            const QByteArray contact = QStringLiteral("contact%1").arg(n % 500).toUtf8();
            const QByteArray content =
                QStringLiteral("Invoice number %1 for services rendered, total due within 14 days").arg(n).toUtf8();
            const double date = double(base.addSecs(qint64(n % 1800) * 86400 + n % 3600).toMSecsSinceEpoch()) / 1000.0;
            int p = 2;
            for (const QString &c : columns) {
                const QString name = c.mid(1, c.size() - 2);
                if (name == u"uid")
                    sqlite3_bind_text(stmt, p, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
                else if (name == u"title")
                    sqlite3_bind_text(stmt, p, title.constData(), int(title.size()), SQLITE_TRANSIENT);
                else if (name == u"gross")
                    sqlite3_bind_text(stmt, p, gross.constData(), int(gross.size()), SQLITE_TRANSIENT);
                else if (name == u"tax")
                    sqlite3_bind_text(stmt, p, tax.constData(), int(tax.size()), SQLITE_TRANSIENT);
                else if (name == u"contact")
                    sqlite3_bind_text(stmt, p, contact.constData(), int(contact.size()), SQLITE_TRANSIENT);
                else if (name == u"content")
                    sqlite3_bind_text(stmt, p, content.constData(), int(content.size()), SQLITE_TRANSIENT);
                else if (name == u"date" || name == u"dateCreated" || name == u"dateUpdated")
                    sqlite3_bind_double(stmt, p, date);
                else if (name == u"currencyCode")
                    sqlite3_bind_text(stmt, p, "EUR", 3, SQLITE_STATIC);
                else if (name == u"confirmed" || name == u"deleted_" || name == u"archived")
                    sqlite3_bind_int(stmt, p, 0);
                else
                    sqlite3_bind_null(stmt, p);
                ++p;
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(l.raw, "COMMIT", nullptr, nullptr, nullptr);
        seed += kBatch;
    }
}
BENCHMARK(BM_Insert10000InOneSave_RawSQLite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
