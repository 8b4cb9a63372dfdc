#include "model/store/recordstore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "foundation/log.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/store/recordstoresql.h"
#include "model/store/textindex.h"

namespace tavrel::model {

using namespace storesql;

namespace {

// Rows per part of a text index build: a save waits for at most one part.
constexpr qint64 kTextIndexPartRows = 256;
// Pending rows per part: theirs are whole documents' texts, most of them new.
constexpr qint64 kPendingPartRows = 64;
// The same for the builder that runs beside the saves: at about a
// millisecond a row, a save that comes during a part waits for it.
constexpr qint64 kPendingPartRowsBesideSaves = 4;
// An opening with no more than this many rows to index builds them at once.
constexpr qint64 kTextIndexRowsBuiltAtOnce = 2000;
// How long the builder lets the saves that follow a save list their rows
// too, so that one part indexes them all: an import saves every few
// milliseconds, and each part makes one index segment.
constexpr std::chrono::milliseconds kPendingGathering{50};

} // namespace

bool RecordStore::Impl::notePendingTextIndex(const StoreWrite &w, bool &noted, QString &error)
{
    noted = false;
    if (w.kind != EntityKind::document)
        return true;
    const EntityDescription &entity = EntityDescription::of(w.kind);
    if (w.type == StoreWrite::Type::update
        && std::none_of(w.indexes.begin(), w.indexes.end(), [&](int i) {
               return textindex::isIndexed(w.kind, entity.attributes()[size_t(i)].name);
           }))
        return true;
    noted = true;
    return eachRow(textindex::notePendingSql(), {w.pk}, error, [](sqlite3_stmt *) {});
}

void RecordStore::Impl::syncCommitsAgain()
{
    QString message;
    if (!exec("PRAGMA synchronous=FULL", message))
        QZ_LOG_WARNING(QStringLiteral("#model Commits not synced again: ") + message);
}

// Each part's commit is unsynced: a power cut that drops one drops its
// progress mark or its pending-list change with it, so its rows are indexed
// again.
bool RecordStore::Impl::buildTextIndexPart(bool pendingOnly, bool besideSaves, bool &done, QString &error)
{
    std::lock_guard guard(lock);
    done = false;
    if (!db) {
        error = QStringLiteral("store is closed");
        return false;
    }
    // A bulk load's end builds what it stored, from the progress mark.
    if (bulkLoading) {
        done = true;
        return true;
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
        qint64 pending = 0;
        if (!eachRow(textindex::pendingCountSql(), {}, error,
                     [&](sqlite3_stmt *stmt) { pending = sqlite3_column_int64(stmt, 0); }))
            return false;
        if (pending == 0) {
            done = true;
            return true;
        }
        const QVariantList rows{besideSaves ? kPendingPartRowsBesideSaves : kPendingPartRows};
        return unsyncedTransaction(error, [&] {
            return eachRow(textindex::deletePendingSql(), rows, error, none)
                   && eachRow(textindex::insertPendingSql(), rows, error, none)
                   && eachRow(textindex::clearPendingSql(), rows, error, none);
        });
    }
    if (pendingOnly) {
        done = true;
        return true;
    }
    const qint64 from = progress.toLongLong();
    const qint64 to = std::min(last, from + kTextIndexPartRows);
    // Rows a save listed meanwhile are taken again, from what is stored now;
    // those in the range stay listed and are taken once more once it is
    // whole, which costs little and keeps the list the one rule reads follow.
    return unsyncedTransaction(error, [&] {
        return eachRow(textindex::deleteRangeSql(), {from, to}, error, none)
               && eachRow(textindex::insertRangeSql(), {from, to}, error, none)
               && eachRow(QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES(?, ?)"),
                          {textindex::progressKey(), to >= last ? textindex::readyValue() : QString::number(to)},
                          error, none);
    });
}

bool RecordStore::Impl::buildTextIndex(bool pendingOnly, bool besideSaves, QString &error)
{
    bool done = false;
    while (!done) {
        {
            std::lock_guard wake(textIndexBuilderLock);
            if (textIndexBuilderStop)
                return true;
        }
        if (besideSaves)
            waitForWriters();
        if (!buildTextIndexPart(pendingOnly, besideSaves, done, error))
            return false;
    }
    return true;
}

bool RecordStore::Impl::markTextIndexUnfinished(QString &error)
{
    const auto none = [](sqlite3_stmt *) {};
    return eachRow(QStringLiteral("UPDATE store_meta SET value='0' WHERE key=? AND value=?"),
                   {textindex::progressKey(), textindex::readyValue()}, error, none);
}

void RecordStore::Impl::runTextIndexBuilder()
{
    std::unique_lock wake(textIndexBuilderLock);
    for (;;) {
        textIndexBuilderWake.wait(wake, [this] { return textIndexBuilderStop || textIndexBuilderHasWork; });
        if (!textIndexBuilderStop)
            textIndexBuilderWake.wait_for(wake, kPendingGathering, [this] { return textIndexBuilderStop; });
        if (textIndexBuilderStop)
            return;
        textIndexBuilderHasWork = false;
        wake.unlock();
        QString error;
        if (!buildTextIndex(false, true, error)) {
            // Searches go on testing the rows left by their own columns; the
            // next save or opening tries again.
            QZ_LOG_WARNING(QStringLiteral("#model Text index not built: ") + error);
        }
        wake.lock();
    }
}

void RecordStore::Impl::wakeTextIndexBuilder()
{
    std::lock_guard wake(textIndexBuilderLock);
    // A close or a bulk load is stopping it; either takes over what is left.
    if (textIndexBuilderStop)
        return;
    textIndexBuilderHasWork = true;
    if (!textIndexBuilder.joinable())
        textIndexBuilder = std::thread([this] { runTextIndexBuilder(); });
    else
        textIndexBuilderWake.notify_one();
}

void RecordStore::Impl::completeTextIndex()
{
    // The rows above the progress mark while it is not ready, and the
    // pending ones; nothing when the index is whole.
    std::optional<qint64> remaining;
    {
        std::lock_guard guard(lock);
        QString error;
        eachRow(QStringLiteral("SELECT COALESCE(r, 0) + p FROM (SELECT (SELECT (SELECT COALESCE(MAX(pk), 0) FROM records) "
                               "- CAST(value AS INTEGER) FROM store_meta WHERE key=?1 AND value<>?2) AS r, "
                               "(%1) AS p) WHERE r IS NOT NULL OR p > 0")
                    .arg(textindex::pendingCountSql()),
                {textindex::progressKey(), textindex::readyValue()}, error,
                [&](sqlite3_stmt *stmt) { remaining = sqlite3_column_int64(stmt, 0); });
    }
    if (!remaining)
        return;
    if (*remaining <= kTextIndexRowsBuiltAtOnce) {
        QString error;
        if (!buildTextIndex(false, false, error))
            QZ_LOG_WARNING(QStringLiteral("#model Text index not built: ") + error);
        return;
    }
    wakeTextIndexBuilder();
}

void RecordStore::Impl::stopTextIndexBuilder(bool finish)
{
    std::thread builder;
    {
        std::lock_guard wake(textIndexBuilderLock);
        textIndexBuilderStop = true;
        textIndexBuilderHasWork = false;
        textIndexBuilderWake.notify_one();
        builder = std::move(textIndexBuilder);
    }
    if (builder.joinable())
        builder.join();
    {
        std::lock_guard wake(textIndexBuilderLock);
        textIndexBuilderStop = false;
    }
    if (!finish)
        return;
    // What the last saves listed, so the next opening finds the index whole;
    // an unfinished build is left to the next opening, as it always was. So
    // are many pending rows (a large save just before): indexing them here
    // would hold the closing for seconds, and the next opening's builder
    // takes them in the background while reads test their own columns.
    std::lock_guard guard(lock);
    QString error;
    qint64 pending = 0;
    if (!db || !eachRow(textindex::pendingCountSql(), {}, error,
                        [&](sqlite3_stmt *stmt) { pending = sqlite3_column_int64(stmt, 0); }))
        return;
    if (pending > kTextIndexRowsBuiltAtOnce)
        return;
    if (!buildTextIndex(true, false, error))
        QZ_LOG_WARNING(QStringLiteral("#model Text index not built: ") + error);
}

} // namespace tavrel::model
