/*
 * Keeps the records of all entity kinds in one SQLite table and answers fetches, counts and saves
 * against it. Predicates and sort descriptors are first compiled into SQL text with bound
 * parameters; the fetching methods then run that text and turn columns back into record values. A
 * save puts its records and journal changes into one transaction. Opening comes first, since it
 * checks and completes the schema and finds the next row key. One lock guards the shared
 * connection and its statement caches; the entry points take it, the helpers beneath them expect
 * it to be held.
 */
#include "model/recordstore.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/log.h"
#include "model/predicatesupport.h"
#include "model/recordstore_p.h"

namespace tavrel::model {

namespace {

// Written to store_meta and compared on opening. A file that carries another identifier is
// refused, so a change here shuts out the stores already written.
constexpr const char *kModelIdentifier = "tavrel.records";
constexpr int kModelVersion = 1;

// The declared type decides how SQLite converts and compares a column's values, and open checks
// its first word against the file. Giving a kind another type here makes open refuse files that
// still have the old one. Decimals are kept as text, which preserves their digits, and the
// collation in the declaration makes comparing, sorting and indexing them numeric.
QString sqlType(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::text:
        return QStringLiteral("TEXT");
    case AttributeKind::flag:
    case AttributeKind::boolean:
    case AttributeKind::number:
    case AttributeKind::int16:
    case AttributeKind::int64:
        return QStringLiteral("INTEGER");
    case AttributeKind::float32:
    case AttributeKind::date:
        return QStringLiteral("REAL");
    case AttributeKind::decimal:
        return QStringLiteral("TEXT COLLATE QZDECIMAL");
    case AttributeKind::data:
        return QStringLiteral("BLOB");
    }
    return {};
}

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
                    // Once cleared, the declaration stays empty, because any later type differs
                    // from the empty text and clears it again: TEXT, REAL, TEXT ends with no type.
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
            // insertSql and kindNames grow in the order of EntityDescription::all() but are later
            // read by kind value, so that list has to run in the order of the kind values. The
            // columns are pk, kind and then the attributes, the order in which write binds its
            // values.
            insertSql.push_back(
                QStringLiteral("INSERT INTO records(%1) VALUES(%2)").arg(cols.join(u','), marks.join(u',')));
            kindNames.push_back(entity->name().toLatin1());
        }
    }

    // Adds SQL identifier quotes without escaping, so a name must not contain a double quote
    // itself.
    static QString quoted(const QString &name) { return u'"' + name + u'"'; }
};

// Built on first use and kept until the process ends. write relies on that when it binds a kind
// name without having SQLite copy it.
const Layout &layout()
{
    static const Layout l;
    return l;
}

// Exact numeric order of decimal texts in plain form ("-12.50" < "3").
int compareDecimalText(const char *a, int na, const char *b, int nb)
{
    struct Parts
    {
        bool negative = false;
        const char *intBegin = nullptr;
        int intLen = 0;
        const char *fracBegin = nullptr;
        int fracLen = 0;
        bool ok = true;
    };
    // Reads an optional sign, digits, and an optional point with digits. "-012.50" gives negative,
    // whole part "12" and fraction "5". An empty text passes and counts as zero.
    auto split = [](const char *s, int n) {
        Parts p;
        int i = 0;
        if (i < n && (s[i] == '-' || s[i] == '+')) {
            p.negative = s[i] == '-';
            ++i;
        }
        // Without leading zeros a longer whole part is the larger number, which magnitude below
        // depends on.
        while (i < n && s[i] == '0')
            ++i;
        p.intBegin = s + i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++p.intLen;
        }
        if (i < n && s[i] == '.') {
            ++i;
            p.fracBegin = s + i;
            while (i < n && s[i] >= '0' && s[i] <= '9') {
                ++i;
                ++p.fracLen;
            }
        }
        // Dropping trailing zeros makes "12.5" and "12.50" equal, and lets the longer fraction win
        // when the shared digits agree.
        while (p.fracLen > 0 && p.fracBegin[p.fracLen - 1] == '0')
            --p.fracLen;
        p.ok = i == n;
        if (p.intLen == 0 && p.fracLen == 0)
            p.negative = false;  // -0 is 0
        return p;
    };
    const Parts x = split(a, na), y = split(b, nb);
    // If either text is no plain decimal, such as "1e5", both are ordered by their bytes and then
    // by length.
    if (!x.ok || !y.ok) {
        const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
        return c != 0 ? c : na - nb;
    }
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // Compares without the signs. "120" beats "99" with three digits against two; "0.25" beats
    // "0.2" because the shared "2" ties and its fraction is longer.
    auto magnitude = [](const Parts &p, const Parts &q) {
        if (p.intLen != q.intLen)
            return p.intLen < q.intLen ? -1 : 1;
        int c = std::memcmp(p.intBegin, q.intBegin, size_t(p.intLen));
        if (c != 0)
            return c < 0 ? -1 : 1;
        const int n = std::min(p.fracLen, q.fracLen);
        c = n > 0 ? std::memcmp(p.fracBegin, q.fracBegin, size_t(n)) : 0;
        if (c != 0)
            return c < 0 ? -1 : 1;
        return p.fracLen == q.fracLen ? 0 : (p.fracLen < q.fracLen ? -1 : 1);
    };
    const int m = magnitude(x, y);
    // Between two negatives the larger magnitude is the smaller number: for "-12.5" and "-3"
    // magnitude gives 1 and the answer is -1.
    return x.negative ? -m : m;
}

