/*
 * Turns fetch requests into SQL over the records table and reads the results back as rows, keys,
 * counts or dictionaries. compileFilter and compileOrder produce the WHERE and ORDER BY texts, the
 * select functions put them into a SELECT, and readRows runs it on the shared connection or on a
 * reader. Filter values travel as bound parameters in the order of their placeholders, while
 * column names come from the entity's attributes and are quoted. scan and ReadSession read through
 * read-only connections of their own, and a session keeps one transaction open so that its queries
 * agree with each other.
 */
#include "model/store/recordstore.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/recordstoresql.h"

namespace tavrel::model {

using namespace storesql;

// Collects the terms and their parameters side by side, so the nth placeholder in the text belongs
// to the nth parameter. A text search gets its kind term as "+kind = ?": the unary plus leaves the
// result alone but keeps SQLite from using an index for that term. After a failure out may hold
// parameters without any SQL and must not be run.
bool RecordStore::Impl::compileFilter(const EntityDescription &entity, bool includesSubentities,
                                      const Predicate &predicate, SqlFilter &out, QString &error)
{
    // A filter used before would otherwise keep its old parameters in front of the new ones and
    // shift every binding.
    out = SqlFilter();
    if (!predicate.isValid()) {
        error = QStringLiteral("invalid predicate: ") + predicate.errorString();
        return false;
    }
    QStringList parts;
    // The base entity with its subentities covers every kind and needs no kind term; the base
    // entity alone, or a particular kind, does.
    if (!entity.isBase() || !includesSubentities) {
        parts.append(QStringLiteral("kind = ?"));
        // Appended before compileNode adds its own values, because the kind's placeholder comes
        // first in the text.
        out.parameters.append(entity.name());
    }
    if (predicate.root()) {
        QString where;
        if (!compileNode(*predicate.root(), entity, where, out.parameters, error))
            return false;
        // Without statistics the planner takes the kind's index for the most
        // selective term and tests every document's key against a text
        // search's keys; the search's own keys are the better start.
        if (!parts.isEmpty() && where.contains(QLatin1String("records_text")))
            parts.front().prepend(u'+');
        // Joined to the kind term with AND just as it stands, so the text from compileNode has to
        // group itself: a bare OR would bind more loosely than the AND and let other kinds
        // through.
        parts.append(where);
    }
    // The callers write WHERE unconditionally, so a filter without terms becomes the constant 1,
    // which holds for each row.
    out.sql = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    return true;
}

// Builds the comma-separated terms of an ORDER BY, ending in a pk term that makes the order total.
// Sorting by title descending gives the quoted title followed by " DESC,pk DESC"; no sort keys at
// all give "pk ASC". dictionariesQuery cuts that last term off by its exact text, so the two must
// change together.
bool RecordStore::Impl::compileOrder(const EntityDescription &entity, const QList<SortDescriptor> &sort, QString &out,
                                     QString &error)
{
    QStringList terms;
    for (const SortDescriptor &s : sort) {
        // Only names the entity knows get into the SQL text; an unknown key ends the compilation
        // and leaves out as it was.
        const AttributeDescription *a = entity.attribute(s.key);
        if (!a) {
            error = QStringLiteral("unknown sort key '%1' for entity '%2'").arg(s.key, entity.name());
            return false;
        }
        // The collation is not one of SQLite's own, so a connection has to have it registered
        // before it can prepare such a statement. It goes on text attributes only, as collations
        // have no effect on numbers.
        QString term = Layout::quoted(a->name);
        if (s.comparison == SortDescriptor::Comparison::localizedCaseInsensitive && a->kind == AttributeKind::text)
            term += QStringLiteral(" COLLATE QZLOCALIZED");
        term += s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        terms.append(term);
    }
    // Ties go by row key in the direction of the last key, so an index on
    // that key also gives the tie order and no sort step is needed.
    terms.append(!sort.isEmpty() && !sort.back().ascending ? QStringLiteral("pk DESC") : QStringLiteral("pk ASC"));
    out = terms.join(u',');
    return true;
}

// Appends to rows and uids without clearing them, and after an error they may hold the rows read
// so far. For an entity other than the base, filter must admit that kind alone, as compileFilter
// sees to: the column list, and with keysOnly the kind given to each row, are taken from entity.
bool RecordStore::Impl::select(const EntityDescription &entity, const SqlFilter &filter, const QString &orderBy,
                               int limit, int offset, std::vector<StoreRow> &rows, QString &error, bool keysOnly,
                               std::vector<QVariant> *uids)
{
    const Layout &l = layout();
    QString columns;
    // A kind's own fetch knows the kind of every row.
    const bool pkOnly = keysOnly && !entity.isBase();
    const bool withUids = keysOnly && uids;
    if (pkOnly) {
        // The kind is selected here although it is not read, so that the uid stands in column 2 in
        // both keysOnly forms.
        columns = withUids ? QStringLiteral("pk,kind,uid") : QStringLiteral("pk");
    } else if (keysOnly) {
        columns = withUids ? QStringLiteral("pk,kind,uid") : QStringLiteral("pk,kind");
    } else if (entity.isBase()) {
        columns = l.allColumnsSelect;
    } else {
        QStringList names{QStringLiteral("pk"), QStringLiteral("kind")};
        for (const AttributeDescription &a : entity.attributes())
            names.append(Layout::quoted(a.name));
        columns = names.join(u',');
    }
    QString sql = QStringLiteral("SELECT %1 FROM records WHERE %2 ORDER BY %3").arg(columns, filter.sql, orderBy);
    // A limit of 0 means no limit. SQLite accepts OFFSET only after a LIMIT and takes a negative
    // LIMIT as none, so limit 0 with offset 20 becomes "LIMIT -1 OFFSET 20".
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    // The entity found for the previous row is kept with its kind text, so a run of rows of one
    // kind costs one lookup and a byte comparison per row.
    const EntityDescription *lastEntity = nullptr;
    QByteArray lastKind;
    return readRows(sql, filter.parameters, error, [&](sqlite3_stmt *stmt) {
        StoreRow row;
        row.pk = sqlite3_column_int64(stmt, 0);
        if (pkOnly) {
            row.kind = entity.kind();
            rows.push_back(std::move(row));
            if (withUids)
                uids->push_back(readValue(stmt, 2, AttributeKind::text));
            return;
        }
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form
        // just returned.
        const unsigned char *kindText = sqlite3_column_text(stmt, 1);
        const int kindBytes = sqlite3_column_bytes(stmt, 1);
        if (!lastEntity || lastKind.size() != kindBytes
            || std::memcmp(lastKind.constData(), kindText, size_t(kindBytes)) != 0) {
            lastEntity = entityOfKindText(kindText, kindBytes);
            // Copied, because SQLite's pointer is good only until the next step of the statement.
            lastKind = QByteArray(reinterpret_cast<const char *>(kindText), kindBytes);
        }
        // The row is dropped after SQLite has applied the limit, so a page of 50 with two such
        // rows comes back with 48. No uid is added for it either, which keeps uids in step with
        // rows.
        if (!lastEntity)
            return;  // a kind this model does not know: left out
        row.kind = lastEntity->kind();
        if (keysOnly) {
            rows.push_back(std::move(row));
            if (withUids)
                uids->push_back(readValue(stmt, 2, AttributeKind::text));
            return;
        }
        const auto &attributes = lastEntity->attributes();
        row.values.resize(attributes.size());
        if (entity.isBase()) {
            // A base fetch selects the columns of all kinds, so each attribute is looked up
            // through its kind's map. The map counts from the first column after pk and kind: an
            // entry of 5 is read from result column 7.
            const std::vector<int> &map = l.attributeColumns[size_t(row.kind)];
            for (size_t i = 0; i < attributes.size(); ++i)
                row.values[i] = readValue(stmt, 2 + map[i], attributes[i].kind);
        } else {
            // The columns were listed in this entity's attribute order, so attribute i is in
            // column 2 + i. This holds because the filter lets no other kind through.
            for (size_t i = 0; i < attributes.size(); ++i)
                row.values[i] = readValue(stmt, 2 + int(i), attributes[i].kind);
        }
        rows.push_back(std::move(row));
    });
}

// Takes no entity and so cannot check the kind: the caller's filter has to restrict it. Results
// are appended, and uids, when given, gains one entry for each key. The limit and offset work as
// in select.
bool RecordStore::Impl::selectKeys(const SqlFilter &filter, const QString &orderBy, int limit, int offset,
                                   std::vector<qint64> &pks, std::vector<QVariant> *uids, QString &error)
{
    QString sql = QStringLiteral("SELECT %1 FROM records WHERE %2 ORDER BY %3")
                      .arg(uids ? QStringLiteral("pk,uid") : QStringLiteral("pk"), filter.sql, orderBy);
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    return readRows(sql, filter.parameters, error, [&](sqlite3_stmt *stmt) {
        pks.push_back(sqlite3_column_int64(stmt, 0));
        // Column 1 here, not 2 as in select, since no kind is selected in between.
        if (uids)
            uids->push_back(readValue(stmt, 1, AttributeKind::text));
    });
}

// Has no ORDER BY, so callers must not rely on the order of the keys.
bool RecordStore::Impl::selectPks(const SqlFilter &filter, std::vector<qint64> &pks, QString &error)
{
    return readKeys(QStringLiteral("SELECT pk FROM records WHERE ") + filter.sql, filter, pks, error);
}

// Appends to pks; what it already holds stays in front, and keys read before an error remain in
// it.
bool RecordStore::Impl::readKeys(const QString &sql, const SqlFilter &filter, std::vector<qint64> &pks,
                                 QString &error)
{
    return readRows(sql, filter.parameters, error,
                    [&](sqlite3_stmt *stmt) { pks.push_back(sqlite3_column_int64(stmt, 0)); });
}

// COUNT(*) gives one row even when nothing matches, so an empty result is a success with 0. result
// is written only when that row arrives.
bool RecordStore::Impl::count(const SqlFilter &filter, qint64 &result, QString &error)
{
    bool counted = false;
    if (!readRows(QStringLiteral("SELECT COUNT(*) FROM records WHERE ") + filter.sql, filter.parameters, error,
                  [&](sqlite3_stmt *stmt) {
                      result = sqlite3_column_int64(stmt, 0);
                      counted = true;
                  }))
        return false;
    // The statement ended without an error but gave no row, so readRows left no message to pass
    // on.
    if (!counted)
        error = QStringLiteral("no count");
    return counted;
}

namespace {

// The grouped or plain dictionary query of request, and the attributes of
// its columns before the count, for any connection of the store.
bool dictionariesQuery(const EntityDescription &entity, const FetchRequest &request, const SqlFilter &filter,
                       const QString &orderBy, std::vector<const AttributeDescription *> &attributes, QString &sql,
                       QString &error)
{
    // With neither properties nor groups the request means every attribute of the entity. With
    // groups alone, only the group keys are selected, plus the count if one is asked for.
    QStringList keys = request.propertiesToFetch;
    if (keys.isEmpty() && request.propertiesToGroupBy.isEmpty()) {
        for (const AttributeDescription &a : entity.attributes())
            keys.append(a.name);
    }
    // Group keys not asked for are selected as well, so each dictionary says which group it stands
    // for: fetching a while grouping by a and b selects a, b.
    for (const QString &g : request.propertiesToGroupBy)
        if (!keys.contains(g))
            keys.append(g);
    QStringList columns;
    for (const QString &k : keys) {
        const AttributeDescription *a = entity.attribute(k);
        if (!a) {
            error = QStringLiteral("unknown key '%1' for entity '%2'").arg(k, entity.name());
            return false;
        }
        // Kept in the order of the columns, because dictionaryRow pairs the two by index.
        attributes.push_back(a);
        columns.append(Layout::quoted(a->name));
    }
    // The count goes last, at index attributes.size(), which is where dictionaryRow reads it.
    if (!request.countKey.isEmpty())
        columns.append(QStringLiteral("COUNT(*)"));
    // Reached only for an entity without attributes, in a request with no properties, groups or
    // count key.
    if (columns.isEmpty()) {
        error = QStringLiteral("nothing to fetch");
        return false;
    }
    sql = QStringLiteral("SELECT %1 FROM records WHERE %2").arg(columns.join(u','), filter.sql);
    if (!request.propertiesToGroupBy.isEmpty()) {
        QStringList groups;
        // attribute(g) cannot be null here: every group key was put into keys above and passed the
        // check there.
        for (const QString &g : request.propertiesToGroupBy)
            groups.append(Layout::quoted(entity.attribute(g)->name));
        sql += QStringLiteral(" GROUP BY ") + groups.join(u',');
        // Groups have no row key; order by the requested keys only.
        QString order = orderBy;
        // Undoes the tie term of compileOrder: 6 and 7 are the lengths of "pk ASC" and "pk DESC".
        // From a title order ending in " DESC,pk DESC" this leaves a trailing comma, which the
        // next step removes.
        if (order.endsWith(QStringLiteral("pk ASC")))
            order.chop(6);
        else if (order.endsWith(QStringLiteral("pk DESC")))
            order.chop(7);
        if (order.endsWith(u','))
            order.chop(1);
        // Without sort keys the order was the pk term alone and is empty by now; a bare ORDER BY
        // would be a syntax error.
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order;
    } else {
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    }
    if (request.fetchLimit > 0 || request.fetchOffset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(request.fetchLimit > 0 ? request.fetchLimit : -1)
                   .arg(std::max(0, request.fetchOffset));
    return true;
}

// attributes must be those dictionariesQuery filled for this very statement. The count is inserted
// last, so it replaces the value of an attribute that has the same name as countKey.
QVariantMap dictionaryRow(sqlite3_stmt *stmt, const std::vector<const AttributeDescription *> &attributes,
                          const QString &countKey)
{
    QVariantMap row;
    for (size_t i = 0; i < attributes.size(); ++i)
        row.insert(attributes[i]->name, readValue(stmt, int(i), attributes[i]->kind));
    if (!countKey.isEmpty())
        row.insert(countKey, qlonglong(sqlite3_column_int64(stmt, int(attributes.size()))));
    return row;
}

} // namespace

// Unknown keys are refused while the query is built, before a connection is taken. Rows are
// appended to out, and those read before an error stay there.
bool RecordStore::Impl::selectDictionaries(const EntityDescription &entity, const FetchRequest &request,
                                           const SqlFilter &filter, const QString &orderBy, QList<QVariantMap> &out,
                                           QString &error)
{
    std::vector<const AttributeDescription *> attributes;
    QString sql;
    if (!dictionariesQuery(entity, request, filter, orderBy, attributes, sql, error))
        return false;
    // On a reader while another thread writes, as the other reads: the sync
    // engine asks for values after every save, and the write queue's commits
    // hold the connection while they wait for the disk.
    return readRows(sql, filter.parameters, error,
                    [&](sqlite3_stmt *stmt) { out.append(dictionaryRow(stmt, attributes, request.countKey)); });
}

// The key alone does not tell the kind, so the row is read through the base entity, and select
// picks the attributes once it sees the kind. A row whose kind the model does not know is left out
// by select and so also ends as "no record". row changes only on success.
bool RecordStore::Impl::loadRow(qint64 pk, StoreRow &row, QString &error)
{
    std::vector<StoreRow> rows;
    // Written by hand, not by compileFilter, since a key needs no kind term; select takes both
    // alike.
    SqlFilter filter{QStringLiteral("pk = ?"), {pk}};
    if (!select(EntityDescription::of(EntityKind::base), filter, QStringLiteral("pk ASC"), 0, 0, rows, error))
        return false;
    if (rows.empty()) {
        error = QStringLiteral("no record %1").arg(pk);
        return false;
    }
    row = std::move(rows.front());
    return true;
}

// Waits for the store's lock and uses the shared connection, unlike the reads through readRows.
// False also stands for a closed store and for a query that failed, so it does not prove that the
// uid is free.
bool RecordStore::containsUid(const QString &uid) const
{
    Impl &d = *m_impl;
    std::lock_guard guard(d.lock);
    QString message;
    if (d.recordsKnownEmpty)
        return false;
    sqlite3_stmt *stmt = d.db ? d.statement(QStringLiteral("SELECT 1 FROM records WHERE uid=? LIMIT 1"), message) : nullptr;
    if (!stmt)
        return false;
    // The statement is cached and stops on a found row, not at its end; left there, it would hold
    // its read open after the call.
    Reset reset{stmt};
    // The length is in bytes, two per UTF-16 unit: a uid of 36 characters passes 72.
    // SQLITE_TRANSIENT has SQLite take its own copy of the text.
    sqlite3_bind_text16(stmt, 1, uid.utf16(), int(uid.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return sqlite3_step(stmt) == SQLITE_ROW;
}

bool RecordStore::uidsOfRows(const std::vector<qint64> &pks, QStringList &uids, QString *error) const
{
    // One entry per key from the start, so uids matches pks by position; a key without a row keeps
    // its null string. After a failed read the length is still right, but entries may be missing.
    uids = QStringList(qsizetype(pks.size()), QString());
    if (pks.empty())
        return true;
    // The keys as one JSON array: one statement for any number of them.
    QByteArray keys;
    // An estimate of eight bytes per key with its comma; longer keys just make the array grow.
    keys.reserve(qsizetype(pks.size()) * 8 + 2);
    keys += '[';
    std::unordered_map<qint64, std::vector<qsizetype>> places;
    places.reserve(pks.size());
    for (size_t i = 0; i < pks.size(); ++i) {
        if (i > 0)
            keys += ',';
        keys += QByteArray::number(pks[i]);
        // Remembers every position of a key, as IN returns a row once however often its key is
        // listed. For the keys 7, 3, 7 the row of 7 fills positions 0 and 2 and that of 3 fills
        // position 1.
        places[pks[i]].push_back(qsizetype(i));
    }
    keys += ']';
    QString message;
    const bool read = m_impl->readRows(
        QStringLiteral("SELECT pk, uid FROM records WHERE pk IN (SELECT value FROM json_each(?))"),
        {QVariant(QString::fromLatin1(keys))}, message, [&](sqlite3_stmt *stmt) {
            // The rows come in whatever order SQLite picks, so each is placed by its key and not
            // by a running index.
            const auto found = places.find(sqlite3_column_int64(stmt, 0));
            if (found == places.end())
                return;
            const QString uid = storesql::readValue(stmt, 1, AttributeKind::text).toString();
            for (const qsizetype at : found->second)
                uids[at] = uid;
        });
    if (!read && error)
        *error = message;
    return read;
}

// Streams the requested columns of the matching rows, in the order of propertiesToFetch, without
// collecting them. The sort, limit, offset and grouping of the request are not used, so the row
// order is open. Running on a connection of its own, it leaves the shared connection's cache
// alone, at the cost of opening the file on each call.
bool RecordStore::scan(const FetchRequest &request, const std::function<bool(const std::vector<QVariant> &)> &row,
                       QString *error) const
{
    QString message;
    // Captures message by reference, so it hands on whatever text was set just before the call.
    const auto failed = [&] {
        if (error)
            *error = message;
        return false;
    };
    const EntityDescription *entity = EntityDescription::named(request.entityName);
    if (!entity) {
        message = QStringLiteral("no entity named '%1'").arg(request.entityName);
        return failed();
    }
    std::vector<const AttributeDescription *> attributes;
    QStringList columns;
    for (const QString &key : request.propertiesToFetch) {
        const AttributeDescription *a = entity->attribute(key);
        if (!a) {
            message = QStringLiteral("unknown key '%1' for entity '%2'").arg(key, entity->name());
            return failed();
        }
        attributes.push_back(a);
        columns.append(Layout::quoted(a->name));
    }
    if (columns.isEmpty()) {
        message = QStringLiteral("nothing to fetch");
        return failed();
    }
    SqlFilter filter;
    if (!Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, message))
        return failed();
    if (!hasValidStores()) {
        message = QStringLiteral("store is closed");
        return failed();
    }
    // No memory map and a small page cache: the pages come from the file
    // through the system's cache, which this process does not keep.
    sqlite3 *db = nullptr;
    // Set up before the opening, so a connection that opened but failed afterwards is closed too;
    // closing a null one does nothing.
    const auto closeDb = qScopeGuard([&] { sqlite3_close_v2(db); });
    const auto sqliteFailed = [&] {
        // The handle is null when SQLite could not even allocate it, so there is no connection to
        // ask for a message.
        message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        return failed();
    };
    // A negative cache size is in KiB, so this connection holds about 1 MiB of pages.
    if (!openConnection(m_path, SQLITE_OPEN_READONLY, db)
        || sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cache_size=-1024", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteFailed();
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM records WHERE %2").arg(columns.join(u','), filter.sql).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // Declared after closeDb and therefore run before it: the statement goes first, then its
    // connection.
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(stmt); });
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return sqliteFailed();
    // One vector serves all rows and is overwritten by each, so the callback has to copy what it
    // wants to keep.
    std::vector<QVariant> values(attributes.size());
    if (stepRows(stmt, filter.parameters, [&] {
            for (size_t i = 0; i < attributes.size(); ++i)
                values[i] = readValue(stmt, int(i), attributes[i]->kind);
            return row(values);
        }) != SQLITE_DONE)
        return sqliteFailed();
    return true;
}

// A session's connection, its cached statements and the read transaction that openReadSession
// began on it. The transaction lasts as long as this object, and in WAL mode an old snapshot keeps
// the log from being reset, so a session should not be held longer than needed.
struct RecordStore::ReadSession::Connection
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    ~Connection()
    {
        // The order matters: the statements are finalized first, then the COMMIT ends the read
        // transaction, and the connection closes last.
        for (sqlite3_stmt *stmt : std::as_const(statements))
            sqlite3_finalize(stmt);
        if (db)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }

