#pragma once

// The SQL side of the record store, shared by its source files: the one
// records table's columns, value binding and reading, the predicate
// compiler, the indexes and the connection with its collations and functions.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <array>
#include <type_traits>
#include <vector>

#include "model/store/attribute.h"
#include "model/predicates/predicate.h"

namespace tavrel::model::storesql {

inline constexpr const char *kModelIdentifier = "tavrel.records";
inline constexpr int kModelVersion = 1;

QString sqlType(AttributeKind kind);

struct StoreColumn
{
    QString name;
    QString declaration;  // empty: no declared type (kinds disagree on it)
};

// Every column of the one records table: the union of all entities'
// attributes. A name two kinds use with different representations gets no
// declared type, so each kind's values keep their own storage class.
struct Layout
{
    std::vector<StoreColumn> columns;
    QHash<QString, int> columnIndex;
    // Per entity kind: attribute index -> column index.
    std::vector<std::vector<int>> attributeColumns;
    QString allColumnsSelect;  // "pk","kind",... every column
    std::vector<QString> insertSql;  // per entity kind
    std::vector<QByteArray> kindNames;  // per entity kind, as the kind column holds it

    Layout()
    {
        for (const EntityDescription *entity : EntityDescription::all()) {
            for (const AttributeDescription &a : entity->attributes()) {
                const QString decl = sqlType(a.kind);
                auto it = columnIndex.find(a.name);
                if (it == columnIndex.end()) {
                    columnIndex.insert(a.name, int(columns.size()));
                    columns.push_back({a.name, decl});
                } else if (columns[size_t(*it)].declaration != decl) {
                    columns[size_t(*it)].declaration.clear();
                }
            }
        }
        attributeColumns.resize(EntityDescription::all().size());
        for (const EntityDescription *entity : EntityDescription::all()) {
            std::vector<int> &map = attributeColumns[size_t(entity->kind())];
            for (const AttributeDescription &a : entity->attributes())
                map.push_back(columnIndex.value(a.name));
        }
        QStringList names{QStringLiteral("pk"), QStringLiteral("kind")};
        for (const StoreColumn &c : columns)
            names.append(quoted(c.name));
        allColumnsSelect = names.join(u',');
        for (const EntityDescription *entity : EntityDescription::all()) {
            QStringList cols{QStringLiteral("pk"), QStringLiteral("kind")};
            QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
            for (const AttributeDescription &a : entity->attributes()) {
                cols.append(quoted(a.name));
                marks.append(QStringLiteral("?"));
            }
            insertSql.push_back(
                QStringLiteral("INSERT INTO records(%1) VALUES(%2)").arg(cols.join(u','), marks.join(u',')));
            kindNames.push_back(entity->name().toLatin1());
        }
    }

    static QString quoted(const QString &name) { return u'"' + name + u'"'; }
};

const Layout &layout();

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
// Column value of a kind, in the record representation.
QVariant readValue(sqlite3_stmt *stmt, int column, AttributeKind kind);
void bindAll(sqlite3_stmt *stmt, const QVariantList &params, int first = 1);

struct Reset
{
    sqlite3_stmt *stmt;
    ~Reset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// Binds params and hands each result row to onRow; an onRow answering false
// ends the rows early, which counts as having read them all. Answers the
// code of the last step: SQLITE_DONE unless a step failed.
template <typename OnRow>
int stepRows(sqlite3_stmt *stmt, const QVariantList &params, OnRow &&onRow)
{
    bindAll(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if constexpr (std::is_same_v<std::invoke_result_t<OnRow &>, bool>) {
            if (!onRow())
                return SQLITE_DONE;
        } else {
            onRow();
        }
    }
    return rc;
}

const EntityDescription *entityOfKindText(const unsigned char *text, int bytes);

// The WHERE part of a predicate over entity, its values in params (bound, never spliced).
bool compileNode(const PredicateNode &n, const EntityDescription &entity, QString &sql, QVariantList &params,
                 QString &error);

// The secondary indexes of the records table: uid look-ups, per kind the
// flags every list tests and the columns the sidebar counts and groups by,
// and the busy mark an opening looks for (almost never set: without the
// index that look-up read every record).
struct RecordIndex
{
    const char *name;
    const char *columns;
};
const std::array<RecordIndex, 12> &recordIndexes();
// Indexes earlier versions made that this one no longer keeps; an opening
// drops them.
const QStringList &retiredRecordIndexes();
QString createIndexSql(const RecordIndex &index);

// A connection to the store file with the collations and functions the
// schema and the compiled predicates name. On failure db may still hold a
// handle that carries the error; the caller closes it.
bool openConnection(const QString &path, int flags, sqlite3 *&db);

// A save of at least this many new records into an empty table (a store
// rebuilt from the transactions) builds the indexes once afterwards, from
// sorted keys, instead of growing all of them row by row.
constexpr std::size_t kBulkInsertRows = 1000;

} // namespace tavrel::model::storesql