// SQLite passes byte lengths with text that need not end in a zero byte, so the lengths go along
// to the comparison.
int decimalCollation(void *, int na, const void *a, int nb, const void *b)
{
    return compareDecimalText(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

int localizedCollation(void *, int na, const void *a, int nb, const void *b)
{
    return predicatesupport::localizedCompare(QString::fromUtf8(static_cast<const char *>(a), na),
                                              QString::fromUtf8(static_cast<const char *>(b), nb));
}

QString columnText(sqlite3_value *v)
{
    // The text call comes first: it may convert the value to UTF-8, and the byte count asked for
    // afterwards is that of the converted text.
    const unsigned char *t = sqlite3_value_text(v);
    return QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v));
}

// SQL side of qz_fold(text, flags). NULL stays NULL, so the SQL around a call has to deal with it;
// compileComparison uses IS or a separate IS NOT NULL test.
void foldFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out = predicatesupport::fold(columnText(argv[0]), sqlite3_value_int(argv[1])).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// SQL side of qz_match(operator, flags, text, pattern), in the argument order compileComparison
// writes. A NULL text or pattern answers 0 and not NULL, so a NOT around the call becomes true for
// records without a value.
void matchFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto op = static_cast<PredicateOperator>(sqlite3_value_int(argv[0]));
    const bool match = predicatesupport::matchText(op, sqlite3_value_int(argv[1]), columnText(argv[2]),
                                                   columnText(argv[3]));
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// Binds by the type the variant holds, not by the column's kind, so attribute values need their
// stored form from toStore before they get here. Types without a case of their own are bound as
// their string form. SQLite copies text and blobs, since the local buffers are gone before the
// statement is stepped.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

// Column value of a kind, in the record representation.
QVariant readValue(sqlite3_stmt *stmt, int column, AttributeKind kind)
{
    // The type is asked for before the value is read, because reading may convert the value and
    // leave the type undefined.
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return QVariant();
    switch (kind) {
    case AttributeKind::text: {
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(t, sqlite3_column_bytes(stmt, column));
    }
    case AttributeKind::flag:
    case AttributeKind::boolean:
        return QVariant(sqlite3_column_int64(stmt, column) != 0);
    case AttributeKind::number:
    case AttributeKind::int64:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case AttributeKind::int16:
        return QVariant(int(sqlite3_column_int(stmt, column)));
    case AttributeKind::float32:
        return QVariant(sqlite3_column_double(stmt, column));
    case AttributeKind::decimal: {
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        auto d = tavrel::foundation::Decimal::fromString(
            QString::fromLatin1(t, sqlite3_column_bytes(stmt, column)));
        // Text that does not parse as a decimal reads as a null value and the fetch goes on.
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case AttributeKind::date:
        // The column holds seconds since 1970 in UTC, with a fraction: 1.5 becomes 1500 ms.
        // Rounding keeps a product such as 1499.9999 from losing a millisecond.
        return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(sqlite3_column_double(stmt, column) * 1000.0),
                                                       Qt::UTC));
    case AttributeKind::data: {
        const void *b = sqlite3_column_blob(stmt, column);
        return QVariant(QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(stmt, column)));
    }
    }
    return QVariant();
}

void bindAll(sqlite3_stmt *stmt, const QVariantList &params, int first = 1)
{
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, first + i, params[i]);
}

// Makes a cached statement ready for its next use on every way out of a scope. A statement stopped
// in the middle of its rows would keep its read open, and bindings left in place would hold memory
// or point to a caller's buffer.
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

