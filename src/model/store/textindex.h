#pragma once

// The store's text index: an FTS5 table with the trigram tokenizer over the
// case- and diacritic-folded texts of every record, so "contains, ignoring
// case and diacritics" on those columns is answered from the index instead of
// folding and scanning every record's text (a library's recognised text runs
// to hundreds of megabytes).
//
// Invariants:
//  1. While store_meta holds textIndex = "ready", the index holds one row per
//     document row that has any indexed text, with rowid = pk and each column
//     folded with foldCase | foldDiacritics, as of the last commit, except
//     for the rows listed in records_text_pending. A write lists the document
//     rows whose texts it changed there, in its own transaction; the builder
//     indexes them again later, many in one transaction, and takes them off
//     the list in that transaction. Re-tokenising a row is the costliest part
//     of a save, and one index segment per save makes the index merge often.
//     A read never takes a listed row's index entry: it tests the row's own
//     columns, as a scan does.
//  2. Otherwise textIndex holds the pk up to which the rows were built; the
//     builder adds the rest in parts and sets "ready" with its last part.
//     Compiled filters test the mark inside their own statement, so a read
//     sees the index only in a snapshot where it is whole; before that it
//     scans as it always did.
//  3. A pattern shorter than three characters once folded has no trigram:
//     it is always scanned.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "model/store/attribute.h"

struct sqlite3;

namespace tavrel::model::textindex {

// The records columns the index holds, of documents only: their texts are
// what a search reads; contacts, categories and tags are few and short, and
// a scan of them costs less than a look-up.
const QStringList &indexedColumns();
bool isIndexed(EntityKind kind, const QString &column);
// The folding the index holds; other foldings are scanned.
int indexedFolding();
// Whether a folded pattern can be answered from the index.
bool canMatch(const QString &foldedPattern);

// Statements that make the index table and its empty progress mark.
QStringList createStatements();
// The table of rows whose index entries are behind their records rows.
QString pendingTable();
QString createPendingSql();
// Lists the row pk (?1) as pending.
QString notePendingSql();
// The number of pending rows.
QString pendingCountSql();
// The mark a read of the index tests, and the values store_meta holds.
QString readyTestSql();
QString progressKey();
QString readyValue();

// Removes the index rows with pk in (?1, ?2] and adds them again from the
// records rows.
QString deleteRangeSql();
QString insertRangeSql();
// The same for the first ?1 pending rows, and their removal from the list.
QString deletePendingSql();
QString insertPendingSql();
QString clearPendingSql();

// One text sought in any of some columns, and the scan term that answers
// the same (taking fallbackParameters) while the index is not whole.
struct TextSearch
{
    QStringList columns;
    QString foldedPattern;
    QString fallbackSql;
    QVariantList fallbackParameters;
};

// The FTS5 query text matching every search: the phrase of each pattern.
QString matchQuery(const QList<TextSearch> &searches);
// Registers on a connection the SQL function appendAll's look-up uses.
void registerFunctions(sqlite3 *db);
// A filter term for "every search matches": one look-up in the index when it
// is whole, else the scan terms.
void appendAll(const QList<TextSearch> &searches, QString &sql, QVariantList &params);

} // namespace tavrel::model::textindex
