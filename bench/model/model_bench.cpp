// The record store against hand-written SQLite on the same file: fetching a
// sidebar list sorted by date, counting by a predicate, and saving a batch of
// new documents. The raw side does the same work the engine must do: run the
// query and turn every column of every row into a value. Every benchmark
// opens a library of its own, of the size in its name, so no run sees the
// rows another one added and both sides of a pair see the same file.
#include "../support/benchmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/decimal.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"

using namespace tavrel::model;

namespace {

// The size handed to each benchmark through Arg(), and the number of documents one timed save
// adds. The counts expected afterwards are worked out from the size, so another size needs no
// other change.
constexpr int kDocuments = 100000;
constexpr int kBatch = 10000;

// Inserts `count` documents without saving them. Their values follow from the running number n =
// seed + i alone, so two runs differ in no title, date or flag. Number 12345 gets contact345, no
// tag, and is confirmed and not deleted. A batch added to a filled library passes the library's
// size as seed, so its numbers continue where the old ones end.
void fill(ManagedObjectContext &moc, int count, int seed)
{
    const QDateTime base = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        const int n = seed + i;
        auto *doc = DocumentSchema::qzInsert(&moc, QString(), QStringLiteral("Rechnung %1").arg(n));
        doc->setGross(tavrel::foundation::Decimal(std::int64_t(n % 100000), -2));
        doc->setTax(tavrel::foundation::Decimal(std::int64_t(n % 19000), -2));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        // Days repeat after 1,800 numbers and seconds after 3,600, so there are 3,600 different
        // dates. In 100,000 documents about 28 share each date, and the sort by date has to deal
        // with ties.
        doc->setDate(base.addSecs(qint64(n % 1800) * 86400 + n % 3600));
        doc->setContact(QStringLiteral("contact%1").arg(n % 500));
        doc->setTagsJson(n % 3 ? QStringLiteral("{\"0000000000000000000000tag1\":true}") : QStringLiteral("{}"));
        doc->setContent(QStringLiteral("Invoice number %1 for services rendered, total due within 14 days").arg(n));
        doc->setConfirmed(n % 4 != 0);
        // A multiple of 20 is also a multiple of 4, so the deleted documents are all unconfirmed
        // ones. inboxOf() relies on this; changing either divisor means changing the expected
        // counts too.
        if (n % 20 == 0)
            doc->setQzIsDeleted(true);
    }
}

// The documents fill() makes that a sidebar list shows, and those of them
// still waiting in the inbox.
constexpr qint64 activeOf(int documents)
{
    // Numbers start at 0, so the deleted ones are documents / 20 rounded up: 21 documents have
    // two, numbers 0 and 20. For 100,000 it is 100,000 - 5,000 = 95,000. Holds only for a fill
    // with seed 0.
    return documents - (documents + 19) / 20;
}

constexpr qint64 inboxOf(int documents)
{
    // Unconfirmed documents, a quarter rounded up, less the deleted ones, which are all among
    // them: 25,000 - 5,000 = 20,000 for 100,000 documents.
    return (documents + 3) / 4 - (documents + 19) / 20;
}

// A library of `documents` documents, made once per size through the engine
// and closed, so that its folder can be copied as a whole.
QString templateFolder(int documents)
{
    // Lives until the program ends, so the slow filling is paid once per size and later libraries
    // only copy files.
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &dir = folders[documents];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const auto setup = QzCoreDataManager::qzSetupCoreDataStack(dir->filePath(QStringLiteral("records.sqlite")));
        if (!setup)
            return QString();
        // Without an undo manager the filling spends no time or memory on recording undo steps.
        setup.context->setUndoManager(nullptr);
        fill(*setup.context, documents, 0);
        if (!setup.context->save())
            return QString();
        setup.context->persistentStoreCoordinator()->close();
    }
    return dir->path();
}

// A private copy of the template, reachable in two ways: through the engine by `store`, and
// through the plain SQLite connection `raw`. The constructor does not throw for a failed step but
// leaves its reason in `error` and stops, so a benchmark must ask usable() before it touches the
// other members. The folder is declared first and so is removed last, after the destructor has
// closed both ways into it.
struct Library
{
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<ManagedObjectContext> main;
    std::shared_ptr<RecordStore> store;
    sqlite3 *raw = nullptr;
    QString error;