const EntityDescription *entityOfKindText(const unsigned char *text, int bytes)
{
    const QString name = QString::fromLatin1(reinterpret_cast<const char *>(text), bytes);
    return EntityDescription::named(name);
}

// --- predicate to SQL ---

int foldFlagsOf(const PredicateNode &n)
{
    return (n.caseInsensitive ? predicatesupport::foldCase : 0)
           | (n.diacriticInsensitive ? predicatesupport::foldDiacritics : 0);
}

bool compileNode(const PredicateNode &n, const EntityDescription &entity, QString &sql, QVariantList &params,
                 QString &error);

// Appends one comparison to sql and its values to params, in the order of their question marks.
// Only names found among the entity's attributes enter the text; values are bound. Each form
// yields 0 or 1 and not NULL, because NOT over NULL is NULL in SQL and would drop records with an
// empty column from a negated predicate. After a false answer sql and params may hold fragments
// and must be discarded.
bool compileComparison(const PredicateNode &n, const EntityDescription &entity, QString &sql, QVariantList &params,
                       QString &error)
{
    const AttributeDescription *attribute = entity.attribute(n.lhs.keyPath);
    if (!attribute) {
        error = QStringLiteral("unknown key '%1' for entity '%2'").arg(n.lhs.keyPath, entity.name());
        return false;
    }
    const AttributeKind kind = attribute->kind;
    const QString column = Layout::quoted(attribute->name);
    const int flags = kind == AttributeKind::text ? foldFlagsOf(n) : 0;
    const QString expr = flags ? QStringLiteral("qz_fold(%1,%2)").arg(column).arg(flags) : column;
    // Brings one predicate value into the form the column is compared in. With folding, the value
    // is folded once here and the column by qz_fold for each row, both through
    // predicatesupport::fold. A null comes out as an empty variant, which each operator below
    // treats in its own way.
    auto parameter = [&](const QVariant &raw, QVariant &out) {
        const std::optional<QVariant> v = coerceToKind(raw, kind);
        if (!v) {
            error = QStringLiteral("value does not fit key '%1'").arg(attribute->name);
            return false;
        }
        if (v->isNull()) {
            out = QVariant();
            return true;
        }
        out = flags ? QVariant(predicatesupport::fold(v->toString(), flags)) : predicatesupport::toStore(kind, *v);
        return true;
    };
    QVariant value;
    switch (n.op) {
    case PredicateOperator::equal:
    case PredicateOperator::notEqual: {
        if (!parameter(n.rhs.value, value))
            return false;
        const bool eq = n.op == PredicateOperator::equal;
        if (value.isNull()) {
            sql += column + (eq ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
            return true;
        }
        // IS and IS NOT treat NULL as an ordinary value: a record with an empty column counts as
        // not equal to 5, where <> would give NULL and leave it out.
        sql += expr + (eq ? QStringLiteral(" IS ?") : QStringLiteral(" IS NOT ?"));
        params.append(value);
        return true;
    }
    case PredicateOperator::less:
    case PredicateOperator::lessEqual:
    case PredicateOperator::greater:
    case PredicateOperator::greaterEqual: {
        if (!parameter(n.rhs.value, value))
            return false;
        if (value.isNull()) {
            sql += QStringLiteral("0");
            return true;
        }
        // The index counts from less, so these four operators must follow one another in
        // PredicateOperator in the order of this table; lessEqual gives 1 and "<=".
        static const char *const ops[] = {"<", "<=", ">", ">="};
        const char *op = ops[int(n.op) - int(PredicateOperator::less)];
        sql += QStringLiteral("(%1 IS NOT NULL AND %2 %3 ?)").arg(column, expr, QLatin1String(op));
        params.append(value);
        return true;
    }
    case PredicateOperator::in: {
        QStringList marks;
        for (const QVariant &raw : n.rhs.values) {
            if (!parameter(raw, value))
                return false;
            // A null in the list matches nothing and gets no mark. The values 3, null, 5 become IN
            // (?,?) with two parameters; an empty list, or one of nulls alone, becomes 0.
            if (value.isNull())
                continue;
            marks.append(QStringLiteral("?"));
            params.append(value);
        }
        if (marks.isEmpty()) {
            sql += QStringLiteral("0");
            return true;
        }
        sql += QStringLiteral("(%1 IS NOT NULL AND %2 IN (%3))").arg(column, expr, marks.join(u','));
        return true;
    }
    case PredicateOperator::between: {
        // Needs two entries in rhs.values, the lower bound first. BETWEEN includes both bounds and
        // matches nothing if the first is larger.
        QVariant lo, hi;
        if (!parameter(n.rhs.values[0], lo) || !parameter(n.rhs.values[1], hi))
            return false;
        if (lo.isNull() || hi.isNull()) {
            sql += QStringLiteral("0");
            return true;
        }
        sql += QStringLiteral("(%1 IS NOT NULL AND %2 BETWEEN ? AND ?)").arg(column, expr);
        params.append(lo);
        params.append(hi);
        return true;
    }
    case PredicateOperator::contains:
    case PredicateOperator::beginsWith:
    case PredicateOperator::endsWith:
    case PredicateOperator::like:
    case PredicateOperator::matches: {
        if (kind != AttributeKind::text) {
            error = QStringLiteral("text operator on key '%1', which holds no text").arg(attribute->name);
            return false;
        }
        if (n.rhs.value.isNull()) {
            sql += QStringLiteral("0");
            return true;
        }
        const QString pattern = n.rhs.value.toString();
        // A plain contains runs on SQLite's own instr, which spares decoding each text for
        // qz_match.
        if (n.op == PredicateOperator::contains && flags == 0) {
            sql += QStringLiteral("(%1 IS NOT NULL AND instr(%1, ?) > 0)").arg(column);
            params.append(pattern);
            return true;
        }
        sql += QStringLiteral("qz_match(%1,%2,%3,?)").arg(int(n.op)).arg(foldFlagsOf(n)).arg(column);
        params.append(pattern);
        return true;
    }
    }
    error = QStringLiteral("unsupported operator");
    return false;
}

// Walks the predicate tree and appends its SQL in reading order, so params match the question
// marks from left to right. Groups get parentheses because compileFilter joins the result to the
// kind test with AND; a bare OR would let records of other kinds through.
bool compileNode(const PredicateNode &n, const EntityDescription &entity, QString &sql, QVariantList &params,
                 QString &error)
{
    switch (n.type) {
    case PredicateNode::Type::truePredicate:
        sql += QStringLiteral("1");
        return true;
    case PredicateNode::Type::falsePredicate:
        sql += QStringLiteral("0");
        return true;
    case PredicateNode::Type::notPredicate:
        sql += QStringLiteral("NOT (");
        if (!compileNode(*n.children.front(), entity, sql, params, error))
            return false;
        sql += u')';
        return true;
    case PredicateNode::Type::andPredicate:
    case PredicateNode::Type::orPredicate: {
        // An empty AND is true and an empty OR is false, the neutral value of each.
        if (n.children.empty()) {
            sql += n.type == PredicateNode::Type::andPredicate ? QStringLiteral("1") : QStringLiteral("0");
            return true;
        }
        sql += u'(';
        bool first = true;
        for (const auto &c : n.children) {
            if (!first)
                sql += n.type == PredicateNode::Type::andPredicate ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            first = false;
            if (!compileNode(*c, entity, sql, params, error))
                return false;
        }
        sql += u')';
        return true;
    }
    case PredicateNode::Type::comparison:
        return compileComparison(n, entity, sql, params, error);
    }
    return false;
}

// The secondary indexes of the records table: uid look-ups, the kind with
// the flags every list tests, the sidebar's date and reference columns, and
// the busy mark an opening looks for (almost never set: without the index
// that look-up read every record).
struct RecordIndex
{
    const char *name;
    const char *columns;
};

// open looks for these by name alone. A new entry is built at the next opening, but changed
// columns under an old name go unnoticed in existing files, so a changed index needs a new name
// and a drop of the old one in open. Bulk saves drop and rebuild the whole list.
const std::array<RecordIndex, 9> &recordIndexes()
{
    static const std::array<RecordIndex, 9> indexes{{
        {"records_uid", "uid"},
        {"records_kind", "kind, deleted_, archived"},
        {"records_date", "date"},
        // A kind's lists in date order with the flags their predicates test, so a sidebar list
        // or count reads the index alone. The row key right after the date is the tie order
        // every fetch asks for; behind the flags it would cost a sort step per list.
        {"records_kind_date_pk", "kind, date, pk, deleted_, archived, confirmed"},
        {"records_paymentDate", "paymentDate"},
        {"records_importGroupDate", "importGroupDate"},
        {"records_contact", "contact"},
        {"records_category", "category"},
        {"records_busy", "busy, kind"},
    }};
    return indexes;
}

QString createIndexSql(const RecordIndex &index)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON records(%2)")
        .arg(QLatin1String(index.name), QLatin1String(index.columns));
}

