#include "model/store/recordstore.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>

#include "foundation/log.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoresql.h"
#include "model/store/textindex.h"

namespace tavrel::model {

using namespace storesql;

// --- Impl ---

RecordStore::Impl::~Impl()
{
    closeConnection();
}

namespace {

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
        for (sqlite3_stmt *s : std::as_const(cache))
            sqlite3_finalize(s);
        cache.clear();
    }
    cache.insert(sql, stmt);
    return stmt;
}

} // namespace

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
        || sqlite3_exec(reader->db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-8192", nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        error = reader->db ? QString::fromUtf8(sqlite3_errmsg(reader->db)) : QStringLiteral("out of memory");
        return nullptr;
    }
    return reader;
}

void RecordStore::Impl::giveBackReader(std::unique_ptr<Reader> reader)
{
    std::lock_guard guard(readersLock);
    if (open && idleReaders.size() < kIdleReaders)
        idleReaders.push_back(std::move(reader));
}

template <typename OnRow>
bool RecordStore::Impl::readRows(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow)
{
    std::unique_lock guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        QString readerError;
        if (std::unique_ptr<Reader> reader = takeReader(readerError)) {
            sqlite3_stmt *stmt = cachedStatement(reader->db, reader->statements, sql, error);
            if (!stmt)
                return false;
            bool ok = true;
            {
                Reset reset{stmt};
                if (stepRows(stmt, params, [&] { return onRow(stmt); }) != SQLITE_DONE) {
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
    return eachRow(sql, params, error, std::forward<OnRow>(onRow));
}

void RecordStore::Impl::closeConnection()
{
    stopTextIndexBuilder();
    std::lock_guard guard(lock);
    {
        std::lock_guard readers(readersLock);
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

template <typename OnRow>
bool RecordStore::Impl::eachRow(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow)
{
    sqlite3_stmt *stmt = statement(sql, error);
    if (!stmt)
        return false;
    Reset reset{stmt};
    if (stepRows(stmt, params, [&] { return onRow(stmt); }) != SQLITE_DONE) {
        error = lastError();
        return false;
    }
    return true;
}

sqlite3_stmt *RecordStore::Impl::insertStatement(EntityKind kind, QString &error)
{
    if (!db) {
        error = QStringLiteral("store is closed");
        return nullptr;
    }
    const size_t k = size_t(kind);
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

bool RecordStore::Impl::compileFilter(const EntityDescription &entity, bool includesSubentities,
                                      const Predicate &predicate, SqlFilter &out, QString &error)
{
    out = SqlFilter();
    if (!predicate.isValid()) {
        error = QStringLiteral("invalid predicate: ") + predicate.errorString();
        return false;
    }
    QStringList parts;
    if (!entity.isBase() || !includesSubentities) {
        parts.append(QStringLiteral("kind = ?"));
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
        parts.append(where);
    }
    out.sql = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    return true;
}

bool RecordStore::Impl::compileOrder(const EntityDescription &entity, const QList<SortDescriptor> &sort, QString &out,
                                     QString &error)
{
    QStringList terms;
    for (const SortDescriptor &s : sort) {
        const AttributeDescription *a = entity.attribute(s.key);
        if (!a) {
            error = QStringLiteral("unknown sort key '%1' for entity '%2'").arg(s.key, entity.name());
            return false;
        }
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

bool RecordStore::Impl::select(const EntityDescription &entity, const SqlFilter &filter, const QString &orderBy,
                               int limit, int offset, std::vector<StoreRow> &rows, QString &error, bool keysOnly)
{
    const Layout &l = layout();
    QString columns;
    // A kind's own fetch knows the kind of every row.
    const bool pkOnly = keysOnly && !entity.isBase();
    if (pkOnly) {
        columns = QStringLiteral("pk");
    } else if (keysOnly) {
        columns = QStringLiteral("pk,kind");
    } else if (entity.isBase()) {
        columns = l.allColumnsSelect;
    } else {
        QStringList names{QStringLiteral("pk"), QStringLiteral("kind")};
        for (const AttributeDescription &a : entity.attributes())
            names.append(Layout::quoted(a.name));
        columns = names.join(u',');
    }
    QString sql = QStringLiteral("SELECT %1 FROM records WHERE %2 ORDER BY %3").arg(columns, filter.sql, orderBy);
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    const EntityDescription *lastEntity = nullptr;
    QByteArray lastKind;
    return readRows(sql, filter.parameters, error, [&](sqlite3_stmt *stmt) {
        StoreRow row;
        row.pk = sqlite3_column_int64(stmt, 0);
        if (pkOnly) {
            row.kind = entity.kind();
            rows.push_back(std::move(row));
            return;
        }
        const unsigned char *kindText = sqlite3_column_text(stmt, 1);
        const int kindBytes = sqlite3_column_bytes(stmt, 1);
        if (!lastEntity || lastKind.size() != kindBytes
            || std::memcmp(lastKind.constData(), kindText, size_t(kindBytes)) != 0) {
            lastEntity = entityOfKindText(kindText, kindBytes);
            lastKind = QByteArray(reinterpret_cast<const char *>(kindText), kindBytes);
        }
        if (!lastEntity)
            return;  // a kind this model does not know: left out
        row.kind = lastEntity->kind();
        if (keysOnly) {
            rows.push_back(std::move(row));
            return;
        }
        const auto &attributes = lastEntity->attributes();
        row.values.resize(attributes.size());
        if (entity.isBase()) {
            const std::vector<int> &map = l.attributeColumns[size_t(row.kind)];
            for (size_t i = 0; i < attributes.size(); ++i)
                row.values[i] = readValue(stmt, 2 + map[i], attributes[i].kind);
        } else {
            for (size_t i = 0; i < attributes.size(); ++i)
                row.values[i] = readValue(stmt, 2 + int(i), attributes[i].kind);
        }
        rows.push_back(std::move(row));
    });
}

bool RecordStore::Impl::selectKeys(const SqlFilter &filter, const QString &orderBy, int limit, int offset,
                                   std::vector<qint64> &pks, QString &error)
{
    QString sql = QStringLiteral("SELECT pk FROM records WHERE %1 ORDER BY %2").arg(filter.sql, orderBy);
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    return readKeys(sql, filter, pks, error);
}

bool RecordStore::Impl::selectPks(const SqlFilter &filter, std::vector<qint64> &pks, QString &error)
{
    return readKeys(QStringLiteral("SELECT pk FROM records WHERE ") + filter.sql, filter, pks, error);
}

bool RecordStore::Impl::readKeys(const QString &sql, const SqlFilter &filter, std::vector<qint64> &pks,
                                 QString &error)
{
    return readRows(sql, filter.parameters, error,
                    [&](sqlite3_stmt *stmt) { pks.push_back(sqlite3_column_int64(stmt, 0)); });
}

bool RecordStore::Impl::count(const SqlFilter &filter, qint64 &result, QString &error)
{
    bool counted = false;
    if (!readRows(QStringLiteral("SELECT COUNT(*) FROM records WHERE ") + filter.sql, filter.parameters, error,
                  [&](sqlite3_stmt *stmt) {
                      result = sqlite3_column_int64(stmt, 0);
                      counted = true;
                  }))
        return false;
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
    QStringList keys = request.propertiesToFetch;
    if (keys.isEmpty() && request.propertiesToGroupBy.isEmpty()) {
        for (const AttributeDescription &a : entity.attributes())
            keys.append(a.name);
    }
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
        attributes.push_back(a);
        columns.append(Layout::quoted(a->name));
    }
    if (!request.countKey.isEmpty())
        columns.append(QStringLiteral("COUNT(*)"));
    if (columns.isEmpty()) {
        error = QStringLiteral("nothing to fetch");
        return false;
    }
    sql = QStringLiteral("SELECT %1 FROM records WHERE %2").arg(columns.join(u','), filter.sql);
    if (!request.propertiesToGroupBy.isEmpty()) {
        QStringList groups;
        for (const QString &g : request.propertiesToGroupBy)
            groups.append(Layout::quoted(entity.attribute(g)->name));
        sql += QStringLiteral(" GROUP BY ") + groups.join(u',');
        // Groups have no row key; order by the requested keys only.
        QString order = orderBy;
        if (order.endsWith(QStringLiteral("pk ASC")))
            order.chop(6);
        else if (order.endsWith(QStringLiteral("pk DESC")))
            order.chop(7);
        if (order.endsWith(u','))
            order.chop(1);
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

bool RecordStore::Impl::selectDictionaries(const EntityDescription &entity, const FetchRequest &request,
                                           const SqlFilter &filter, const QString &orderBy, QList<QVariantMap> &out,
                                           QString &error)
{
    std::lock_guard guard(lock);
    std::vector<const AttributeDescription *> attributes;
    QString sql;
    if (!dictionariesQuery(entity, request, filter, orderBy, attributes, sql, error))
        return false;
    return eachRow(sql, filter.parameters, error,
                   [&](sqlite3_stmt *stmt) { out.append(dictionaryRow(stmt, attributes, request.countKey)); });
}

bool RecordStore::Impl::loadRow(qint64 pk, StoreRow &row, QString &error)
{
    std::vector<StoreRow> rows;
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

bool RecordStore::Impl::write(const std::vector<StoreWrite> &writes, QString &error, JournalWrite *journal)
{
    std::lock_guard guard(lock);
    if (!db) {
        error = QStringLiteral("store is closed");
        return false;
    }
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    const Layout &l = layout();
    auto fail = [&](const QString &message) {
        error = message;
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    };
    // Indexes dropped here come back before the commit, or during a bulk
    // load at its end; a failure rolls the drop back with everything else.
    const std::ptrdiff_t inserts = std::count_if(writes.begin(), writes.end(),
                                                 [](const StoreWrite &w) { return w.type == StoreWrite::Type::insert; });
    const bool bulk = (bulkLoading && inserts > 0) || (inserts >= std::ptrdiff_t(kBulkInsertRows) && isRecordsTableEmpty());
    if (bulk) {
        for (const RecordIndex &index : recordIndexes())
            if (!exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name)).toUtf8().constData(),
                      error))
                return fail(error);
    }
    for (const StoreWrite &w : writes) {
        const EntityDescription &entity = EntityDescription::of(w.kind);
        QString sql;
        if (w.type == StoreWrite::Type::update) {
            if (w.indexes.empty())
                continue;
            QStringList sets;
            for (int i : w.indexes)
                sets.append(Layout::quoted(entity.attributes()[size_t(i)].name) + QStringLiteral("=?"));
            sql = QStringLiteral("UPDATE records SET %1 WHERE pk=?").arg(sets.join(u','));
        } else if (w.type == StoreWrite::Type::remove) {
            sql = QStringLiteral("DELETE FROM records WHERE pk=?");
        }
        QString prepareError;
        sqlite3_stmt *stmt =
            w.type == StoreWrite::Type::insert ? insertStatement(w.kind, prepareError) : statement(sql, prepareError);
        if (!stmt)
            return fail(prepareError);
        Reset reset{stmt};
        int p = 1;
        if (w.type == StoreWrite::Type::insert) {
            sqlite3_bind_int64(stmt, p++, w.pk);
            const QByteArray &kind = l.kindNames[size_t(w.kind)];
            sqlite3_bind_text(stmt, p++, kind.constData(), int(kind.size()), SQLITE_STATIC);
            const std::vector<QVariant> &values = w.allValues ? *w.allValues : w.values;
            for (size_t i = 0; i < entity.attributes().size(); ++i)
                bindValue(stmt, p++, predicatesupport::toStore(entity.attributes()[i].kind, values[i]));
        } else if (w.type == StoreWrite::Type::update) {
            for (size_t j = 0; j < w.indexes.size(); ++j)
                bindValue(stmt, p++,
                          predicatesupport::toStore(entity.attributes()[size_t(w.indexes[j])].kind, w.values[j]));
            sqlite3_bind_int64(stmt, p++, w.pk);
        } else {
            sqlite3_bind_int64(stmt, p++, w.pk);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(lastError());
        // A bulk load leaves the text index to its builder, as it leaves the indexes.
        QString indexError;
        if (!bulkLoading && !refreshTextIndex(w, indexError))
            return fail(indexError);
    }
    if (bulk && !bulkLoading) {
        for (const RecordIndex &index : recordIndexes())
            if (!exec(createIndexSql(index).toUtf8().constData(), error))
                return fail(error);
    }
    if (journal) {
        for (qint64 id : journal->remove) {
            QString prepareError;
            sqlite3_stmt *stmt = statement(QStringLiteral("DELETE FROM journal WHERE id=?"), prepareError);
            if (!stmt)
                return fail(prepareError);
            Reset reset{stmt};
            sqlite3_bind_int64(stmt, 1, id);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                return fail(lastError());
        }
        if (!journal->add.isEmpty()) {
            QString prepareError;
            sqlite3_stmt *stmt = statement(QStringLiteral("INSERT INTO journal(data) VALUES(?)"), prepareError);
            if (!stmt)
                return fail(prepareError);
            Reset reset{stmt};
            sqlite3_bind_blob64(stmt, 1, journal->add.constData(), sqlite3_uint64(journal->add.size()),
                                SQLITE_STATIC);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                return fail(lastError());
            journal->addedId = sqlite3_last_insert_rowid(db);
        }
    }
    if (!exec("COMMIT", error)) {
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    if (inserts > 0)
        recordsKnownEmpty = false;
    return true;
}

namespace {

// Rows per part of a text index build: a save waits for at most one part.
constexpr qint64 kTextIndexPartRows = 256;
// An opening with no more than this many rows to index builds them at once.
constexpr qint64 kTextIndexRowsBuiltAtOnce = 2000;

} // namespace

bool RecordStore::Impl::refreshTextIndex(const StoreWrite &w, QString &error)
{
    if (w.kind != EntityKind::document)
        return true;
    const EntityDescription &entity = EntityDescription::of(w.kind);
    const auto indexed = [&](int i) { return textindex::isIndexed(w.kind, entity.attributes()[size_t(i)].name); };
    bool removeRow = w.type != StoreWrite::Type::insert;
    bool addRow = w.type != StoreWrite::Type::remove;
    if (w.type == StoreWrite::Type::update) {
        removeRow = addRow = std::any_of(w.indexes.begin(), w.indexes.end(), indexed);
    } else if (w.type == StoreWrite::Type::insert) {
        addRow = false;
        for (int i = 0; i < int(entity.attributes().size()) && !addRow; ++i)
            addRow = indexed(i);
    }
    const QVariantList key{w.pk};
    const auto none = [](sqlite3_stmt *) {};
    return (!removeRow || eachRow(textindex::deleteRowSql(), key, error, none))
           && (!addRow || eachRow(textindex::insertRowSql(), key, error, none));
}

bool RecordStore::Impl::buildTextIndexPart(bool &done, QString &error)
{
    std::lock_guard guard(lock);
    done = false;
    if (!db) {
        error = QStringLiteral("store is closed");
        return false;
    }
    QString progress;
    qint64 last = 0;
    const auto none = [](sqlite3_stmt *) {};
    if (!eachRow(QStringLiteral("SELECT value FROM store_meta WHERE key=?"), {textindex::progressKey()}, error,
                 [&](sqlite3_stmt *stmt) {
                     progress = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                 })
        || !eachRow(QStringLiteral("SELECT COALESCE(MAX(pk), 0) FROM records"), {}, error,
                    [&](sqlite3_stmt *stmt) { last = sqlite3_column_int64(stmt, 0); }))
        return false;
    if (progress == textindex::readyValue()) {
        done = true;
        return true;
    }
    const qint64 from = progress.toLongLong();
    const qint64 to = std::min(last, from + kTextIndexPartRows);
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    // Rows a save indexed meanwhile are taken again, from what is stored now.
    const bool built = eachRow(textindex::deleteRangeSql(), {from, to}, error, none)
                       && eachRow(textindex::insertRangeSql(), {from, to}, error, none)
                       && eachRow(QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES(?, ?)"),
                                  {textindex::progressKey(),
                                   to >= last ? textindex::readyValue() : QString::number(to)},
                                  error, none);
    if (!built || !exec("COMMIT", error)) {
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    done = to >= last;
    return true;
}

bool RecordStore::Impl::markTextIndexUnfinished(QString &error)
{
    const auto none = [](sqlite3_stmt *) {};
    return eachRow(QStringLiteral("UPDATE store_meta SET value='0' WHERE key=? AND value=?"),
                   {textindex::progressKey(), textindex::readyValue()}, error, none);
}

void RecordStore::Impl::completeTextIndex()
{
    stopTextIndexBuilder();
    std::optional<qint64> remaining;
    {
        std::lock_guard guard(lock);
        QString error;
        eachRow(QStringLiteral("SELECT (SELECT COALESCE(MAX(pk), 0) FROM records) - CAST(value AS INTEGER) "
                               "FROM store_meta WHERE key=? AND value<>?"),
                {textindex::progressKey(), textindex::readyValue()}, error,
                [&](sqlite3_stmt *stmt) { remaining = sqlite3_column_int64(stmt, 0); });
    }
    if (!remaining)
        return;
    const auto build = [this] {
        bool done = false;
        QString error;
        while (!done && !stopTextIndexBuild.load()) {
            if (!buildTextIndexPart(done, error)) {
                // Searches go on scanning; the next opening tries again.
                QZ_LOG_WARNING(QStringLiteral("#model Text index not built: ") + error);
                return;
            }
        }
    };
    if (*remaining <= kTextIndexRowsBuiltAtOnce) {
        build();
        return;
    }
    stopTextIndexBuild = false;
    textIndexBuilder = std::thread(build);
}

void RecordStore::Impl::stopTextIndexBuilder()
{
    if (!textIndexBuilder.joinable())
        return;
    stopTextIndexBuild = true;
    textIndexBuilder.join();
    stopTextIndexBuild = false;
}

// --- RecordStore ---

RecordStore::RecordStore() : m_impl(std::make_unique<Impl>()) {}

RecordStore::~RecordStore() = default;

std::vector<RecordStore::JournalEntry> RecordStore::journalEntries(QString *error) const
{
    std::vector<JournalEntry> out;
    Impl &d = *m_impl;
    std::lock_guard guard(d.lock);
    QString message;
    const bool read = d.eachRow(QStringLiteral("SELECT id, mark, data FROM journal ORDER BY id"), {}, message,
                                [&](sqlite3_stmt *stmt) {
        JournalEntry entry;
        entry.id = sqlite3_column_int64(stmt, 0);
        entry.mark = sqlite3_column_type(stmt, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(stmt, 1);
        entry.data = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 2)), sqlite3_column_bytes(stmt, 2));
        out.push_back(std::move(entry));
    });
    if (!read && error)
        *error = message;
    return out;
}

bool RecordStore::Impl::isRecordsTableEmpty()
{
    QString message;
    sqlite3_stmt *stmt = statement(QStringLiteral("SELECT 1 FROM records LIMIT 1"), message);
    if (!stmt)
        return false;
    Reset reset{stmt};
    return sqlite3_step(stmt) == SQLITE_DONE;
}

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
    Reset reset{stmt};
    sqlite3_bind_text16(stmt, 1, uid.utf16(), int(uid.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return sqlite3_step(stmt) == SQLITE_ROW;
}

bool RecordStore::scan(const FetchRequest &request, const std::function<bool(const std::vector<QVariant> &)> &row,
                       QString *error) const
{
    QString message;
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
    const auto closeDb = qScopeGuard([&] { sqlite3_close_v2(db); });
    const auto sqliteFailed = [&] {
        message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        return failed();
    };
    if (!openConnection(m_path, SQLITE_OPEN_READONLY, db)
        || sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cache_size=-1024", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteFailed();
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM records WHERE %2").arg(columns.join(u','), filter.sql).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(stmt); });
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return sqliteFailed();
    std::vector<QVariant> values(attributes.size());
    if (stepRows(stmt, filter.parameters, [&] {
            for (size_t i = 0; i < attributes.size(); ++i)
                values[i] = readValue(stmt, int(i), attributes[i]->kind);
            return row(values);
        }) != SQLITE_DONE)
        return sqliteFailed();
    return true;
}

struct RecordStore::ReadSession::Connection
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    ~Connection()
    {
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
        sqlite3_stmt *&stmt = statements[sql];
        if (!stmt) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
                error = lastError();
                statements.remove(sql);
                return false;
            }
        }
        const int status = stepRows(stmt, params, [&] {
            onRow(stmt);
            return true;
        });
        sqlite3_reset(stmt);
        if (status != SQLITE_DONE) {
            error = lastError();
            return false;
        }
        return true;
    }
};

RecordStore::ReadSession::~ReadSession() = default;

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

std::unique_ptr<RecordStore::ReadSession> RecordStore::openReadSession(QString *error) const
{
    auto connection = std::make_unique<ReadSession::Connection>();
    QString message = QStringLiteral("store is closed");
    // The read transaction begins at the first read, so a deferred BEGIN
    // plus one read pins the snapshot every later query sees.
    if (hasValidStores()) {
        // The file mapped as the contexts' connection maps it: the pages
        // are the system's cache, shared, not read again into this one.
        if (openConnection(m_path, SQLITE_OPEN_READONLY, connection->db)
            && sqlite3_exec(connection->db,
                            "PRAGMA mmap_size=268435456; BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr,
                            nullptr, nullptr)
                == SQLITE_OK) {
            std::unique_ptr<ReadSession> session(new ReadSession);
            session->m_connection = std::move(connection);
            return session;
        }
        message = connection->lastError();
    }
    if (error)
        *error = message;
    return nullptr;
}

void RecordStore::beginBulkLoad()
{
    m_impl->stopTextIndexBuilder();
    std::lock_guard guard(m_impl->lock);
    QString error;
    if (m_impl->db && !m_impl->markTextIndexUnfinished(error))
        QZ_LOG_WARNING(QStringLiteral("#model Text index not marked for rebuilding: ") + error);
    m_impl->bulkLoading = true;
}

bool RecordStore::endBulkLoad(QString *error)
{
    Impl &d = *m_impl;
    std::lock_guard guard(d.lock);
    if (!d.bulkLoading)
        return true;
    d.bulkLoading = false;
    QString message = QStringLiteral("store is closed");
    if (d.db && d.exec("BEGIN IMMEDIATE", message)) {
        bool built = true;
        for (const RecordIndex &index : recordIndexes())
            if (!(built = d.exec(createIndexSql(index).toUtf8().constData(), message)))
                break;
        if (built && d.exec("COMMIT", message)) {
            d.completeTextIndex();
            return true;
        }
        QString ignored;
        d.exec("ROLLBACK", ignored);
    }
    if (error)
        *error = message;
    return false;
}

bool RecordStore::markJournalEntries(const std::vector<qint64> &ids, qint64 mark, QString *error)
{
    Impl &d = *m_impl;
    std::lock_guard guard(d.lock);
    QString message = QStringLiteral("store is closed");
    auto fail = [&] {
        if (error)
            *error = message;
        QString ignored;
        d.exec("ROLLBACK", ignored);
        return false;
    };
    if (!d.db || !d.exec("BEGIN IMMEDIATE", message))
        return fail();
    for (qint64 id : ids) {
        sqlite3_stmt *stmt = d.statement(QStringLiteral("UPDATE journal SET mark=? WHERE id=?"), message);
        if (!stmt)
            return fail();
        Reset reset{stmt};
        sqlite3_bind_int64(stmt, 1, mark);
        sqlite3_bind_int64(stmt, 2, id);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            message = d.lastError();
            return fail();
        }
    }
    if (!d.exec("COMMIT", message))
        return fail();
    return true;
}

bool RecordStore::hasValidStores() const
{
    return m_impl->open.load() && !m_path.isEmpty();
}

void RecordStore::close()
{
    m_impl->closeConnection();
}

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
    // Lists read most of the file at once: a large page cache and memory
    // mapping keep that from turning into one read call per page.
    if (!d.exec("PRAGMA journal_mode=WAL", error) || !d.exec("PRAGMA synchronous=FULL", error)
        || !d.exec("PRAGMA cache_size=-65536", error) || !d.exec("PRAGMA mmap_size=268435456", error)) {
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
    if (model != QLatin1String(kModelIdentifier))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('model', '%1')")
                          .arg(QLatin1String(kModelIdentifier));
    if (version != QString::number(kModelVersion))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('version', '%1')")
                          .arg(kModelVersion);
    // A file this process may not write still fails here, as it did when
    // every opening wrote.
    if (!statements.isEmpty() || sqlite3_db_readonly(d.db, "main") != 0) {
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
