#include "model/store/textindex.h"

#include "model/predicates/predicatesupport.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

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
    // Only rows of documents, named as the kind column names them. The
    // kind is no index's to answer ("+"): the rows are asked for by key, and
    // the planner would otherwise walk every document's entry of a kind
    // index to find a few of them.
    for (const QString &c : indexedColumns())
        tests.append(QStringLiteral("\"%1\" IS NOT NULL").arg(c));
    return QStringLiteral("+kind='%1' AND (%2)")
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

QString pendingTable()
{
    return QStringLiteral("records_text_pending");
}

QString createPendingSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (pk INTEGER PRIMARY KEY)").arg(pendingTable());
}

QString notePendingSql()
{
    return QStringLiteral("INSERT OR IGNORE INTO %1(pk) VALUES(?1)").arg(pendingTable());
}

QString pendingCountSql()
{
    return QStringLiteral("SELECT count(*) FROM %1").arg(pendingTable());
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

namespace {

QString firstPending()
{
    return QStringLiteral("(SELECT pk FROM %1 ORDER BY pk LIMIT ?1)").arg(pendingTable());
}

} // namespace

QString deletePendingSql()
{
    return QStringLiteral("DELETE FROM records_text WHERE rowid IN %1").arg(firstPending());
}

QString insertPendingSql()
{
    return QStringLiteral("INSERT INTO records_text(rowid,%1) SELECT pk,%2 FROM records WHERE pk IN %3 AND %4")
        .arg(ftsColumnList(), foldedColumnList(), firstPending(), anyTextTest());
}

QString clearPendingSql()
{
    return QStringLiteral("DELETE FROM %1 WHERE pk IN %2").arg(pendingTable(), firstPending());
}

namespace {

// The trigrams of each pattern the first look-up asks for: its rarest.
constexpr int kTrigramsPerPattern = 3;
// The most rows of that look-up whose texts are then tested one by one;
// with more, the phrases are asked for instead.
constexpr int kMostRowsTested = 2000;
// The most rows of one trigram counted to rank it.
constexpr int kMostRowsCounted = 1000;
// The most trigrams of one pattern ranked.
constexpr qsizetype kMostTrigramsRanked = 24;

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

// One FTS5 string: its own quotes doubled, nothing in it is an operator,
// and % and _ mean nothing to MATCH.
QString ftsString(QString text)
{
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QStringList trigramsOf(const QString &foldedPattern)
{
    const QList<uint> codePoints = foldedPattern.toUcs4();
    QStringList all;
    for (qsizetype i = 0; i + 3 <= codePoints.size(); ++i)
        all.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + i), 3));
    all.removeDuplicates();
    return all;
}

// Limits terms to the search's columns unless it looks in all of them:
// FTS5 gives the same rows without a filter, and measurably faster.
QString inColumns(const QStringList &columns, const QString &terms)
{
    const QSet<QString> set(columns.begin(), columns.end());
    if (set == QSet<QString>(indexedColumns().begin(), indexedColumns().end()))
        return u'(' + terms + u')';
    QStringList names;
    for (const QString &c : columns)
        names.append(ftsColumn(c));
    return QStringLiteral("({%1} : (%2))").arg(names.join(u' '), terms);
}

// How many leaf pages of the index a term's row list fills, summed over the
// index's segments: read from the segments' page directories alone, so it
// costs a few look-ups, not a walk of the list. Rows rich in a trigram fill
// more pages, so the fewest pages mark the rarest trigrams.
class PageCounts
{
public:
    explicit PageCounts(sqlite3 *db)
        : below(db, "SELECT pgno>>1 FROM records_text_idx WHERE segid=?1 AND term<=?2 ORDER BY term DESC LIMIT 1"),
          above(db, "SELECT pgno>>1 FROM records_text_idx WHERE segid=?1 AND term>?2 ORDER BY term LIMIT 1")
    {
        Statement next(db, "SELECT segid FROM records_text_idx WHERE segid>? ORDER BY segid LIMIT 1");
        if (!next || !below || !above)
            return;
        qint64 segment = -1;
        for (;;) {
            sqlite3_reset(next.stmt);
            sqlite3_bind_int64(next.stmt, 1, segment);
            if (sqlite3_step(next.stmt) != SQLITE_ROW)
                break;
            segment = sqlite3_column_int64(next.stmt, 0);
            segments.push_back(segment);
        }
        valid = true;
    }

