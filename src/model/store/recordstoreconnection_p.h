#pragma once

// The store's connections as its source files share them: the readers
// beside the one writing connection, the statement cache, and the row loops
// every read and write of the store runs through.

#include <QHash>
#include <QString>
#include <QVariantList>

#include <sqlite3.h>

#include <mutex>
#include <utility>

#include "foundation/mainthread.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoresql.h"

namespace tavrel::model {

// The prepared statement of sql on db, kept in cache for the next call.
sqlite3_stmt *cachedStatement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache, const QString &sql, QString &error);

struct RecordStore::Impl::Reader
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    Reader() = default;
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    ~Reader()
    {
        for (sqlite3_stmt *s : std::as_const(statements))
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }

};

template <typename OnRow>
bool RecordStore::Impl::readRows(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow)
{
    // Off the main thread a read takes a reader even when the connection
    // above is free: the saves run on the main thread, and a read that holds
    // the connection makes the next save wait for it. No transaction stays
    // open on that connection between calls, so both see the same rows.
    std::unique_lock guard(lock, std::defer_lock);
    if (tavrel::foundation::qzIsMainThread())
        guard.try_lock();
    if (!guard.owns_lock()) {
        QString readerError;
        if (std::unique_ptr<Reader> reader = takeReader(readerError)) {
            sqlite3_stmt *stmt = cachedStatement(reader->db, reader->statements, sql, error);
            if (!stmt)
                return false;
            bool ok = true;
            {
                storesql::Reset reset{stmt};
                if (storesql::stepRows(stmt, params, [&] { return onRow(stmt); }) != SQLITE_DONE) {
                    error = QString::fromUtf8(sqlite3_errmsg(reader->db));
                    ok = false;
                }
            }
            giveBackReader(std::move(reader));
            return ok;
        }
        if (!open) {
            error = readerError;
            return false;
        }
        // No reader could be opened: the read waits for the connection above.
        guard.lock();
    }
    const qint64 missesBefore = cacheMisses(db);
    const bool ok = eachRow(sql, params, error, std::forward<OnRow>(onRow));
    releaseAfterStreamingRead(missesBefore);
    return ok;
}

template <typename OnRow>
bool RecordStore::Impl::eachRow(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow)
{
    sqlite3_stmt *stmt = statement(sql, error);
    if (!stmt)
        return false;
    storesql::Reset reset{stmt};
    if (storesql::stepRows(stmt, params, [&] { return onRow(stmt); }) != SQLITE_DONE) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace tavrel::model
