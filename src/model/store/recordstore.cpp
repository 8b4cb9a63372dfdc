/*
 * Manages the SQLite connections and prepared statements beneath a record store. Work on the main
 * connection gets its statements from a cache by text, or for inserts from one slot per entity
 * kind; reads beside it borrow a read-only connection with takeReader() and return it with
 * giveBackReader(). closeConnection() ends both, and the open flag, changed under readersLock,
 * keeps readers from being made or kept afterwards. Page caches are trimmed after large reads so
 * that they do not hold on to memory.
 */
#include "model/store/recordstore.h"

#include <algorithm>
#include <sqlite3.h>

#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/recordstoresql.h"

namespace tavrel::model {

using namespace storesql;

// --- Impl ---

RecordStore::Impl::~Impl()
{
    closeConnection();
}

// The prepared statement of sql on db, kept in cache for the next call.
sqlite3_stmt *cachedStatement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache, const QString &sql, QString &error)
{
    if (sqlite3_stmt *cached = cache.value(sql))
        return cached;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Predicates with many IN values make many distinct texts; keep the cache bounded.
    if (cache.size() > 256) {
        // The whole cache goes at once: with 257 texts held, the 258th finalizes them all and
        // leaves itself as the only entry. A statement obtained earlier is invalid from then on,
        // so a caller must not keep one across a call that may prepare another. The new statement
        // was prepared before this and is not in the cache yet, so it survives.
        for (sqlite3_stmt *s : std::as_const(cache))
            sqlite3_finalize(s);
        cache.clear();
    }
    cache.insert(sql, stmt);
    return stmt;
}

namespace {
// Readers kept between reads: as many as threads that read at once.
constexpr size_t kIdleReaders = 8;
} // namespace

std::unique_ptr<RecordStore::Impl::Reader> RecordStore::Impl::takeReader(QString &error)
{
    // Opened under the lock the close takes too: no reader is made for a
    // store that closed.
    std::lock_guard guard(readersLock);
    if (!open) {
        error = QStringLiteral("store is closed");
        return nullptr;
    }
    if (!idleReaders.empty()) {
        std::unique_ptr<Reader> reader = std::move(idleReaders.back());
        idleReaders.pop_back();
        return reader;
    }
    auto reader = std::make_unique<Reader>();
    if (!storesql::openConnection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, reader->db)
        || sqlite3_exec(reader->db, kReaderSettings, nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        error = reader->db ? QString::fromUtf8(sqlite3_errmsg(reader->db)) : QStringLiteral("out of memory");
        return nullptr;
    }
    return reader;
}

void RecordStore::Impl::giveBackReader(std::unique_ptr<Reader> reader)
{
    // Its statements are reset: every page is unpinned and can go.
    int used = 0;
    int highest = 0;
    if (sqlite3_db_status(reader->db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK
        && used > kIdleReaderCacheKiB * 1024)
        sqlite3_db_release_memory(reader->db);
    std::lock_guard guard(readersLock);
    // A reader that finds the store closed or eight others idle is not kept: it is destroyed with
    // the parameter, after the lock has been released.
    if (open && idleReaders.size() < kIdleReaders)
        idleReaders.push_back(std::move(reader));
}

qint64 RecordStore::Impl::cacheMisses(sqlite3 *connection)
{
    // SQLite counts misses from the connection's opening and the last argument leaves the count
    // running, so one value says little; callers compare two of the same connection.
    int misses = 0;
    int highest = 0;
    if (!connection || sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0) != SQLITE_OK)
        return 0;
    return misses;
}

// How many pages fit in kib: 2048 KiB at 4096 bytes a page are 512. A pageBytes below 512, zero
// included, counts as 512, SQLite's smallest page, which also rules out a division by zero.
qint64 RecordStore::Impl::pagesOf(qint64 kib) const { return kib * 1024 / std::max(pageBytes, 512); }

void RecordStore::Impl::releaseAfterStreamingRead(qint64 missesBefore)
{
    // Within a write's transaction its pages are what it works on.
    if (!db || !sqlite3_get_autocommit(db))
        return;
    if (cacheMisses(db) - missesBefore > pagesOf(kReadCacheKiB))
        sqlite3_db_release_memory(db);
}

// May run more than once, as the destructor calls it after close() did: the second run finds empty
// caches and a null db. readersLock is taken inside lock, and code needing both must keep that
// order. Statements are finalized before the connection closes, since sqlite3_close_v2() would
// otherwise keep it alive until the last one is gone.
void RecordStore::Impl::closeConnection()
{
    stopTextIndexBuilder(true);
    std::lock_guard guard(lock);
    {
        std::lock_guard readers(readersLock);
        // A reader still in use is not in idleReaders and stays usable; giveBackReader() sees open
        // false later and drops it.
        open = false;
        idleReaders.clear();
    }
    for (sqlite3_stmt *s : std::as_const(statements))
        sqlite3_finalize(s);
    statements.clear();
    for (sqlite3_stmt *s : insertStatements)
        sqlite3_finalize(s);
    insertStatements.clear();
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

QString RecordStore::Impl::lastError() const
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("store is closed");
}

bool RecordStore::Impl::exec(const char *sql, QString &error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt *RecordStore::Impl::statement(const QString &sql, QString &error)
{
    if (!db) {
        error = QStringLiteral("store is closed");
        return nullptr;
    }
    return cachedStatement(db, statements, sql, error);
}

sqlite3_stmt *RecordStore::Impl::insertStatement(EntityKind kind, QString &error)
{
    if (!db) {
        error = QStringLiteral("store is closed");
        return nullptr;
    }
    const size_t k = size_t(kind);
    // Makes one null slot per entity on first use and after a close; a slot is filled when its
    // kind is first inserted. The number of entities bounds this cache, so it needs no clearing
    // like the one by text.
    if (insertStatements.size() <= k)
        insertStatements.resize(EntityDescription::all().size(), nullptr);
    if (sqlite3_stmt *cached = insertStatements[k])
        return cached;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = layout().insertSql[k].toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        error = lastError();
        sqlite3_finalize(stmt);
        return nullptr;
    }
    insertStatements[k] = stmt;
    return stmt;
}

// --- RecordStore ---

RecordStore::RecordStore() : m_impl(std::make_unique<Impl>()) {}

RecordStore::~RecordStore() = default;

bool RecordStore::Impl::isRecordsTableEmpty()
{
    QString message;
    sqlite3_stmt *stmt = statement(QStringLiteral("SELECT 1 FROM records LIMIT 1"), message);
    if (!stmt)
        return false;
    Reset reset{stmt};
    // SQLITE_DONE on the first step means there was no row. A failed step gives false just as a
    // found row does, so false does not prove that records exist.
    return sqlite3_step(stmt) == SQLITE_DONE;
}

bool RecordStore::hasValidStores() const
{
    return m_impl->open.load() && !m_path.isEmpty();
}

void RecordStore::close()
{
    m_impl->closeConnection();
}

} // namespace tavrel::model
