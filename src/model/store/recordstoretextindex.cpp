#include "model/store/recordstore.h"

#include <sqlite3.h>

#include <algorithm>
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

} // namespace tavrel::model