// A connection to the store file with the collations and functions the
// schema and the compiled predicates name. On failure db may still hold a
// handle that carries the error; the caller closes it.
bool openConnection(const QString &path, int flags, sqlite3 *&db)
{
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK)
        return false;
    sqlite3_extended_result_codes(db, 1);
    // Another connection's lock is waited for up to 5000 ms before a call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // Registered before any statement touches a decimal column, because the table's own
    // declaration names QZDECIMAL. SQLite keeps these registrations per connection, so each new
    // connection needs them again.
    sqlite3_create_collation_v2(db, "QZDECIMAL", SQLITE_UTF8, nullptr, decimalCollation, nullptr);
    sqlite3_create_collation_v2(db, "QZLOCALIZED", SQLITE_UTF8, nullptr, localizedCollation, nullptr);
    sqlite3_create_function_v2(db, "qz_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_match", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, matchFunction,
                               nullptr, nullptr, nullptr);
    return true;
}

// A save of at least this many new records into an empty table (a store
// rebuilt from the transactions) builds the indexes once afterwards, from
// sorted keys, instead of growing all of them row by row.
constexpr std::size_t kBulkInsertRows = 1000;

} // namespace

// --- Impl ---

RecordStore::Impl::~Impl()
{
    closeConnection();
}

// open turns false first, so hasValidStores, which takes no lock, stops answering true. Statements
// are finalized before the connection, as sqlite3_close_v2 would otherwise keep it alive until the
// last of them is gone. A second call finds empty caches and a null db and has nothing left to
// release.
void RecordStore::Impl::closeConnection()
{
    std::lock_guard guard(lock);
    open = false;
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

// SQLite keeps only the message of the latest call on the connection, so this must be read before
// a rollback or any other call.
QString RecordStore::Impl::lastError() const
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("store is closed");
}

