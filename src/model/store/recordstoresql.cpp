#include "model/store/recordstoresql.h"

#include <QFile>

#include <cmath>
#include <cstring>

#include "model/predicates/predicatesupport.h"
#include "model/store/textindex.h"

namespace tavrel::model::storesql {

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


const Layout &layout()
{
    static const Layout l;
    return l;
}

namespace {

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
    auto split = [](const char *s, int n) {
        Parts p;
        int i = 0;
        if (i < n && (s[i] == '-' || s[i] == '+')) {
            p.negative = s[i] == '-';
            ++i;
        }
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
        while (p.fracLen > 0 && p.fracBegin[p.fracLen - 1] == '0')
            --p.fracLen;
        p.ok = i == n;
        if (p.intLen == 0 && p.fracLen == 0)
            p.negative = false;  // -0 is 0
        return p;
    };
    const Parts x = split(a, na), y = split(b, nb);
    if (!x.ok || !y.ok) {
        const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
        return c != 0 ? c : na - nb;
    }
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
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
    return x.negative ? -m : m;
}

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
    const unsigned char *t = sqlite3_value_text(v);
    return QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v));
}

void foldFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out = predicatesupport::fold(columnText(argv[0]), sqlite3_value_int(argv[1])).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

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

} // namespace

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

QVariant readValue(sqlite3_stmt *stmt, int column, AttributeKind kind)
{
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
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case AttributeKind::date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(sqlite3_column_double(stmt, column) * 1000.0),
                                                       Qt::UTC));
    case AttributeKind::data: {
        const void *b = sqlite3_column_blob(stmt, column);
        return QVariant(QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(stmt, column)));
    }
    }
    return QVariant();
}

void bindAll(sqlite3_stmt *stmt, const QVariantList &params, int first)
{
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, first + i, params[i]);
}

const EntityDescription *entityOfKindText(const unsigned char *text, int bytes)
{
    const QString name = QString::fromLatin1(reinterpret_cast<const char *>(text), bytes);
    return EntityDescription::named(name);
}

const std::array<RecordIndex, 12> &recordIndexes()
{
    // Most begin with the kind and carry the flags the lists and the
    // sidebar's counts test (deleted_, archived, confirmed), so that a count
    // or grouped count of one kind's live records reads one narrow index and
    // no record: a record row is wide, and reaching every document's row
    // from an index costs a page read per document, which no page cache of a
    // large library holds.
    static const std::array<RecordIndex, 12> indexes{{
        {"records_uid", "uid"},
        {"records_kind_flags", "kind, deleted_, archived, confirmed"},
        {"records_date", "date"},
        // A kind's lists in date order with the flags their predicates test, so a sidebar list
        // or count reads the index alone (the busy mark for the undated ones). The row key
        // right after the date is the tie order every fetch asks for; behind the flags it would
        // cost a sort step per list. The uid last: the list announces its documents by uid,
        // which would otherwise read every listed row of the wide table.
        {"records_kind_date_flags_uid", "kind, date, pk, deleted_, archived, confirmed, busy, uid"},
        // Also what "not paid" tests beside the payment date. The amount in
        // byte order: the index only hands it to that test and never orders
        // by it, and a connection without the decimal collation (a tool, a
        // test) can still write the table.
        {"records_kind_paymentDate",
         "kind, paymentDate, doctype, gross COLLATE BINARY, deleted_, archived, confirmed, busy"},
        // The newest import is the first row of the kind in this order.
        {"records_kind_importGroupDate", "kind, importGroupDate, pk, deleted_, archived"},
        {"records_kind_contact", "kind, contact, deleted_, archived, confirmed"},
        {"records_kind_category", "kind, category, deleted_, archived, confirmed"},
        {"records_kind_tagsJson", "kind, tagsJson, deleted_, archived, confirmed"},
        {"records_kind_star", "kind, star, deleted_, archived"},
        {"records_kind_asset", "kind, asset, deleted_, archived"},
        {"records_busy", "busy, kind"},
    }};
    return indexes;
}

const QStringList &retiredRecordIndexes()
{
    static const QStringList names{
        QStringLiteral("records_kind_date"),      QStringLiteral("records_kind_date_pk"),
        QStringLiteral("records_kind"),           QStringLiteral("records_paymentDate"),
        QStringLiteral("records_importGroupDate"), QStringLiteral("records_contact"),
        QStringLiteral("records_category"),       QStringLiteral("records_kind_date_flags")};
    return names;
}

QString createIndexSql(const RecordIndex &index)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON records(%2)")
        .arg(QLatin1String(index.name), QLatin1String(index.columns));
}

bool openConnection(const QString &path, int flags, sqlite3 *&db)
{
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK)
        return false;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_collation_v2(db, "QZDECIMAL", SQLITE_UTF8, nullptr, decimalCollation, nullptr);
    sqlite3_create_collation_v2(db, "QZLOCALIZED", SQLITE_UTF8, nullptr, localizedCollation, nullptr);
    sqlite3_create_function_v2(db, "qz_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_match", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, matchFunction,
                               nullptr, nullptr, nullptr);
    textindex::registerFunctions(db);
    return true;
}

} // namespace tavrel::model::storesql
