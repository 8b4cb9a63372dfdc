/*
 * Applies a batch of record changes, together with the journal change that belongs to it, in one
 * SQLite transaction, so that both are stored or neither is. A save announces itself to the text
 * index builder while it queues for the store's lock, then commits and wakes the builder if it
 * listed rows. Between beginBulkLoad and endBulkLoad, saves list no rows for the text index and
 * inserting ones drop the secondary indexes; the end call rebuilds the indexes and starts the text
 * index again. Journal entries are read back in id order and marked in a separate, unsynced
 * transaction.
 */
#include "model/store/recordstore.h"

#include <sqlite3.h>

#include <algorithm>

#include "foundation/log.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/recordstoresql.h"

namespace tavrel::model {

using namespace storesql;

RecordStore::Impl::WriterTurn::WriterTurn(Impl &impl) : m_impl(impl)
{
    // Counted before blocking on the lock, so that the builder, which calls waitForWriters between
    // its parts, sees this save and holds back its next part.
    ++m_impl.writersWaiting;
    m_impl.lock.lock();
    // The count drops under writersLock, so a waiter cannot test it, miss the notification and
    // then sleep out its whole timeout.
    std::lock_guard guard(m_impl.writersLock);
    --m_impl.writersWaiting;
    m_impl.writersDone.notify_all();
}

RecordStore::Impl::WriterTurn::~WriterTurn()
{
    m_impl.lock.unlock();
}

// Must be declared after whatever holds the store's lock: destructors run in reverse, so the cache
// setting is put back while the connection is still held. A failed switch is ignored and the work
// goes on.
RecordStore::Impl::WideCache::WideCache(Impl &impl) : m_impl(impl)
{
    QString ignored;
    if (m_impl.db)
        m_impl.exec(kWriteCache, ignored);
}

RecordStore::Impl::WideCache::~WideCache()
{
    QString ignored;
    if (m_impl.db)
        m_impl.exec(kReadCache, ignored);
}

void RecordStore::Impl::waitForWriters()
{
    // Bounded, so that a steady stream of saves still lets the index grow.
    std::unique_lock guard(writersLock);
    writersDone.wait_for(guard, std::chrono::milliseconds(100), [this] { return writersWaiting.load() == 0; });
}

bool RecordStore::Impl::write(const std::vector<StoreWrite> &writes, QString &error, JournalWrite *journal)
{
    const WriterTurn turn(*this);
    if (!db) {
        error = QStringLiteral("store is closed");
        return false;
    }
    const WideCache wide(*this);
    // IMMEDIATE takes SQLite's write lock now, so a competing writer makes the save fail here,
    // with nothing to roll back, and not halfway through the batch.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    const Layout &l = layout();
    // The rollback's own message goes to a separate string, so the caller gets the first failure.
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
    // Outside a bulk load, 1000 inserts into an empty table qualify and 999 do not; the table is
    // only tested once the count is reached. During a bulk load a single insert is enough.
    const bool bulk = (bulkLoading && inserts > 0) || (inserts >= std::ptrdiff_t(kBulkInsertRows) && isRecordsTableEmpty());
    if (bulk) {
        for (const RecordIndex &index : recordIndexes())
            if (!exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name)).toUtf8().constData(),
                      error))
                return fail(error);
    }
    bool notedTextIndex = false;
    for (const StoreWrite &w : writes) {
        const EntityDescription &entity = EntityDescription::of(w.kind);
        QString sql;
        if (w.type == StoreWrite::Type::update) {
            if (w.indexes.empty())
                continue;
            QStringList sets;
            for (int i : w.indexes)
                sets.append(Layout::quoted(entity.attributes()[size_t(i)].name) + QStringLiteral("=?"));
            // Parameters are numbered left to right: the changed values first, pk last. The
            // binding below has to follow that order.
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
            // SQLITE_STATIC makes no copy: the bytes belong to the shared layout and outlive the
            // binding, which Reset clears at the end of this pass.
            sqlite3_bind_text(stmt, p++, kind.constData(), int(kind.size()), SQLITE_STATIC);
            // An insert needs a value for each attribute of the kind, in the entity's order,
            // because the prepared statement lists its columns that way.
            const std::vector<QVariant> &values = w.allValues ? *w.allValues : w.values;
            for (size_t i = 0; i < entity.attributes().size(); ++i)
                bindValue(stmt, p++, predicatesupport::toStore(entity.attributes()[i].kind, values[i]));
        } else if (w.type == StoreWrite::Type::update) {
            // Values run parallel to indexes, not to the attributes: with indexes {4, 1},
            // values[0] goes to attribute 4 and values[1] to attribute 1.
            for (size_t j = 0; j < w.indexes.size(); ++j)
                bindValue(stmt, p++,
                          predicatesupport::toStore(entity.attributes()[size_t(w.indexes[j])].kind, w.values[j]));
            sqlite3_bind_int64(stmt, p++, w.pk);
        } else {
            sqlite3_bind_int64(stmt, p++, w.pk);
        }
        // An update or delete whose pk matches no row also ends in SQLITE_DONE, so it counts as
        // success.
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(lastError());
        // A bulk load leaves the text index to its builder, as it leaves the indexes.
        QString indexError;
        bool noted = false;
        // Listed in the same transaction as the row, so a rollback takes back the listing too.
        if (!bulkLoading && !notePendingTextIndex(w, noted, indexError))
            return fail(indexError);
        notedTextIndex = notedTextIndex || noted;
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
            // Read straight after the insert, before another one on this connection can replace
            // it. It is set ahead of the commit, so it means something only when write answers
            // true.
            journal->addedId = sqlite3_last_insert_rowid(db);
        }
    }
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail; hence
    // the rollback.
    if (!exec("COMMIT", error)) {
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    if (inserts > 0)
        recordsKnownEmpty = false;
    if (notedTextIndex)
        wakeTextIndexBuilder();
    return true;
}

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
        // An entry without a mark is reported as -1.
        entry.mark = sqlite3_column_type(stmt, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(stmt, 1);
        // The bytes are copied, since SQLite's pointer is good only until the next step.
        entry.data = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 2)), sqlite3_column_bytes(stmt, 2));
        out.push_back(std::move(entry));
    });
    // Rows read before a failure are still returned, and error is left untouched on success, so
    // only its message tells a failed read from an empty journal.
    if (!read && error)
        *error = message;
    return out;
}