// Runs SQL without parameters and drops any rows. It takes no lock: callers hold it, except open,
// whose store nobody else has yet. SQLite allocates the message, so it is freed here once it has
// been copied.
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

// Hands out a prepared statement for the text, from the cache if the same text was used before.
// The cache owns it, so callers reset it but must not finalize it. A later call may empty the
// cache, so a caller has to be done with one statement before asking for the next.
sqlite3_stmt *RecordStore::Impl::statement(const QString &sql, QString &error)
{
    if (!db) {
        error = QStringLiteral("store is closed");
        return nullptr;
    }
    if (sqlite3_stmt *cached = statements.value(sql))
        return cached;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        error = lastError();
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Predicates with many IN values make many distinct texts; keep the cache bounded.
    if (statements.size() > 256) {
        // Runs before the insert, so the new statement survives. With 257 texts cached, the next
        // new one leaves a cache of one.
        for (sqlite3_stmt *s : std::as_const(statements))
            sqlite3_finalize(s);
        statements.clear();
    }
    statements.insert(sql, stmt);
    return stmt;
}

// Runs a cached statement and calls onRow with it for its rows. The caller holds the lock. onRow
// must not ask for another statement, since that could finalize the running one. If a step fails
// midway the answer is false, but rows already handed over stay with the caller.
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

// One insert statement per kind, kept apart from the text cache: emptying that cache leaves them
// alone, and a save finds them by kind instead of by a long SQL text.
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

// Builds the text after WHERE. The kind test is left out only for the base entity with its
// subentities, which spans all records. For another entity and a predicate testing a key a for
// equality with 3 the result is kind = ? AND "a" IS ?. The kind's name is appended before the
// predicate's values because its question mark comes first. With nothing to test the text is 1,
// which keeps the surrounding SQL valid.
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
        parts.append(where);
    }
    out.sql = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    return true;
}

// Builds the text after ORDER BY. Sorting by date descending gives "date" DESC,pk DESC; no
// descriptor gives pk ASC. Row keys are unique, so the order is total and pages cut by limit and
// offset neither overlap nor skip while the records stay unchanged. selectDictionaries depends on
// pk being the last term.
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
        // The localized collation is for text keys; a decimal key keeps the collation its column
        // declares.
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

