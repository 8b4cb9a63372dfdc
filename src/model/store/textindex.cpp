#include "model/store/textindex.h"

#include "model/predicates/predicatesupport.h"

#include <QSet>

namespace tavrel::model::textindex {

namespace {

QString ftsColumn(const QString &column)
{
    return QStringLiteral("t_") + column;
}

QString ftsColumnList()
{
    QStringList names;
    for (const QString &c : indexedColumns())
        names.append(ftsColumn(c));
    return names.join(u',');
}

QString foldedColumnList()
{
    QStringList folded;
    for (const QString &c : indexedColumns())
        folded.append(QStringLiteral("qz_fold(\"%1\",%2)").arg(c).arg(indexedFolding()));
    return folded.join(u',');
}

QString anyTextTest()
{
    QStringList tests;
    // Only rows of documents, named as the kind column names them.
    for (const QString &c : indexedColumns())
        tests.append(QStringLiteral("\"%1\" IS NOT NULL").arg(c));
    return QStringLiteral("kind='%1' AND (%2)")
        .arg(EntityDescription::of(EntityKind::document).name(), tests.join(QStringLiteral(" OR ")));
}

} // namespace

const QStringList &indexedColumns()
{
    // The texts a plain search word looks in; the titles of contacts,
    // categories and tags are found through their own (small) rows.
    static const QStringList columns{QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("title"),
                                     QStringLiteral("name"), QStringLiteral("currencyCode")};
    return columns;
}

bool isIndexed(EntityKind kind, const QString &column)
{
    return kind == EntityKind::document && indexedColumns().contains(column);
}

int indexedFolding()
{
    return predicatesupport::foldCase | predicatesupport::foldDiacritics;
}

bool canMatch(const QString &foldedPattern)
{
    // Trigrams count code points, not UTF-16 units.
    return foldedPattern.toUcs4().size() >= 3;
}

QStringList createStatements()
{
    // case_sensitive 1: the texts arrive folded by our own rules, which the
    // tokenizer must not fold a second time in its own way.
    return {QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS records_text USING fts5(%1, "
                           "tokenize='trigram case_sensitive 1')")
                .arg(ftsColumnList()),
            QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('%1', '0')").arg(progressKey())};
}

QString readyTestSql()
{
    return QStringLiteral("EXISTS(SELECT 1 FROM store_meta WHERE key='%1' AND value='%2')")
        .arg(progressKey(), readyValue());
}

QString progressKey()
{
    return QStringLiteral("textIndex");
}

QString readyValue()
{
    return QStringLiteral("ready");
}

QString deleteRowSql()
{
    return QStringLiteral("DELETE FROM records_text WHERE rowid=?1");
}

QString insertRowSql()
{
    return QStringLiteral("INSERT INTO records_text(rowid,%1) SELECT pk,%2 FROM records WHERE pk=?1 AND %3")
        .arg(ftsColumnList(), foldedColumnList(), anyTextTest());
}

QString deleteRangeSql()
{
    return QStringLiteral("DELETE FROM records_text WHERE rowid>?1 AND rowid<=?2");
}

QString insertRangeSql()
{
    return QStringLiteral(
               "INSERT INTO records_text(rowid,%1) SELECT pk,%2 FROM records WHERE pk>?1 AND pk<=?2 AND %3")
        .arg(ftsColumnList(), foldedColumnList(), anyTextTest());
}

QString matchQuery(const QList<TextSearch> &searches)
{
    QStringList parts;
    for (const TextSearch &search : searches) {
        // One FTS5 string: its own quotes are doubled, nothing else in it is
        // an operator, and % and _ mean nothing to MATCH.
        QString phrase = search.foldedPattern;
        phrase.replace(u'"', QStringLiteral("\"\""));
        // A search of every column goes without a column filter: FTS5 gives
        // the same rows without one, and measurably faster.
        const QSet<QString> columns(search.columns.begin(), search.columns.end());
        if (columns == QSet<QString>(indexedColumns().begin(), indexedColumns().end())) {
            parts.append(QStringLiteral("(\"%1\")").arg(phrase));
            continue;
        }
        QStringList names;
        for (const QString &c : search.columns)
            names.append(ftsColumn(c));
        parts.append(QStringLiteral("({%1} : \"%2\")").arg(names.join(u' '), phrase));
    }
    return parts.join(QStringLiteral(" AND "));
}

void appendAll(const QList<TextSearch> &searches, QString &sql, QVariantList &params)
{
    // One set of row keys, so the planner can drive the fetch by it (an OR of
    // "ready and index" with "not ready and scan" would make it read every
    // row), and one look-up for all searches, which lets the index intersect
    // them. Each branch is gated by a one-row (or empty) table that CROSS
    // JOIN keeps as the outer loop, so the branch that does not apply reads
    // no row at all: a test in its WHERE would still walk every record.
    QStringList fallbacks;
    for (const TextSearch &search : searches)
        fallbacks.append(u'(' + search.fallbackSql + u')');
    sql += QStringLiteral("pk IN (SELECT records_text.rowid FROM (SELECT 1 WHERE %1) CROSS JOIN records_text "
                          "WHERE records_text MATCH ? "
                          "UNION ALL SELECT records.pk FROM (SELECT 1 WHERE NOT %1) CROSS JOIN records WHERE %2)")
               .arg(readyTestSql(), fallbacks.join(QStringLiteral(" AND ")));
    params.append(matchQuery(searches));
    for (const TextSearch &search : searches)
        params.append(search.fallbackParameters);
}

} // namespace tavrel::model::textindex
