// The started program's store, read from outside as a user's other tools
// would read it.
#pragma once

#include "model/records/settingsrecords.h"
#include "support/storestatements.h"

#include "common/testsupport.h"

#include <QDirIterator>
#include <QList>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace appuitest {

// The started program's record store on disk, read beside it as the
// program writes it.
class AppStore
{
public:
    explicit AppStore(const QString &home) : m_home(home) {}

    // The value of one column of the rows of a kind, matched by uid when given.
    QVariant value(const QString &kind, const QString &column, const QString &uid = QString())
    {
        // Rows come in pk order, so this is the one with the lowest pk. An invalid QVariant means
        // either no matching row or a NULL in that row.
        const QList<QVariant> all = values(kind, column, uid);
        return all.isEmpty() ? QVariant() : all.first();
    }
    // Opens and closes its own connection on each call, so a later call sees what the program has
    // committed since. With no store to open, the list is empty and no test failure is recorded.
    QList<QVariant> values(const QString &kind, const QString &column, const QString &uid = QString())
    {
        QList<QVariant> found;
        sqlite3 *db = storetest::openStoreFile(file());
        if (!db)
            return found;
        // A parameter cannot stand for a column name, so that is spliced in as a quoted
        // identifier, while kind and uid are bound. An omitted uid binds as empty text, not NULL,
        // which makes the first half of the OR true for every row of the kind.
        const QByteArray sql = QStringLiteral("SELECT \"%1\" FROM records WHERE kind = ?1 AND (?2 = '' OR uid = ?2) ORDER BY pk")
                                   .arg(column)
                                   .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            const QByteArray kindText = kind.toUtf8();
            const QByteArray uidText = uid.toUtf8();
            sqlite3_bind_text(stmt, 1, kindText.constData(), int(kindText.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, uidText.constData(), int(uidText.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                switch (sqlite3_column_type(stmt, 0)) {
                case SQLITE_INTEGER:
                    found << QVariant(qint64(sqlite3_column_int64(stmt, 0)));
                    break;
                case SQLITE_NULL:
                    found << QVariant();
                    break;
                // Text, blobs and reals all arrive as strings: a stored 0.5 reads back as "0.5".
                default:
                    found << QVariant(QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                                                        sqlite3_column_bytes(stmt, 0)));
                }
            }
        } else {
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.constData();
        }
        // Must precede the close, which refuses while a statement is open. After a failed prepare
        // stmt is null and this does nothing.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return found;
    }
    QVariant setting(const QString &column) { return value(QStringLiteral("SettingsSchema"), column, tavrel::model::qzSharedSettingsUid()); }
    // Holds once the shared settings record stores what pred wants.
    bool settingBecomes(const QString &column, const std::function<bool(const QVariant &)> &pred, int timeoutMs = 20000)
    {
        // Each poll reads the store afresh; pred must accept an invalid QVariant, which it gets
        // until the record exists.
        return testsupport::spinUntil([&] { return pred(setting(column)); }, timeoutMs);
    }

private:
    QString file() const
    {
        QString store;
        // Searched on every call, as the store may appear only after this object is made. The
        // pattern must match the whole name, so "database-1.sqlite-wal" is passed over.
        QDirIterator stores(m_home, {QStringLiteral("database-*.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
        while (stores.hasNext())
            store = stores.next();
        return store;
    }

    QString m_home;
};

} // namespace appuitest