// Fetches rows with all their values or, with keysOnly, just key and kind. For an entity other
// than the base, the filter must confine the rows to that kind, as compileFilter does: columns are
// then read by position, and a fetch of keys takes the kind for granted.
bool RecordStore::Impl::select(const EntityDescription &entity, const SqlFilter &filter, const QString &orderBy,
                               int limit, int offset, std::vector<StoreRow> &rows, QString &error, bool keysOnly)
{
    std::lock_guard guard(lock);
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
    // SQLite takes OFFSET only together with LIMIT, and a negative limit means none: limit 0 with
    // offset 20 gives LIMIT -1 OFFSET 20.
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    // Remembers the entity of the previous row, so a run of rows of one known kind needs a single
    // look-up by name.
    const EntityDescription *lastEntity = nullptr;
    QByteArray lastKind;
    return eachRow(sql, filter.parameters, error, [&](sqlite3_stmt *stmt) {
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
        // LIMIT has already counted such a row, so a page may come back shorter than asked for.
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
            // The base select lists the columns of every kind after pk and kind, so each attribute
            // is found through the kind's map, shifted by 2. A kind's own select lists its
            // attributes in order and needs no map.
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

// Sorted keys with the same paging as select. The kind is not read, so rows of a kind unknown to
// the model are not left out here.
bool RecordStore::Impl::selectKeys(const SqlFilter &filter, const QString &orderBy, int limit, int offset,
                                   std::vector<qint64> &pks, QString &error)
{
    QString sql = QStringLiteral("SELECT pk FROM records WHERE %1 ORDER BY %2").arg(filter.sql, orderBy);
    if (limit > 0 || offset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit > 0 ? limit : -1).arg(std::max(0, offset));
    return readKeys(sql, filter, pks, error);
}

// Gives the keys in no set order, which spares SQLite a sort.
bool RecordStore::Impl::selectPks(const SqlFilter &filter, std::vector<qint64> &pks, QString &error)
{
    return readKeys(QStringLiteral("SELECT pk FROM records WHERE ") + filter.sql, filter, pks, error);
}

bool RecordStore::Impl::readKeys(const QString &sql, const SqlFilter &filter, std::vector<qint64> &pks,
                                 QString &error)
{
    std::lock_guard guard(lock);
    return eachRow(sql, filter.parameters, error,
                   [&](sqlite3_stmt *stmt) { pks.push_back(sqlite3_column_int64(stmt, 0)); });
}

bool RecordStore::Impl::count(const SqlFilter &filter, qint64 &result, QString &error)
{
    std::lock_guard guard(lock);
    sqlite3_stmt *stmt = statement(QStringLiteral("SELECT COUNT(*) FROM records WHERE ") + filter.sql, error);
    if (!stmt)
        return false;
    Reset reset{stmt};
    bindAll(stmt, filter.parameters);
    // COUNT(*) gives one row even if nothing matches, so anything but a row is a failure.
    if (sqlite3_step(stmt) != SQLITE_ROW) {
        error = lastError();
        return false;
    }
    result = sqlite3_column_int64(stmt, 0);
    return true;
}

// Fetches chosen columns as maps, optionally grouped and counted. Without keys or groups all
// attributes are fetched. Group keys missing from the request are added, so each map shows which
// group it belongs to. An unknown key fails before any row is appended to out.
bool RecordStore::Impl::selectDictionaries(const EntityDescription &entity, const FetchRequest &request,
                                           const SqlFilter &filter, const QString &orderBy, QList<QVariantMap> &out,
                                           QString &error)
{
    std::lock_guard guard(lock);
    QStringList keys = request.propertiesToFetch;
    if (keys.isEmpty() && request.propertiesToGroupBy.isEmpty()) {
        for (const AttributeDescription &a : entity.attributes())
            keys.append(a.name);
    }
    for (const QString &g : request.propertiesToGroupBy)
        if (!keys.contains(g))
            keys.append(g);
    std::vector<const AttributeDescription *> attributes;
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
    QString sql = QStringLiteral("SELECT %1 FROM records WHERE %2").arg(columns.join(u','), filter.sql);
    if (!request.propertiesToGroupBy.isEmpty()) {
        QStringList groups;
        // Each group key is in keys by now and was found above, so this look-up does not give
        // null.
        for (const QString &g : request.propertiesToGroupBy)
            groups.append(Layout::quoted(entity.attribute(g)->name));
        sql += QStringLiteral(" GROUP BY ") + groups.join(u',');
        // Groups have no row key; order by the requested keys only.
        QString order = orderBy;
        // Removes the tie term compileOrder puts last. "date" ASC,pk ASC loses six characters and
        // then the comma; pk ASC alone leaves an empty text and so no ORDER BY.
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
    return eachRow(sql, filter.parameters, error, [&](sqlite3_stmt *stmt) {
        QVariantMap row;
        for (size_t i = 0; i < attributes.size(); ++i)
            row.insert(attributes[i]->name, readValue(stmt, int(i), attributes[i]->kind));
        if (!request.countKey.isEmpty())
            row.insert(request.countKey, qlonglong(sqlite3_column_int64(stmt, int(attributes.size()))));
        out.append(row);
    });
}

// Reads through the base entity, whose select spans the columns of all kinds, because the record's
// kind is not known beforehand. A key without a row, or with a kind unknown to the model, is an
// error.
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

// Applies the writes, in the given order, and the journal changes in one transaction, so a save is
// stored whole or not at all. On failure error holds the cause and the changes are rolled back.
// journal->addedId means something only if the answer is true.
bool RecordStore::Impl::write(const std::vector<StoreWrite> &writes, QString &error, JournalWrite *journal)
{
    std::lock_guard guard(lock);
    if (!db) {
        error = QStringLiteral("store is closed");
        return false;
    }
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the writes.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    const Layout &l = layout();
    // The cause is stored before the rollback, whose own error goes to ignored and so cannot
    // replace it.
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
    // 999 inserts into an empty table keep the indexes; 1000 drop and rebuild them. During a bulk
    // load a single insert is enough to drop them. The table itself is looked at last, and only
    // for large saves.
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
            // Without changed attributes the SET list would be empty, which is no valid SQL, so
            // the write is skipped.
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
            // allValues, if set, stands in for values. Either must hold one value per attribute,
            // in the entity's attribute order.
            const std::vector<QVariant> &values = w.allValues ? *w.allValues : w.values;
            for (size_t i = 0; i < entity.attributes().size(); ++i)
                bindValue(stmt, p++, predicatesupport::toStore(entity.attributes()[i].kind, values[i]));
        } else if (w.type == StoreWrite::Type::update) {
            // values runs parallel to indexes: with indexes 2 and 5, values[1] belongs to
            // attribute 5. The key is bound last, as WHERE follows SET.
            for (size_t j = 0; j < w.indexes.size(); ++j)
                bindValue(stmt, p++,
                          predicatesupport::toStore(entity.attributes()[size_t(w.indexes[j])].kind, w.values[j]));
            sqlite3_bind_int64(stmt, p++, w.pk);
        } else {
            sqlite3_bind_int64(stmt, p++, w.pk);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(lastError());
    }
    // Built before the commit, so other connections do not see the table without its indexes.
    // During a bulk load this is left to endBulkLoad.
    if (bulk && !bulkLoading) {
        for (const RecordIndex &index : recordIndexes())
            if (!exec(createIndexSql(index).toUtf8().constData(), error))
                return fail(error);
    }
    // Part of the same transaction, so a new entry is stored together with the records of its save
    // or not at all.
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
            // Read right after this insert, because each record insert also sets this value, to
            // its pk.
            journal->addedId = sqlite3_last_insert_rowid(db);
        }
    }
    // A COMMIT that fails, for instance as busy, can leave the transaction open, and the next
    // BEGIN would then fail without this rollback.
    if (!exec("COMMIT", error)) {
        QString ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    // Changed only after the commit, so a save that was rolled back leaves the mark in place.
    if (inserts > 0)
        recordsKnownEmpty = false;
    return true;
}

// --- RecordStore ---

RecordStore::RecordStore() : m_impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
RecordStore::~RecordStore() = default;

// Lists the entries by ascending id; one without a mark gets -1. If reading fails, the entries
// read so far are returned and error is set. On success error is left as it was, so a caller must
// clear it beforehand to tell the two apart.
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

// A failure answers false, the same as a filled table, so write then takes its ordinary path.
bool RecordStore::Impl::isRecordsTableEmpty()
{
    QString message;
    sqlite3_stmt *stmt = statement(QStringLiteral("SELECT 1 FROM records LIMIT 1"), message);
    if (!stmt)
        return false;
    Reset reset{stmt};
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// A store known to be empty answers without a query, until the first committed insert. A closed
// store or a failed query also answers false, so false alone does not prove that the uid is
// absent.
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

// Streams chosen columns of the matching records to row, one record at a time, without collecting
// them. It reads through a connection of its own and does not hold the store's lock, so a slow
// callback does not keep other calls waiting. Rows come in no set order, and the request's limit,
// offset and grouping are not used. If row answers false the scan ends early and counts as a
// success.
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
    // Declared before the finalize guard below and so run after it: the statement goes first, then
    // the connection. It also closes a handle left by a failed open.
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
    // One vector serves all rows, so row has to copy what it wants to keep.
    std::vector<QVariant> values(attributes.size());
    if (stepRows(stmt, filter.parameters, [&] {
            for (size_t i = 0; i < attributes.size(); ++i)
                values[i] = readValue(stmt, int(i), attributes[i]->kind);
            return row(values);
        }) != SQLITE_DONE)
        return sqliteFailed();
    return true;
}

// Only sets the flag. The next save with inserts drops the indexes, and they stay away until
// endBulkLoad, so queries in between, uid look-ups included, read the table itself.
void RecordStore::beginBulkLoad()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->bulkLoading = true;
}

// Builds all indexes in one transaction. If no bulk load was begun it answers true and does
// nothing. The flag is cleared even if building fails; the records remain, and the next open
// creates the missing indexes.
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
        if (built && d.exec("COMMIT", message))
            return true;
        QString ignored;
        d.exec("ROLLBACK", ignored);
    }
    if (error)
        *error = message;
    return false;
}

