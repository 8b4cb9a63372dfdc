#include "model/store/recordstoresql.h"

#include <optional>

#include "model/predicates/predicatesupport.h"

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
    const int flags = kind == AttributeKind::text ? foldFlagsOf(n) : 0;
    const QString expr = flags ? QStringLiteral("qz_fold(%1,%2)").arg(column).arg(flags) : column;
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
        sql += QStringLiteral("NOT (");
        if (!compileNode(*n.children.front(), entity, sql, params, error))
            return false;
        sql += u')';
        return true;
    case PredicateNode::Type::andPredicate:
    case PredicateNode::Type::orPredicate: {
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
