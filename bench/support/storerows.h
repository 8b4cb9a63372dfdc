#pragma once

// The anchor of a store rebuild: the rows a rebuilt record store ends with,
// inserted into a fresh SQLite file as the store itself would hold them, with
// the store's journal, durability and cache settings, its tables made first
// and its indexes built once after the rows, as a rebuild builds them.
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The schema and every row of a store file, held as SQLite values.
struct StoreRows
{
    QStringList tables;   // CREATE TABLE statements, in the store's order
    QStringList indexes;  // CREATE INDEX statements
    // Tables a virtual table (the text index) made for itself: made again
    // by its CREATE statement, with rows of their own there already, which
    // the copied rows replace.
    QStringList shadowTables;
    std::map<QString, std::vector<std::vector<sqlite3_value *>>> rows;

    StoreRows() = default;
    StoreRows(const StoreRows &) = delete;
    StoreRows &operator=(const StoreRows &) = delete;
    ~StoreRows()
    {
        for (auto &[name, tableRows] : rows)
            for (auto &row : tableRows)
                for (sqlite3_value *value : row)
                    sqlite3_value_free(value);
    }
    qsizetype rowCount(const QString &table) const
    {
        const auto it = rows.find(table);
        return it == rows.end() ? 0 : qsizetype(it->second.size());
    }
};

inline bool readStore(const QString &path, StoreRows &out)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    // A virtual table's rows live in its shadow tables; read from the table
    // itself they would be stored twice.
    QStringList virtualTables;
    sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_list WHERE schema='main'", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        if (type == "shadow")
            out.shadowTables << name;
        else if (type == "virtual")
            virtualTables << name;
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY rowid",
                       -1, &stmt, nullptr);
    QStringList names;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
        if (type == "table") {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            if (!out.shadowTables.contains(name))
                out.tables << sql;
            if (!virtualTables.contains(name))
                names << name;
        } else if (type == "index") {
            out.indexes << sql;
        }
    }
    sqlite3_finalize(stmt);
    for (const QString &table : names) {
        auto &tableRows = out.rows[table];
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").toUtf8().constData(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<sqlite3_value *> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, c)));
            tableRows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return true;
}

// Makes the tables, inserts every row in one transaction and then builds the
// indexes in a second one, with the store's settings (every commit synced,
// like the store's). Returns the open file, so that closing it (a checkpoint)
// stays out of the timing as it does for the rebuilt store.
inline sqlite3 *insertRows(const QString &path, const StoreRows &rows, std::string &error)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The store's columns name its collations. No index of the store orders
    // by those columns, so inserting never calls them: byte order stands in.
    const auto bytewise = [](void *, int na, const void *a, int nb, const void *b) {
        const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
        return c != 0 ? c : na - nb;
    };
    for (const char *collation : {"QZDECIMAL", "QZLOCALIZED"})
        sqlite3_create_collation_v2(db, collation, SQLITE_UTF8, nullptr, bytewise, nullptr);
    const auto exec = [&](const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    bool ok = exec(QStringLiteral("PRAGMA journal_mode=WAL")) && exec(QStringLiteral("PRAGMA synchronous=FULL"))
              && exec(QStringLiteral("PRAGMA cache_size=-65536")) && exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    for (const QString &statement : rows.tables)
        ok = ok && exec(statement);
    ok = ok && exec(QStringLiteral("BEGIN"));
    for (const auto &[table, tableRows] : rows.rows) {
        if (tableRows.empty())
            continue;
        QString sql = (rows.shadowTables.contains(table) ? "INSERT OR REPLACE INTO \"" : "INSERT INTO \"") + table + "\" VALUES (";
        for (size_t c = 0; c < tableRows.front().size(); ++c)
            sql += c ? ",?" : "?";
        sql += ')';
        sqlite3_stmt *stmt = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK;
        for (const auto &row : tableRows) {
            if (!ok)
                break;
            for (size_t c = 0; c < row.size(); ++c)
                sqlite3_bind_value(stmt, int(c + 1), row[c]);
            ok = sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    ok = ok && exec(QStringLiteral("COMMIT")) && exec(QStringLiteral("BEGIN"));
    for (const QString &statement : rows.indexes)
        ok = ok && exec(statement);
    ok = ok && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        error = "the bulk insert failed: " + std::string(sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace bench
