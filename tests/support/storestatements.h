#pragma once

// What a record store file runs, for tests that hold a query to the index
// it should read: every statement run on the store connections opened while
// a recorder lives, and the query plan of one statement on a store file.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace storetest {

// The store file opened read-only, with a plain numeric stand-in for the
// collation the store orders amounts with; null when it does not open.
sqlite3 *openStoreFile(const QString &path);

// The SQL (with its values written in) of every statement run on the store
// connections opened while one lives, in any thread.
class StatementRecorder
{
public:
    StatementRecorder();
    ~StatementRecorder();
    StatementRecorder(const StatementRecorder &) = delete;
    StatementRecorder &operator=(const StatementRecorder &) = delete;
    QStringList statements() const;
    void clear();
};

// The lines of the query plan of sql on the store file.
QStringList queryPlan(const QString &storePath, const QString &sql);

} // namespace storetest
