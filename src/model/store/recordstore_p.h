#pragma once

// The store's inner interface, used by the contexts only.

#include <QHash>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "model/store/attribute.h"
#include "model/store/fetchrequest.h"
#include "model/store/recordstore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel::model {

struct StoreRow
{
    qint64 pk = 0;
    EntityKind kind = EntityKind::base;
    std::vector<QVariant> values;  // in the row kind's attribute order, record representation
};

struct StoreWrite
{
    enum class Type { insert, update, remove };
    Type type = Type::insert;
    qint64 pk = 0;
    EntityKind kind = EntityKind::base;
    std::vector<int> indexes;        // update: changed attribute indexes
    std::vector<QVariant> values;    // update: values of indexes
    const std::vector<QVariant> *allValues = nullptr;  // insert: the record's values, read during the write
};

// Journal rows that go into the same transaction as the record writes.
struct JournalWrite
{
    QByteArray add;              // empty: no entry
    qint64 addedId = 0;          // set by the write
    std::vector<qint64> remove;  // entries to drop
};

// A compiled WHERE clause: SQL text with ? placeholders and the values bound to them.
struct SqlFilter
{
    QString sql;
    QVariantList parameters;  // store representation
};

struct RecordStore::Impl
{
    std::recursive_mutex lock;
    // Saves go before the text-index builder: a save about to take `lock`
    // counts itself here (WriterTurn), and the builder starts no part while
    // one does, so a save waits for at most the part under way.
    std::atomic<int> writersWaiting{0};
    std::mutex writersLock;
    std::condition_variable writersDone;
    class WriterTurn
    {
    public:
        explicit WriterTurn(Impl &impl);
        ~WriterTurn();
        WriterTurn(const WriterTurn &) = delete;
        WriterTurn &operator=(const WriterTurn &) = delete;

    private:
        Impl &m_impl;
    };
    void waitForWriters();
    // The connection's page cache is small while it only reads (the file's
    // pages come from the system's cache, not a memory map) and wide while
    // a write runs, whose index pages are touched again and again; narrowed
    // again once the write ended, which hands the pages back. Half as much
    // made a search of a 100,000-document library read the text index's
    // pages again on every query (half as slow again).
    static constexpr const char *kReadCache = "PRAGMA cache_size=-16384";
    static constexpr qint64 kReadCacheKiB = 16384; // as kReadCache says
    // The file's page size, read at the opening.
    int pageBytes = 4096;
    static constexpr const char *kWriteCache = "PRAGMA cache_size=-65536";
    class WideCache
    {
    public:
        explicit WideCache(Impl &impl);
        ~WideCache();
        WideCache(const WideCache &) = delete;
        WideCache &operator=(const WideCache &) = delete;

    private:
        Impl &m_impl;
    };
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;
    // Per entity kind, apart from the text-keyed cache: a batch of inserts
    // would otherwise hash the long column list once per record.
    std::vector<sqlite3_stmt *> insertStatements;
    std::atomic<qint64> nextPk{1};
    std::atomic<bool> open{false};
    // The records table was made by this connection and nothing was written
    // to it since: a rebuild asks for every uid it makes whether it is taken,
    // and into a new store every answer is no. A store file has this one
    // connection while it is open (one per library and device folder).
    bool recordsKnownEmpty = false;
    // Read without the lock too: the end of a bulk load that never began
    // must not wait for the text-index builder's part under way.
    std::atomic<bool> bulkLoading{false};

    // The text index (model/textindex.h): the builder that completes it in
    // parts after an opening or a bulk load, so neither waits for it, and
    // indexes the rows saves listed as pending, so no save waits for that.
    // It runs from its first task until the store closes or a bulk load
    // begins, asleep while there is nothing to index.
    std::thread textIndexBuilder;
    std::mutex textIndexBuilderLock;
    std::condition_variable textIndexBuilderWake;
    bool textIndexBuilderStop = false;      // under textIndexBuilderLock
    bool textIndexBuilderHasWork = false;   // under textIndexBuilderLock

    ~Impl();
    void closeConnection();
    // Lists a written record whose indexed texts changed as pending, inside
    // the write's transaction; noted tells whether it did.
    bool notePendingTextIndex(const StoreWrite &w, bool &noted, QString &error);
    // Indexes the next part of the records above the progress mark, or once
    // the mark says ready the next part of the pending rows, in a
    // transaction of its own; done once nothing is left (pendingOnly: once
    // no pending row is left or the mark is not ready). besideSaves: the
    // builder thread's smaller parts of pending rows.
    bool buildTextIndexPart(bool pendingOnly, bool besideSaves, bool &done, QString &error);
    // Every part until nothing is left or the builder is asked to stop;
    // besideSaves lets every save waiting for the store go before each part.
    bool buildTextIndex(bool pendingOnly, bool besideSaves, QString &error);
    // Wakes the builder, starting it when it is not running.
    void wakeTextIndexBuilder();
    void runTextIndexBuilder();
    // Marks the index unfinished (a bulk load leaves it behind), in a
    // transaction of its own.
    bool markTextIndexUnfinished(QString &error);
    // Builds the rest in the background, or here when little is left.
    void completeTextIndex();
    // Stops the builder; finish: indexes the pending rows left, here.
    void stopTextIndexBuilder(bool finish = false);
    qint64 allocatePk() { return nextPk.fetch_add(1); }