    explicit Library(int documents)
    {
        path = dir.filePath(QStringLiteral("records.sqlite"));
        const QString source = templateFolder(documents);
        if (source.isEmpty()) {
            error = QStringLiteral("could not make the library");
            return;
        }
        // Copies whatever files the closed store left, not just the main one. The names stay the
        // same, so `path` finds the database among them.
        for (const QString &name : QDir(source).entryList(QDir::Files))
            if (!QFile::copy(source + u'/' + name, dir.filePath(name))) {
                error = QStringLiteral("could not copy the library");
                return;
            }
        const auto setup = QzCoreDataManager::qzSetupCoreDataStack(path);
        if (!setup) {
            error = QStringLiteral("could not open the library: ") + setup.errorString;
            return;
        }
        main = setup.context;
        main->setUndoManager(nullptr);
        store = main->persistentStoreCoordinator();
        // The same connection settings the store uses.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_exec(raw, "PRAGMA synchronous=FULL; PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456",
                            nullptr, nullptr, nullptr)
                   != SQLITE_OK) {
            error = QStringLiteral("could not open the library's file");
            return;
        }
        // Asked through the raw connection, which also proves that it reads the copied file.
        // Deleted documents count here, so the number is the full size and not activeOf().
        if (documentCount() != documents)
            error = QStringLiteral("the library holds another number of documents");
    }
    ~Library()
    {
        // The context goes before the store it works on is closed. After an early return from the
        // constructor `store` and `raw` may still be null; the first is tested, and
        // sqlite3_close() accepts null.
        main.reset();
        if (store)
            store->close();
        sqlite3_close(raw);
    }

    // Reports a library that is not as named; the benchmark then stops.
    bool usable(benchmark::State &state) const
    {
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
        return error.isEmpty();
    }

    qint64 documentCount() const
    {
        sqlite3_stmt *stmt = nullptr;
        // Stays -1 when the query fails, which no expected count equals. Finalizing the null
        // statement of a failed prepare does nothing.
        qint64 n = -1;
        if (sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM records WHERE kind='DocumentSchema'", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

    // A context with no registered records on the already open store, so a benchmark measures
    // neither opening the file nor records left by an earlier round. It must be dropped before the
    // Library, whose destructor closes the store.
    std::shared_ptr<ManagedObjectContext> freshContext() const
    {
        auto c = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
        c->setPersistentStoreCoordinator(store);
        return c;
    }
};

// Turns a wrong row count into a failed benchmark, so that a query that is fast because it finds
// too little does not pass for a good time.
void checkCount(benchmark::State &state, qint64 found, qint64 expected)
{
    if (found != expected)
        state.SkipWithError(QStringLiteral("found %1 rows, not %2").arg(found).arg(expected).toUtf8().constData());
}

// The attribute names, quoted and joined by commas, taken from the entity's own description so
// that the raw side handles the same columns as the engine. The row's pk and kind are not among
// them; callers add those themselves.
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
    // Starts as invalid values, which is what a NULL column keeps, since the switch has no branch
    // that fills it.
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
            // Copied at once, because SQLite's pointer is good only until the next step. Giving
            // the length in bytes also keeps text with a zero byte inside whole.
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

// Runs one query and hands every row to `row`; false when SQLite reports
// an error on the way, as a half-read list is no result.
template <class F>
bool rawQuery(sqlite3 *db, const char *sql, F &&row)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc;
    // The callback gets the statement itself and may read it only during the call, as the next
    // step replaces the row.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
    // The loop ends on an error as well as at the last row; only SQLITE_DONE means that the list
    // is complete.
    return rc == SQLITE_DONE;
}

// Faulting: the records come back as faults (row keys registered only),
// which compares with the raw query of the keys. All values: every record's
// values read, which compares with the raw query of every column.
void fetchActiveByDate(benchmark::State &state, bool faults)
{
    const int documents = int(state.range(0));
    // Made before the loop, so copying and opening the library are not timed.
    const Library l(documents);
    if (!l.usable(state))
        return;
    qsizetype rows = 0;
    for (auto _ : state) {
        // A fresh context, so no record is registered yet; dropping it (and
        // its records) later is not part of the fetch.
        state.PauseTiming();
        auto moc = l.freshContext();
        state.ResumeTiming();
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = qzPredicateActive();
        // False sorts descending, newest first, like ORDER BY date DESC in the raw query.
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.returnsObjectsAsFaults = faults;
        QString error;
        const QList<BaseSchema *> records = moc->execute(request, &error);
        benchmark::DoNotOptimize(records.size());
        // Taken before the context is dropped; from then on the records in the list must not be
        // touched.
        rows = records.size();
        state.PauseTiming();
        moc.reset();
        state.ResumeTiming();
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
    }
    checkCount(state, rows, activeOf(documents));
    state.counters["rows"] = double(rows);
}

// Its raw partner is the query of the keys, BM_FetchActiveByDateKeys_RawSQLite, and not the one
// that shares its name, which reads every column and belongs to the AllValues benchmark.
void BM_FetchActiveByDate_Engine(benchmark::State &state)
{
    fetchActiveByDate(state, true);
}
BENCHMARK(BM_FetchActiveByDate_Engine)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

