/*
 * Turns a predicate tree into an SQL condition, written as text with ? marks, and a list of the
 * values for those marks. The walk is recursive: AND and OR nodes first try to gather their text
 * searches for the text index, and what cannot be gathered is compiled child by child down to
 * single comparisons. Text and values are only ever appended, so each branch must add its values
 * in the order of its marks. A failed compile can leave both half written, and the caller must
 * then discard them.
 */
#include "model/store/recordstoresql.h"

#include <algorithm>
#include <optional>

#include "model/predicates/predicatesupport.h"
#include "model/store/textindex.h"

namespace tavrel::model::storesql {

namespace {

// --- predicate to SQL ---

int foldFlagsOf(const PredicateNode &n)
{
    return (n.caseInsensitive ? predicatesupport::foldCase : 0)
           | (n.diacriticInsensitive ? predicatesupport::foldDiacritics : 0);
}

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
    // Folding applies to text only. With flags at 0 the bare column stays in the SQL, so an
    // ordinary index on it remains usable; wrapped in qz_fold it would not be.
    const int flags = kind == AttributeKind::text ? foldFlagsOf(n) : 0;
    const QString expr = flags ? QStringLiteral("qz_fold(%1,%2)").arg(column).arg(flags) : column;
    // Converts one constant to the attribute's kind. Null is a success that leaves out null, so
    // each operator decides what null means; false means the value does not fit and error is set.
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
        // The constant is folded with the same flags as the column expression, otherwise the two
        // sides would be compared in different forms.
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
        // IS and IS NOT give 0 or 1 even for a NULL column, where = and <> give NULL. A row with
        // NULL therefore matches "not equal to 5": NULL IS NOT 5 is 1, while NULL <> 5 would drop
        // the row.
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
        // Nothing is less or greater than null. The literal 0 rather than NULL lets a surrounding
        // NOT turn it into 1.
        if (value.isNull()) {
            sql += QStringLiteral("0");
            return true;
        }
        static const char *const ops[] = {"<", "<=", ">", ">="};
        // Indexes the table by distance from less, so the four enumerators must stay consecutive
        // and in the table's order: greater is 2 steps on and gives ">".
        const char *op = ops[int(n.op) - int(PredicateOperator::less)];
        // The null test keeps the result at 0 or 1. For a NULL column it reads 0 AND NULL, which
        // is 0, so NOT around it yields 1 and the row is kept.
        sql += QStringLiteral("(%1 IS NOT NULL AND %2 %3 ?)").arg(column, expr, QLatin1String(op));
        params.append(value);
        return true;
    }
    case PredicateOperator::in: {
        QStringList marks;
        for (const QVariant &raw : n.rhs.values) {
            if (!parameter(raw, value))
                return false;
            // Nulls in the list are dropped, because a NULL inside IN turns every miss into NULL
            // instead of 0. The list 3, null, 7 becomes IN (?,?) with 3 and 7.
            if (value.isNull())
                continue;
            marks.append(QStringLiteral("?"));
            params.append(value);
        }
        // IN over an empty list, or one of nulls only, matches no row.
        if (marks.isEmpty()) {
            sql += QStringLiteral("0");
            return true;
        }
        sql += QStringLiteral("(%1 IS NOT NULL AND %2 IN (%3))").arg(column, expr, marks.join(u','));
        return true;
    }
    case PredicateOperator::between: {
        QVariant lo, hi;
        if (!parameter(n.rhs.values[0], lo) || !parameter(n.rhs.values[1], hi))
            return false;
        if (lo.isNull() || hi.isNull()) {
            sql += QStringLiteral("0");
            return true;
        }
        // Both bounds are included, and lo must be appended before hi. Bounds given in reverse,
        // such as 9 and 3, match nothing.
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
        // The index answers only when the comparison folds exactly as the index does. A pattern
        // that canMatch refuses falls through to qz_match below, which tests row by row.
        if (n.op == PredicateOperator::contains && flags == textindex::indexedFolding()
            && textindex::isIndexed(entity.kind(), attribute->name)) {
            const QString folded = predicatesupport::fold(pattern, flags);
            if (textindex::canMatch(folded)) {
                // The index gets the folded pattern, while the qz_match text carries the pattern
                // as given, since that function receives the flags along with it.
                textindex::appendAll({{{attribute->name},
                                       folded,
                                       QStringLiteral("qz_match(%1,%2,%3,?)").arg(int(n.op)).arg(flags).arg(column),
                                       {pattern}}},
                                     sql, params);
                return true;
            }
        }
        // An exact search needs no folding, so the built-in instr does it without converting each
        // row's text for qz_match. Both %1 markers are filled by the one column argument.
        if (n.op == PredicateOperator::contains && flags == 0) {
            sql += QStringLiteral("(%1 IS NOT NULL AND instr(%1, ?) > 0)").arg(column);
            params.append(pattern);
            return true;
        }
        // No null test is needed here: matchFunction returns 0 when the column is NULL. The
        // operator travels as its integer value and is cast back there.
        sql += QStringLiteral("qz_match(%1,%2,%3,?)").arg(int(n.op)).arg(foldFlagsOf(n)).arg(column);
        params.append(pattern);
        return true;
    }
    }
    error = QStringLiteral("unsupported operator");
    return false;
}