    QString lastError() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }

    // The compiled filter of request and its entity.
    const EntityDescription *compile(const FetchRequest &request, SqlFilter &filter, QString &error) const
    {
        const EntityDescription *entity = EntityDescription::named(request.entityName);
        if (!entity) {
            error = QStringLiteral("no entity named '%1'").arg(request.entityName);
            return nullptr;
        }
        return RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, error)
            ? entity
            : nullptr;
    }

    // Runs sql (cached) with params, handing each row to onRow.
    template <typename OnRow>
    bool run(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow)
    {
        // A reference into the hash, where a new text starts as a null entry. onRow must not run
        // another query on this connection: a further entry could move the table and leave the
        // reference dangling for the reset below.
        sqlite3_stmt *&stmt = statements[sql];
        if (!stmt) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
                error = lastError();
                // Drops the entry again, so texts that fail to prepare do not pile up in the
                // cache.
                statements.remove(sql);
                return false;
            }
        }
        const int status = stepRows(stmt, params, [&] {
            onRow(stmt);
            return true;
        });
        // Makes the statement ready for its next use whether or not the run succeeded. After a
        // failed step sqlite3_reset sets the same error on the connection again, so lastError
        // still finds it.
        sqlite3_reset(stmt);
        if (status != SQLITE_DONE) {
            error = lastError();
            return false;
        }
        return true;
    }
};

