#include "model/store/recordstore.h"

#include <QSet>

#include <sqlite3.h>

#include <cstring>

#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/recordstoresql.h"
#include "model/store/textindex.h"

namespace tavrel::model {

using namespace storesql;

std::shared_ptr<RecordStore> RecordStore::open(const QString &path, OpenError *errorKind, QString *errorString)
{
    auto setError = [&](OpenError kind, const QString &message) {
        if (errorKind)
            *errorKind = kind;
        if (errorString)
            *errorString = message;
        return nullptr;
    };
    if (errorKind)
        *errorKind = OpenError::none;
    std::shared_ptr<RecordStore> store(new RecordStore());
    store->m_path = path;
    Impl &d = *store->m_impl;
    d.path = path;
    if (!openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, d.db)) {
        const QString message = d.lastError();
        d.closeConnection();
        return setError(OpenError::cannotOpen, message);
    }

    QString error;
    // A file that is no database fails on its first read, here.
    // Every commit is synced to disk (FULL, not WAL's usual NORMAL): the sync
    // engine writes its status file, synced, right after a save and relies on
    // the store holding what that status claims. With NORMAL a power cut may
    // drop the last commits while the status survives, and the remote files
    // those commits brought would never be read again.
    // No memory map: every page read through a map stays in the process's
    // resident memory for as long as the store is open, so a read of every
    // row (a first list, a dashboard's page) left the whole file resident.
    // Read through the system's file cache instead, which this process does
    // not keep, with a bounded page cache of its own (Impl::WideCache).
    if (!d.exec("PRAGMA journal_mode=WAL", error) || !d.exec("PRAGMA synchronous=FULL", error)
        || !d.exec(Impl::kReadCache, error) || !d.exec("PRAGMA mmap_size=0", error)) {
        d.closeConnection();
        return setError(OpenError::damaged, error);
    }

    if (!d.eachRow(QStringLiteral("PRAGMA page_size"), {}, error,
                   [&](sqlite3_stmt *stmt) { d.pageBytes = sqlite3_column_int(stmt, 0); })) {
        d.closeConnection();
        return setError(OpenError::damaged, error);
    }