    bool isValid() const { return valid; }
    size_t segmentCount() const { return segments.size(); }

    qint64 pages(const QString &trigram)
    {
        // Terms of the main index are stored after the byte '0'.
        const QByteArray term = '0' + trigram.toUtf8();
        qint64 total = 0;
        for (const qint64 segment : segments) {
            const std::optional<qint64> first = page(below, segment, term);
            const std::optional<qint64> end = page(above, segment, term);
            total += first && end ? *end - *first + 1 : 1;
        }
        return total;
    }

private:
    static std::optional<qint64> page(const Statement &s, qint64 segment, const QByteArray &term)
    {
        sqlite3_reset(s.stmt);
        sqlite3_bind_int64(s.stmt, 1, segment);
        sqlite3_bind_blob(s.stmt, 2, term.constData(), int(term.size()), SQLITE_STATIC);
        if (sqlite3_step(s.stmt) != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int64(s.stmt, 0);
    }

    Statement below;
    Statement above;
    std::vector<qint64> segments;
    bool valid = false;
};

// The rarest trigrams of every search, or nothing when the index cannot say.
std::optional<QString> rareTrigramQuery(sqlite3 *db, const QList<TextSearch> &searches)
{
    PageCounts counts(db);
    Statement rows(db, "SELECT count(*) FROM (SELECT 1 FROM records_text WHERE records_text MATCH ? LIMIT ?)");
    if (!counts.isValid() || !rows)
        return std::nullopt;
    // Pages tell lists apart only once they fill several: lists of a page or
    // two a segment (every list of a small library) are short enough to be
    // counted.
    const qint64 fewPages = 2 * qint64(counts.segmentCount());
    const auto rank = [&](const QString &trigram) -> std::pair<qint64, qint64> {
        const qint64 pages = counts.pages(trigram);
        if (pages > fewPages)
            return {1, pages};
        const QByteArray utf8 = ftsString(trigram).toUtf8();
        sqlite3_reset(rows.stmt);
        sqlite3_bind_text(rows.stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        sqlite3_bind_int(rows.stmt, 2, kMostRowsCounted);
        return {0, sqlite3_step(rows.stmt) == SQLITE_ROW ? sqlite3_column_int64(rows.stmt, 0) : kMostRowsCounted};
    };
    QStringList parts;
    for (const TextSearch &search : searches) {
        // A long pattern is ranked by some of its trigrams, spread over it:
        // ranking costs look-ups per trigram, and a few rare ones narrow enough.
        const QStringList all = trigramsOf(search.foldedPattern);
        const qsizetype rankedCount = std::min<qsizetype>(all.size(), kMostTrigramsRanked);
        std::vector<std::pair<std::pair<qint64, qint64>, QString>> ranked;
        for (qsizetype i = 0; i < rankedCount; ++i) {
            const QString &trigram = all[rankedCount == 1 ? 0 : i * (all.size() - 1) / (rankedCount - 1)];
            ranked.emplace_back(rank(trigram), trigram);
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList terms;
        for (size_t i = 0; i < ranked.size() && i < size_t(kTrigramsPerPattern); ++i)
            terms.append(ftsString(ranked[i].second));
        parts.append(inColumns(search.columns, terms.join(QStringLiteral(" AND "))));
    }
    return parts.join(QStringLiteral(" AND "));
}

// Whether a look-up finds no more rows than are tested one by one.
bool findsFewRows(sqlite3 *db, const QString &query)
{
    Statement count(db, "SELECT count(*) FROM (SELECT 1 FROM records_text WHERE records_text MATCH ? LIMIT ?)");
    if (!count)
        return false;
    const QByteArray utf8 = query.toUtf8();
    sqlite3_bind_text(count.stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int(count.stmt, 2, kMostRowsTested + 1);
    return sqlite3_step(count.stmt) == SQLITE_ROW && sqlite3_column_int(count.stmt, 0) <= kMostRowsTested;
}

// The mark that starts a look-up whose rows must still be tested for the
// patterns themselves.
constexpr char16_t kTestedMark = u' ';

// qz_text_query(columns, pattern, ...): the FTS5 query for the searches,
// each given by its indexed columns (joined by spaces) and folded pattern.
//
// A phrase of a pattern's trigrams is exact, but for trigrams common in
// every text FTS5 compares their positions in most rows, and that is most
// of a search's time. The rarest few trigrams of each pattern, in any
// order, narrow the rows at a fraction of that cost; when they leave few
// rows, those are tested for the patterns in the index's folded texts, and
// the query starts with the mark. Otherwise it is the phrases.
void textQueryFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    QList<TextSearch> searches;
    for (int i = 0; i + 1 < argc; i += 2) {
        const auto text = [&](int at) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[at])),
                                     sqlite3_value_bytes(argv[at]));
        };
        searches.append({text(i).split(u' ', Qt::SkipEmptyParts), text(i + 1), {}, {}});
    }
    QString query = matchQuery(searches);
    sqlite3 *db = sqlite3_context_db_handle(context);
    if (const std::optional<QString> rare = rareTrigramQuery(db, searches); rare && findsFewRows(db, *rare))
        query = kTestedMark + *rare;
    const QByteArray utf8 = query.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "qz_text_query", -1, SQLITE_UTF8, nullptr, textQueryFunction, nullptr, nullptr,
                               nullptr);
}