// Sets the mark of the given entries in one transaction, so either all of them change or none. An
// id without an entry is no error.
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

// Reads the flag without the lock, so the store may have been closed by the time the answer is
// used.
bool RecordStore::hasValidStores() const
{
    return m_impl->open.load() && !m_path.isEmpty();
}

// The object itself stays valid; later fetches and saves fail with "store is closed".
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
        // If this query cannot be prepared, model stays empty and the file is refused below.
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
    // Compares only columns both sides have; missing ones are added below, and extra ones in the
    // file are left alone. A file that holds REAL where the model declares TEXT is refused. A
    // column without a declared type reports an empty one, which matches an empty declaration.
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
        // An INTEGER PRIMARY KEY is SQLite's rowid itself, so look-ups by pk need no further
        // index.
        QStringList defs{QStringLiteral("pk INTEGER PRIMARY KEY"), QStringLiteral("kind TEXT NOT NULL")};
        for (const StoreColumn &c : l.columns)
            defs.append((Layout::quoted(c.name) + u' ' + c.declaration).trimmed());
        statements << QStringLiteral("CREATE TABLE records (%1)").arg(defs.join(u','));
    } else {
        // Records already in the table read null in an added column.
        for (const StoreColumn &c : l.columns)
            if (!existing.contains(c.name))
                statements << QStringLiteral("ALTER TABLE records ADD COLUMN %1")
                                  .arg((Layout::quoted(c.name) + u' ' + c.declaration).trimmed());
    }
    // An index this version no longer keeps (see recordIndexes()).
    if (indexes.contains(QStringLiteral("records_kind_date")))
        statements << QStringLiteral("DROP INDEX IF EXISTS records_kind_date");
    // Queued after the columns, since an index may name one that is only now being added; the
    // statements run in list order.
    for (const RecordIndex &index : recordIndexes())
        if (!indexes.contains(QLatin1String(index.name)))
            statements << createIndexSql(index);
    if (model != QLatin1String(kModelIdentifier))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('model', '%1')")
                          .arg(QLatin1String(kModelIdentifier));
    if (version != QString::number(kModelVersion))
        statements << QStringLiteral("INSERT OR REPLACE INTO store_meta(key, value) VALUES('version', '%1')")
                          .arg(kModelVersion);
    // A file this process may not write still fails here, as it did when
    // every opening wrote.
    if (!statements.isEmpty() || sqlite3_db_readonly(d.db, "main") != 0) {
        // SQLite may open a write-protected file read-only despite the read-write flag. BEGIN
        // IMMEDIATE asks for the write lock and so fails on such a file, even with no statement to
        // run.
        if (!d.exec("BEGIN IMMEDIATE", error)) {
            d.closeConnection();
            return setError(OpenError::damaged, error);
        }
        for (const QString &s : std::as_const(statements)) {
            // A failing statement rolls back the ones before it, so the file keeps its former
            // schema.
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
        // Keys continue above the highest one stored: 41 gives 42. An empty table gives 0 + 1,
        // which is how emptiness is recognised on the next line.
        d.nextPk = sqlite3_column_int64(stmt, 0) + 1;
        d.recordsKnownEmpty = d.nextPk == 1;
    }
    // Set last, so hasValidStores turns true only once the schema and the next key are ready.
    d.open = true;
    return store;
}

} // namespace tavrel::model