// Defined here, where Connection is a complete type, because the unique_ptr to it needs that to
// delete it.
RecordStore::ReadSession::~ReadSession() = default;

// Returns -1 on failure, since 0 is a valid count. n starts at -1 as well, which tells a run that
// gave no row from one that counted nothing. Limit, offset and grouping of the request play no
// part.
qint64 RecordStore::ReadSession::count(const FetchRequest &request, QString *error)
{
    QString message;
    SqlFilter filter;
    qint64 n = -1;
    if (m_connection->compile(request, filter, message)
        && m_connection->run(QStringLiteral("SELECT COUNT(*) FROM records WHERE ") + filter.sql, filter.parameters,
                             message, [&](sqlite3_stmt *stmt) { n = sqlite3_column_int64(stmt, 0); })
        && n >= 0)
        return n;
    if (error)
        *error = message.isEmpty() ? QStringLiteral("no count") : message;
    return -1;
}

// Builds the same query as selectDictionaries but runs it in the session's snapshot. Each step of
// the chain runs only if the one before succeeded, so message holds the first failure; rows read
// before a failed step stay in out.
bool RecordStore::ReadSession::dictionaries(const FetchRequest &request, QList<QVariantMap> &out, QString *error)
{
    QString message;
    SqlFilter filter;
    QString orderBy;
    std::vector<const AttributeDescription *> attributes;
    QString sql;
    const EntityDescription *entity = m_connection->compile(request, filter, message);
    if (entity && RecordStore::Impl::compileOrder(*entity, request.sortDescriptors, orderBy, message)
        && dictionariesQuery(*entity, request, filter, orderBy, attributes, sql, message)
        && m_connection->run(sql, filter.parameters, message, [&](sqlite3_stmt *stmt) {
               out.append(dictionaryRow(stmt, attributes, request.countKey));
           }))
        return true;
    if (error)
        *error = message;
    return false;
}