// The folded pattern of a comparison the text index can answer, or nothing.
std::optional<QString> indexedPattern(const PredicateNode &n, const EntityDescription &entity)
{
    if (n.type != PredicateNode::Type::comparison || n.op != PredicateOperator::contains
        || foldFlagsOf(n) != textindex::indexedFolding() || n.lhs.type != PredicateExpression::Type::keyPath
        || n.rhs.type != PredicateExpression::Type::constant || n.rhs.value.isNull())
        return std::nullopt;
    const AttributeDescription *attribute = entity.attribute(n.lhs.keyPath);
    // An unknown key gives nothing here rather than an error; the node is then compiled the usual
    // way, where compileComparison reports it.
    if (!attribute || attribute->kind != AttributeKind::text || !textindex::isIndexed(entity.kind(), attribute->name))
        return std::nullopt;
    QString folded = predicatesupport::fold(n.rhs.value.toString(), textindex::indexedFolding());
    if (!textindex::canMatch(folded))
        return std::nullopt;
    return folded;
}

// Adds one indexed comparison to the search of its pattern among searches.
void addIndexedComparison(const PredicateNode &n, const EntityDescription &entity, const QString &folded,
                          QList<textindex::TextSearch> &searches)
{
    auto search = std::find_if(searches.begin(), searches.end(),
                               [&](const textindex::TextSearch &s) { return s.foldedPattern == folded; });
    if (search == searches.end())
        search = searches.insert(searches.end(), textindex::TextSearch{{}, folded, {}, {}});
    // The attribute is used without a check, so call this only for a node that indexedPattern
    // accepted with the same entity.
    const QString column = entity.attribute(n.lhs.keyPath)->name;
    search->columns.append(column);
    // Builds one qz_match per column, joined by OR, each with its own mark. Two columns give two
    // marks and two values, so the text and the parameter list must grow together.
    search->fallbackSql += QStringLiteral("%1qz_match(%2,%3,%4,?)")
                               .arg(search->fallbackSql.isEmpty() ? QString() : QStringLiteral(" OR "))
                               .arg(int(PredicateOperator::contains))
                               .arg(textindex::indexedFolding())
                               .arg(Layout::quoted(column));
    search->fallbackParameters.append(n.rhs.value.toString());
}

