/*
 * Records the SQL that SQLite runs and reads query plans from store files. A StatementRecorder
 * registers an auto extension, which SQLite calls for each connection opened afterwards, and that
 * call installs a trace callback appending to one list. The list and its mutex belong to the whole
 * process, so clear() or a new recorder empties it for every recorder.
 */
#include "support/storestatements.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

namespace storetest {

namespace {

std::mutex recordedLock;
QStringList recorded;

int recordStatement(unsigned, void *, void *p, void *)
{
    auto *stmt = static_cast<sqlite3_stmt *>(p);
    // The expanded text is allocated by SQLite and has to be freed with sqlite3_free(); it is null
    // when memory or the length limit runs out, and the statement is then skipped.
    if (char *sql = sqlite3_expanded_sql(stmt)) {
        std::lock_guard lock(recordedLock);
        recorded.append(QString::fromUtf8(sql));
        sqlite3_free(sql);
    }
    return 0;
}

int traceConnection(sqlite3 *db, const char **, const void *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
    return SQLITE_OK;
}

using EntryPoint = void (*)();

} // namespace

sqlite3 *openStoreFile(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still hand back a connection, which has to be closed as well.
        sqlite3_close(db);
        return nullptr;
    }
    // SQLite cannot prepare a statement that needs an unknown collation, so this has to be
    // registered before any query.
    sqlite3_create_collation(db, "QZDECIMAL", SQLITE_UTF8, nullptr,
                             [](void *, int an, const void *a, int bn, const void *b) {
                                 // The bytes come with a length and no closing zero; text that is
                                 // no number compares as 0.
                                 const double x = QByteArray(static_cast<const char *>(a), an).toDouble();
                                 const double y = QByteArray(static_cast<const char *>(b), bn).toDouble();
                                 return x < y ? -1 : (x > y ? 1 : 0);
                             });
    return db;
}

StatementRecorder::StatementRecorder()
{
    clear();
    sqlite3_auto_extension(reinterpret_cast<EntryPoint>(traceConnection));
}

StatementRecorder::~StatementRecorder()
{
    // Only connections opened later go untraced; those already traced keep their callback until
    // they close.
    sqlite3_cancel_auto_extension(reinterpret_cast<EntryPoint>(traceConnection));
}

QStringList StatementRecorder::statements() const
{
    std::lock_guard lock(recordedLock);
    return recorded;
}

void StatementRecorder::clear()
{
    std::lock_guard lock(recordedLock);
    recorded.clear();
}

QStringList queryPlan(const QString &storePath, const QString &sql)
{
    QStringList lines;
    sqlite3 *db = openStoreFile(storePath);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
    if (db && sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        // Column 3 of a plan row holds its readable detail.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            lines.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3))));
    } else {
        ADD_FAILURE() << (db ? sqlite3_errmsg(db) : "no store") << " in " << text.constData();
    }
    // Both calls accept null, so the failed paths can end here too.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return lines;
}

} // namespace storetest