// Returns a session whose queries all see the store as of this call: a count and the dictionaries
// fetched after it agree even if a save commits in between. Returns null, with error set if given,
// when the store is closed or the connection or its first read fails.
std::unique_ptr<RecordStore::ReadSession> RecordStore::openReadSession(QString *error) const
{
    auto connection = std::make_unique<ReadSession::Connection>();
    QString message = QStringLiteral("store is closed");
    // The read transaction begins at the first read, so a deferred BEGIN
    // plus one read pins the snapshot every later query sees.
    if (hasValidStores()) {
        // Unmapped, as the contexts' connection reads: pages read through a
        // map would stay resident in this process.
        if (openConnection(m_path, SQLITE_OPEN_READONLY, connection->db)
            && sqlite3_exec(connection->db,
                            "PRAGMA mmap_size=0; BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr,
                            nullptr, nullptr)
                == SQLITE_OK) {
            std::unique_ptr<ReadSession> session(new ReadSession);
            // From here the session owns the connection, and destroying it ends the transaction.
            // On the failing paths the local pointer still owns it and closes it on return.
            session->m_connection = std::move(connection);
            return session;
        }
        // Copied out while the connection still exists, since the message belongs to it.
        message = connection->lastError();
    }
    if (error)
        *error = message;
    return nullptr;
}

} // namespace tavrel::model