QString matchQuery(const QList<TextSearch> &searches)
{
    QStringList parts;
    for (const TextSearch &search : searches)
        parts.append(inColumns(search.columns, ftsString(search.foldedPattern)));
    return parts.join(QStringLiteral(" AND "));
}

void appendAll(const QList<TextSearch> &searches, QString &sql, QVariantList &params)
{
    // One set of row keys, so the planner can drive the fetch by it (an OR of
    // "ready and index" with "not ready and scan" would make it read every
    // row), and one look-up for all searches, which lets the index intersect
    // them. Each branch is gated by a one-row (or empty) table that CROSS
    // JOIN keeps as the outer loop, so the branch that does not apply reads
    // no row at all: a test in its WHERE would still walk every record. The
    // look-up's query is made once, before the index is read.
    QStringList arguments;
    QStringList tests;
    QVariantList testParameters;
    for (const TextSearch &search : searches) {
        arguments.append(QStringLiteral("?,?"));
        params.append(search.columns.join(u' '));
        params.append(search.foldedPattern);
        // One trigram is its own test.
        if (search.foldedPattern.toUcs4().size() <= 3)
            continue;
        QStringList any;
        for (const QString &c : search.columns) {
            any.append(QStringLiteral("instr(records_text.%1,?)>0").arg(ftsColumn(c)));
            testParameters.append(search.foldedPattern);
        }
        tests.append(QStringLiteral(" AND (substr(q.m,1,1)<>'%1' OR %2)")
                         .arg(QChar(kTestedMark), any.join(QStringLiteral(" OR "))));
    }
    QStringList fallbacks;
    for (const TextSearch &search : searches)
        fallbacks.append(u'(' + search.fallbackSql + u')');
    // Rows listed as pending are tested by their own columns: their index
    // entries may hold a text they no longer have, or none yet.
    sql += QStringLiteral("pk IN (WITH q(m) AS MATERIALIZED (SELECT qz_text_query(%1) WHERE %2) "
                          "SELECT records_text.rowid FROM q CROSS JOIN records_text "
                          "WHERE records_text MATCH q.m%3 AND records_text.rowid NOT IN (SELECT pk FROM %5) "
                          "UNION ALL SELECT records.pk FROM (SELECT 1 WHERE %2) CROSS JOIN %5 CROSS JOIN records "
                          "WHERE records.pk=%5.pk AND %4 "
                          "UNION ALL SELECT records.pk FROM (SELECT 1 WHERE NOT %2) CROSS JOIN records WHERE %4)")
               .arg(arguments.join(u','), readyTestSql(), tests.join(QString()), fallbacks.join(QStringLiteral(" AND ")),
                    pendingTable());
    params.append(testParameters);
    // Once for the pending rows, once for the scan.
    for (int i = 0; i < 2; ++i)
        for (const TextSearch &search : searches)
            params.append(search.fallbackParameters);
}

} // namespace tavrel::model::textindex
