#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace tavrel::model {

class BaseSchema;

enum class PredicateOperator { equal, notEqual, less, lessEqual, greater, greaterEqual, in, between,
                               contains, beginsWith, endsWith, like, matches };

// One side of a comparison: a key path, a constant or a list of constants.
struct PredicateExpression
{
    enum class Type { keyPath, constant, aggregate };
    Type type = Type::constant;
    QString keyPath;
    QVariant value;         // constant; a null QVariant is nil
    QVariantList values;    // aggregate
};

// A node of the parsed tree. Immutable once built and shared between copies,
// so predicates may be used from any thread.
struct PredicateNode
{
    enum class Type { truePredicate, falsePredicate, andPredicate, orPredicate, notPredicate, comparison };
    Type type = Type::truePredicate;
    std::vector<std::shared_ptr<const PredicateNode>> children;
    PredicateExpression lhs;
    PredicateExpression rhs;
    PredicateOperator op = PredicateOperator::equal;
    bool caseInsensitive = false;       // [c]
    bool diacriticInsensitive = false;  // [d]
};

// A filter over records, written in the usual predicate format:
//   comparisons  ==  =  !=  <>  <  <=  >  >=  IN  BETWEEN  CONTAINS  BEGINSWITH
//                ENDSWITH  LIKE  MATCHES, string operators with [c], [d], [cd]
//   compounds    AND  &&  OR  ||  NOT  !  and parentheses
//   constants    'text' "text" numbers TRUE YES FALSE NO NIL NULL {a, b}
//                TRUEPREDICATE FALSEPREDICATE
//   arguments    %@ (any value; a list for IN and BETWEEN), %K (a key name),
//                %d %i %ld %lld %u %f %lf (numbers)
// Arguments are kept as values in the tree and reach SQL only as bound
// parameters; key names are checked against the entity when a fetch runs.
// A text that does not parse gives an invalid predicate (isValid() false)
// that matches nothing and makes fetches fail with a warning.
class Predicate
{
public:
    Predicate() = default;  // no predicate: matches everything
    static Predicate format(const QString &format, const QVariantList &arguments = {});
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate andPredicate(const QList<Predicate> &subpredicates);
    static Predicate orPredicate(const QList<Predicate> &subpredicates);
    static Predicate notPredicate(const Predicate &predicate);
    static Predicate fromNode(std::shared_ptr<const PredicateNode> root);

    bool isNull() const { return !m_root && m_error.isEmpty(); }
    bool isValid() const { return m_error.isEmpty(); }
    const QString &errorString() const { return m_error; }
    // The format text this predicate was built from (or a rendering of the tree).
    QString predicateFormat() const;
    const PredicateNode *root() const { return m_root.get(); }
    const std::shared_ptr<const PredicateNode> &rootNode() const { return m_root; }

    // Evaluates on a record's current values, with the store's semantics:
    // nil never orders against anything, strings compare as in the fetches.
    bool evaluate(const BaseSchema &record) const;

    Predicate qzAndPredicate(const Predicate &other) const { return andPredicate({*this, other}); }
    Predicate qzOrPredicate(const Predicate &other) const { return orPredicate({*this, other}); }

private:
    std::shared_ptr<const PredicateNode> m_root;
    QString m_format;
    QString m_error;
};

} // namespace tavrel::model