void BM_FetchActiveByDateAllValues_Engine(benchmark::State &state)
{
    fetchActiveByDate(state, false);
}
BENCHMARK(BM_FetchActiveByDateAllValues_Engine)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

// The raw side of the fetch: the query of the active documents by date with
// each row read by `read`. Dropping the rows is not part of the fetch.
template <class Read>
void rawFetchActiveByDate(benchmark::State &state, const QString &columns, Read &&read)
{
    const int documents = int(state.range(0));
    const Library l(documents);
    if (!l.usable(state))
        return;
    // IS NOT 1 lets a row with NULL in the column through, where <> 1 would drop it, since a
    // comparison with NULL is not true.
    const QByteArray sql = (QStringLiteral("SELECT ") + columns
                            + QStringLiteral(" FROM records WHERE kind='DocumentSchema' AND deleted_ IS NOT 1 AND "
                                             "archived IS NOT 1 ORDER BY date DESC"))
                               .toUtf8();
    qsizetype count = 0;
    for (auto _ : state) {
        // The element type is whatever `read` returns: a qint64 for the keys, a vector of values
        // for whole rows. The call inside decltype is never run, so the null statement does no
        // harm.
        std::vector<decltype(read(nullptr))> rows;
        const bool ok = rawQuery(l.raw, sql.constData(), [&](sqlite3_stmt *stmt) { rows.push_back(read(stmt)); });
        benchmark::DoNotOptimize(rows.size());
        count = qsizetype(rows.size());
        state.PauseTiming();
        // Swapping with an empty vector frees the memory here, while timing is paused. clear()
        // would keep the buffer, and its release at the end of the round would be timed.
        decltype(rows)().swap(rows);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(l.raw));
            break;
        }
    }
    checkCount(state, count, activeOf(documents));
    state.counters["rows"] = double(count);
}

void BM_FetchActiveByDateKeys_RawSQLite(benchmark::State &state)
{
    rawFetchActiveByDate(state, QStringLiteral("pk"), [](sqlite3_stmt *stmt) { return qint64(sqlite3_column_int64(stmt, 0)); });
}
BENCHMARK(BM_FetchActiveByDateKeys_RawSQLite)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

void BM_FetchActiveByDate_RawSQLite(benchmark::State &state)
{
    rawFetchActiveByDate(state, QStringLiteral("pk,kind,") + documentColumns(),
                         [](sqlite3_stmt *stmt) { return readRow(stmt, sqlite3_column_count(stmt)); });
}
BENCHMARK(BM_FetchActiveByDate_RawSQLite)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

void BM_CountInbox_Engine(benchmark::State &state)
{
    const int documents = int(state.range(0));
    const Library l(documents);
    if (!l.usable(state))
        return;
    auto moc = l.freshContext();
    // The same three conditions as the WHERE clause of BM_CountInbox_RawSQLite; a change to one
    // needs the same change in the other, or the two no longer do equal work.
    const Predicate inbox = Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND confirmed == FALSE"));
    qint64 n = 0;
    for (auto _ : state) {
        n = moc->qzCount(u"DocumentSchema", inbox);
        benchmark::DoNotOptimize(n);
    }
    checkCount(state, n, inboxOf(documents));
    state.counters["count"] = double(n);
}
BENCHMARK(BM_CountInbox_Engine)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

void BM_CountInbox_RawSQLite(benchmark::State &state)
{
    const int documents = int(state.range(0));
    const Library l(documents);
    if (!l.usable(state))
        return;
    // A start of -1 makes the check after the loop fail if no round delivers a count.
    qint64 n = -1;
    for (auto _ : state) {
        const bool ok = rawQuery(l.raw,
                                 "SELECT COUNT(*) FROM records WHERE kind='DocumentSchema' AND deleted_ IS NOT 1 AND "
                                 "archived IS NOT 1 AND confirmed IS 0",
                                 [&](sqlite3_stmt *stmt) { n = sqlite3_column_int64(stmt, 0); });
        benchmark::DoNotOptimize(n);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(l.raw));
            break;
        }
    }
    checkCount(state, n, inboxOf(documents));
    state.counters["count"] = double(n);
}
BENCHMARK(BM_CountInbox_RawSQLite)->Arg(kDocuments)->Unit(benchmark::kMillisecond);