void RecordStore::beginBulkLoad()
{
    // Comes before taking the lock: stopping joins the builder thread, which needs that same lock
    // to finish its part, so joining with it held would deadlock.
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
    if (!d.bulkLoading)
        return true;
    std::lock_guard guard(d.lock);
    // Tested again under the lock, as another caller may have ended the load in between.
    if (!d.bulkLoading)
        return true;
    // Cleared before the text index is completed, because buildTextIndexPart reports itself done
    // at once while the flag is set.
    d.bulkLoading = false;
    QString message = QStringLiteral("store is closed");
    const Impl::WideCache wide(d);
    if (d.db && d.exec("BEGIN IMMEDIATE", message)) {
        bool built = true;
        // One transaction covers them all, so a failure partway leaves none of the new indexes
        // behind.
        for (const RecordIndex &index : recordIndexes())
            if (!(built = d.exec(createIndexSql(index).toUtf8().constData(), message)))
                break;
        if (built && d.exec("COMMIT", message)) {
            // With the progress mark at 0 and nothing pending, a highest pk of 1500 is indexed
            // here in six parts of 256, while 5000 goes to the builder thread. This takes the
            // store's lock again on the same thread, so that lock must stay re-entrant. A text
            // index failure is logged and does not fail the load.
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
    const Impl::WriterTurn turn(d);
    // Kept as the answer when db is null, since the transaction is then never tried.
    QString message = QStringLiteral("store is closed");
    // Not synced: a mark a power cut drops leaves its entries unmarked, and
    // an unmarked entry is sent again at the next opening, as one whose file
    // never got written is; the changes it carries are read from the records
    // then, so sending it twice says nothing new. The saves that wait on this
    // lock then do not wait for the disk as well.
    const bool marked = d.db && d.unsyncedTransaction(message, [&] {
        for (qint64 id : ids) {
            sqlite3_stmt *stmt = d.statement(QStringLiteral("UPDATE journal SET mark=? WHERE id=?"), message);
            if (!stmt)
                return false;
            Reset reset{stmt};
            sqlite3_bind_int64(stmt, 1, mark);
            sqlite3_bind_int64(stmt, 2, id);
            // An id no longer in the journal updates no row and is not an error.
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                message = d.lastError();
                return false;
            }
        }
        return true;
    });
    if (!marked && error)
        *error = message;
    return marked;
}

} // namespace tavrel::model