    // What is in the file already.
    QSet<QString> tables;
    QSet<QString> indexes;
    if (!d.eachRow(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index')"), {}, error,
                   [&](sqlite3_stmt *stmt) {
        (std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "table") == 0 ? tables : indexes)
            .insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
    })) {
        d.closeConnection();
        return setError(OpenError::damaged, error);
    }
    const bool isNew = tables.isEmpty();
    QString model;
    QString version;
    if (!isNew) {
        if (!tables.contains(QStringLiteral("store_meta")) || !tables.contains(QStringLiteral("records"))) {
            d.closeConnection();
            return setError(OpenError::incompatible, QStringLiteral("the file holds another kind of database"));
        }
        sqlite3_stmt *stmt =
            d.statement(QStringLiteral("SELECT key, value FROM store_meta WHERE key IN ('model', 'version')"), error);
        if (stmt) {
            Reset reset{stmt};
            stepRows(stmt, {}, [&] {
                (std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "model") == 0 ? model : version) =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            });
        }
        if (model != QLatin1String(kModelIdentifier)) {
            d.closeConnection();
            return setError(OpenError::incompatible, QStringLiteral("the store was written for another model"));
        }
    }

    // Lightweight migration: every column and index this model needs.
    QHash<QString, QString> existing;
    if (!isNew) {
        sqlite3_stmt *stmt = d.statement(QStringLiteral("PRAGMA table_info(records)"), error);
        if (!stmt) {
            d.closeConnection();
            return setError(OpenError::damaged, error);
        }
        Reset reset{stmt};
        stepRows(stmt, {}, [&] {
            existing.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2))));
        });
        if (!existing.contains(QStringLiteral("pk")) || !existing.contains(QStringLiteral("kind"))) {
            d.closeConnection();
            return setError(OpenError::incompatible, QStringLiteral("the records table lacks its keys"));
        }
    }
    const Layout &l = layout();
    for (const StoreColumn &c : l.columns) {
        auto it = existing.find(c.name);
        if (it == existing.end())
            continue;
        // PRAGMA table_info reports the type without the collation clause.
        const QString expected = c.declaration.section(u' ', 0, 0);
        if (it->compare(expected, Qt::CaseInsensitive) != 0) {
            d.closeConnection();
            return setError(OpenError::incompatible,
                            QStringLiteral("column '%1' holds %2, the model needs %3")
                                .arg(c.name, *it, expected.isEmpty() ? QStringLiteral("any type") : expected));
        }
    }
    // Only what is missing: a store that has everything is not written at
    // all, which spares every opening a commit and its wait for the disk.
    QStringList statements;
    if (!tables.contains(QStringLiteral("store_meta")))
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS store_meta (key TEXT PRIMARY KEY, value TEXT)");
    // What a save asked to keep with it until its owner has passed it on elsewhere.
    if (!tables.contains(QStringLiteral("journal")))
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "mark INTEGER, data BLOB NOT NULL)");
    if (isNew) {
        QStringList defs{QStringLiteral("pk INTEGER PRIMARY KEY"), QStringLiteral("kind TEXT NOT NULL")};
        for (const StoreColumn &c : l.columns)
            defs.append((Layout::quoted(c.name) + u' ' + c.declaration).trimmed());
        statements << QStringLiteral("CREATE TABLE records (%1)").arg(defs.join(u','));
    } else {
        for (const StoreColumn &c : l.columns)
            if (!existing.contains(c.name))
                statements << QStringLiteral("ALTER TABLE records ADD COLUMN %1")
                                  .arg((Layout::quoted(c.name) + u' ' + c.declaration).trimmed());
    }
    for (const QString &retired : retiredRecordIndexes())
        if (indexes.contains(retired))
            statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(retired);
    for (const RecordIndex &index : recordIndexes())
        if (!indexes.contains(QLatin1String(index.name)))
            statements << createIndexSql(index);
    // A store written before the text index gets it empty; completeTextIndex() fills it.
    if (!tables.contains(QStringLiteral("records_text")))
        statements << textindex::createStatements();
    if (!tables.contains(textindex::pendingTable()))
        statements << textindex::createPendingSql();
    if (model != QLatin1String(kModelIdentifier))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('model', '%1')")
                          .arg(QLatin1String(kModelIdentifier));
    if (version != QString::number(kModelVersion))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('version', '%1')")
                          .arg(kModelVersion);
    // A file this process may not write still fails here, as it did when
    // every opening wrote.
    if (!statements.isEmpty() || sqlite3_db_readonly(d.db, "main") != 0) {
        const Impl::WideCache wide(d);
        if (!d.exec("BEGIN IMMEDIATE", error)) {
            d.closeConnection();
            return setError(OpenError::damaged, error);
        }
        for (const QString &s : std::as_const(statements)) {
            if (!d.exec(s.toUtf8().constData(), error)) {
                QString ignored;
                d.exec("ROLLBACK", ignored);
                d.closeConnection();
                return setError(OpenError::incompatible, error);
            }
        }
        if (!d.exec("COMMIT", error)) {
            d.closeConnection();
            return setError(OpenError::damaged, error);
        }
    }
    {
        sqlite3_stmt *stmt = d.statement(QStringLiteral("SELECT COALESCE(MAX(pk), 0) FROM records"), error);
        if (!stmt) {
            d.closeConnection();
            return setError(OpenError::damaged, error);
        }
        Reset reset{stmt};
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            const QString message = d.lastError();
            d.closeConnection();
            return setError(OpenError::damaged, message);
        }
        d.nextPk = sqlite3_column_int64(stmt, 0) + 1;
        d.recordsKnownEmpty = d.nextPk == 1;
    }
    d.open = true;
    d.completeTextIndex();
    return store;
}

} // namespace tavrel::model