// Each round saves one batch into a fresh copy of the library of the named
// size; copying, opening and closing it are not part of the save. The copy
// must then hold the batch as well.
template <class Insert>
void insertBatch(benchmark::State &state, Insert &&insert)
{
    const int documents = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the library can be destroyed further down, while timing is
        // paused, and not at the end of the round.
        auto l = std::make_unique<Library>(documents);
        const bool usable = l->usable(state);
        state.ResumeTiming();
        if (!usable)
            break;
        // `insert` returns an empty text for success and the reason otherwise. It receives the
        // library's size as the first number of the batch: 100,000 to 109,999 for the full size,
        // after which 110,000 documents must be found.
        const QString error = insert(*l, documents);
        state.PauseTiming();
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
        else
            checkCount(state, l->documentCount(), documents + kBatch);
        l.reset();
        state.ResumeTiming();
        if (!error.isEmpty())
            break;
    }
}

void BM_Insert10000InOneSave_Engine(benchmark::State &state)
{
    insertBatch(state, [](Library &l, int documents) {
        auto moc = l.freshContext();
        // Creating the records is timed along with the save, just as the raw side's building and
        // binding of values is.
        fill(*moc, kBatch, documents);
        QString error;
        // A failure without a message needs a text of its own, as insertBatch() takes an empty one
        // for success.
        if (!moc->save(&error) && error.isEmpty())
            error = QStringLiteral("save failed");
        return error;
    });
}
// A fixed number of rounds, because each one copies the whole library outside the timing; left to
// choose, the benchmark library could ask for many more.
BENCHMARK(BM_Insert10000InOneSave_Engine)->Arg(kDocuments)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Insert10000InOneSave_RawSQLite(benchmark::State &state)
{
    const QStringList columns = documentColumns().split(u',');
    QStringList marks;
    // One mark more than there are columns, for the kind that comes first in the statement.
    for (int i = 0; i < columns.size() + 1; ++i)
        marks.append(QStringLiteral("?"));
    const QByteArray sql = QStringLiteral("INSERT INTO records(kind,%1) VALUES(%2)")
                               .arg(columns.join(u','), marks.join(u','))
                               .toUtf8();
    const QDateTime base = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    insertBatch(state, [&](Library &l, int seed) {
        // The message is read before the ROLLBACK, which would replace it with its own result. If
        // BEGIN itself failed there is nothing to roll back, and that second failure is ignored.
        const auto failed = [&] {
            const QString error = QString::fromUtf8(sqlite3_errmsg(l.raw));
            sqlite3_exec(l.raw, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        };
        // Takes the write lock at once, so a busy file shows here and not in the middle of the
        // batch. One transaction around the 10,000 rows gives a single commit, the counterpart of
        // one save.
        if (sqlite3_exec(l.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(l.raw, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return failed();
        for (int i = 0; i < kBatch; ++i) {
            const int n = seed + i;
            sqlite3_bind_text(stmt, 1, "DocumentSchema", -1, SQLITE_STATIC);
            // The same values the engine writes, bound column by column.
            const QByteArray uid = QStringLiteral("raw%1").arg(n).toUtf8();
            const QByteArray title = QStringLiteral("Rechnung %1").arg(n).toUtf8();
            const QByteArray gross = tavrel::foundation::Decimal(std::int64_t(n % 100000), -2).toString().toUtf8();
            const QByteArray tax = tavrel::foundation::Decimal(std::int64_t(n % 19000), -2).toString().toUtf8();
            const QByteArray contact = QStringLiteral("contact%1").arg(n % 500).toUtf8();
            const QByteArray content =
                QStringLiteral("Invoice number %1 for services rendered, total due within 14 days").arg(n).toUtf8();
            // Seconds since 1970 as a floating-point number, with milliseconds as the fraction.
            const double date = double(base.addSecs(qint64(n % 1800) * 86400 + n % 3600).toMSecsSinceEpoch()) / 1000.0;
            // Parameter 1 is the kind, so the columns begin at 2.
            int p = 2;
            for (const QString &c : columns) {
                // Strips the quotes documentColumns() put around the name: "date" with its quotes
                // has 6 characters, of which the middle 4 are kept.
                const QString name = c.mid(1, c.size() - 2);
                // Values are chosen by name, so the order of the columns may change freely. A
                // column not named here is bound to NULL, which also covers an attribute added to
                // the entity later.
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
                // Moves on for each column, including those bound to NULL, so that parameter and
                // column stay in step.
                ++p;
            }
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                const QString error = failed();
                sqlite3_finalize(stmt);
                return error;
            }
            // A statement that has been stepped refuses new bindings until it is reset. The reset
            // keeps the old bindings, which is why the next row binds every parameter again.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        // With synchronous=FULL the commit waits for the data to reach the disk, and that wait is
        // part of the time measured.
        if (sqlite3_exec(l.raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed();
        return QString();
    });
}
BENCHMARK(BM_Insert10000InOneSave_RawSQLite)->Arg(kDocuments)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

TAVREL_BENCHMARK_MAIN()