    // Builds the filter of a fetch: the kind restriction AND the predicate.
    // False with error for unknown keys or values that do not fit their key.
    static bool compileFilter(const EntityDescription &entity, bool includesSubentities, const Predicate &predicate,
                              SqlFilter &out, QString &error);
    static bool compileOrder(const EntityDescription &entity, const QList<SortDescriptor> &sort, QString &out,
                             QString &error);

    // keysOnly: rows carry pk and kind, no values; with uids, each row's uid
    // is read too, one per row in row order.
    bool select(const EntityDescription &entity, const SqlFilter &filter, const QString &orderBy, int limit,
                int offset, std::vector<StoreRow> &rows, QString &error, bool keysOnly = false,
                std::vector<QVariant> *uids = nullptr);
    bool selectPks(const SqlFilter &filter, std::vector<qint64> &pks, QString &error);
    // A kind's own rows, keys alone (and their uids, when asked), in order:
    // what a faulting fetch needs.
    bool selectKeys(const SqlFilter &filter, const QString &orderBy, int limit, int offset, std::vector<qint64> &pks,
                    std::vector<QVariant> *uids, QString &error);
    bool count(const SqlFilter &filter, qint64 &result, QString &error);
    bool selectDictionaries(const EntityDescription &entity, const FetchRequest &request, const SqlFilter &filter,
                            const QString &orderBy, QList<QVariantMap> &out, QString &error);
    bool loadRow(qint64 pk, StoreRow &row, QString &error);
    bool write(const std::vector<StoreWrite> &writes, QString &error, JournalWrite *journal = nullptr);

    // Connections that read while another thread holds the one above, most
    // often the main thread committing a save, whose sync to the disk a
    // reader of the last commit need not wait for (the file is in WAL mode).
    // No transaction of the connection above spans two calls, so both read
    // the last commit; a context collects its unsaved changes before it
    // reads, so a commit between the two loses it nothing.
    struct Reader;
    std::mutex readersLock;
    std::vector<std::unique_ptr<Reader>> idleReaders;
    QString path;
    std::unique_ptr<Reader> takeReader(QString &error);
    static constexpr const char *kReaderSettings = "PRAGMA mmap_size=0; PRAGMA cache_size=-8192";
    // A reader goes back to the idle ones without its pages once they fill
    // more than this (a page of every record, a list of a kind went through
    // it): held, each idle reader kept its 8 MiB cache full for as long as
    // the store was open. The pages of lookups one by one (a document's
    // contact) stay for the next; given back after each, every lookup read
    // the index's upper pages from the file again.
    static constexpr int kIdleReaderCacheKiB = 1024;
    void giveBackReader(std::unique_ptr<Reader> reader);
    // Cache misses of a connection so far.
    static qint64 cacheMisses(sqlite3 *connection);
    // How many of the file's pages kib KiB hold.
    qint64 pagesOf(qint64 kib) const;
    // A read on the connection above that missed more pages than its cache
    // holds streamed through it (every row of a kind): the pages left are
    // that read's last ones, not what the next search walks again, and go
    // back once it ended. A search's own pages fit the cache and stay.
    void releaseAfterStreamingRead(qint64 missesBefore);
    // eachRow on the connection above when no other thread holds it, else
    // on a reader.
    template <typename OnRow>
    bool readRows(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow);

    // The first column of every row of sql, which takes filter's parameters.
    bool readKeys(const QString &sql, const SqlFilter &filter, std::vector<qint64> &pks, QString &error);
    sqlite3_stmt *statement(const QString &sql, QString &error);
    // Runs the cached statement of sql with params, handing each result row to
    // onRow; false with error when it cannot be prepared or a step fails.
    template <typename OnRow>
    bool eachRow(const QString &sql, const QVariantList &params, QString &error, OnRow &&onRow);
    sqlite3_stmt *insertStatement(EntityKind kind, QString &error);
    // No row of any kind yet (a store just made or being rebuilt).
    bool isRecordsTableEmpty();
    bool exec(const char *sql, QString &error);
    QString lastError() const;
    // Runs part in a transaction whose commit is not synced to the disk, for
    // writes a power cut may drop because whatever reads them copes with
    // their absence; the next synced commit takes them to the disk along
    // with its own. A save waiting for such a part does not also wait for
    // the disk.
    template <typename Part>
    bool unsyncedTransaction(QString &error, Part &&part);
    void syncCommitsAgain();
};

template <typename Part>
bool RecordStore::Impl::unsyncedTransaction(QString &error, Part &&part)
{
    if (!exec("PRAGMA synchronous=NORMAL", error))
        return false;
    const auto restore = qScopeGuard([&] { syncCommitsAgain(); });
    const WideCache wide(*this);
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    if (!part() || !exec("COMMIT", error)) {
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    return true;
}

} // namespace tavrel::model