// The node as one text search when it is nothing but one text sought in
// indexed columns: such a comparison, or an OR of them (a search word).
std::optional<textindex::TextSearch> indexedSearch(const PredicateNode &n, const EntityDescription &entity)
{
    QList<textindex::TextSearch> searches;
    if (const std::optional<QString> folded = indexedPattern(n, entity)) {
        addIndexedComparison(n, entity, *folded, searches);
    } else if (n.type == PredicateNode::Type::orPredicate && !n.children.empty()) {
        for (const auto &child : n.children) {
            const std::optional<QString> folded = indexedPattern(*child, entity);
            // One alternative the index cannot answer rules out the whole OR, since rows matching
            // only that alternative would be lost.
            if (!folded)
                return std::nullopt;
            addIndexedComparison(*child, entity, *folded, searches);
        }
    }
    // A TextSearch holds a single pattern. "tax" in title or notes makes one search with two
    // columns and passes; "tax" or "rent" makes two and is left to the normal path.
    if (searches.size() != 1)
        return std::nullopt;
    return searches.front();
}

// An OR whose alternatives look for one text in several indexed columns (a
// search word in the text, notes, title...) asks the index once for all of
// them rather than once per column; an AND of several such searches (the
// words of a search) asks it once for all words, so the index intersects
// them. Nothing when there is nothing to gather; the node is then compiled
// as it stands.
std::optional<bool> compileIndexedSearches(const PredicateNode &n, const EntityDescription &entity, QString &sql,
                                           QVariantList &params, QString &error)
{
    const bool isAnd = n.type == PredicateNode::Type::andPredicate;
    QList<textindex::TextSearch> searches;
    std::vector<const PredicateNode *> others;
    for (const auto &child : n.children) {
        if (isAnd) {
            if (std::optional<textindex::TextSearch> search = indexedSearch(*child, entity))
                searches.append(*search);
            else
                others.push_back(child.get());
        } else if (const std::optional<QString> folded = indexedPattern(*child, entity)) {
            addIndexedComparison(*child, entity, *folded, searches);
        } else {
            others.push_back(child.get());
        }
    }
    // An AND needs two searches to gain anything, an OR one pattern sought in two columns. An AND
    // with a single search word returns nothing here, and that word's OR is gathered when
    // compileNode reaches it. Up to this point sql and params are untouched, which the caller
    // relies on to compile the node afresh.
    const bool gathers = isAnd ? searches.size() > 1
                               : std::any_of(searches.begin(), searches.end(),
                                             [](const textindex::TextSearch &s) { return s.columns.size() > 1; });
    if (!gathers)
        return std::nullopt;
    const QString joiner = isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    sql += u'(';
    if (isAnd) {
        textindex::appendAll(searches, sql, params);
    } else {
        bool first = true;
        for (const textindex::TextSearch &search : std::as_const(searches)) {
            if (!first)
                sql += joiner;
            first = false;
            // Each pattern gets its own call, because several searches in one call are
            // intersected, which would turn this OR into an AND.
            textindex::appendAll({search}, sql, params);
        }
    }
    for (const PredicateNode *other : others) {
        // The joiner needs no first-item check: gathering guarantees that at least one search was
        // written before it. Moving the other children behind the searches does not change the
        // result of an AND or OR.
        sql += joiner;
        if (!compileNode(*other, entity, sql, params, error))
            return false;
    }
    sql += u')';
    return true;
}

} // namespace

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
        // The parentheses make NOT cover the whole child. This inverts correctly because the
        // comparisons written here yield 0 or 1 for NULL columns too.
        sql += QStringLiteral("NOT (");
        if (!compileNode(*n.children.front(), entity, sql, params, error))
            return false;
        sql += u')';
        return true;
    case PredicateNode::Type::orPredicate:
    case PredicateNode::Type::andPredicate: {
        // An empty optional means nothing was written and the plain path below takes over; a held
        // false is a real failure and must be passed on.
        if (const std::optional<bool> compiled = compileIndexedSearches(n, entity, sql, params, error))
            return *compiled;
        // An AND of nothing is true and an OR of nothing is false; without this an empty pair of
        // parentheses would be invalid SQL.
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

} // namespace tavrel::model::storesql
