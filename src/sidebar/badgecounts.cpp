#include "sidebar/badgecounts.h"

#include "model/records/documentschema.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/recordstore.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace tavrel::sidebar {

using tavrel::model::Predicate;
using tavrel::model::PredicateNode;
using tavrel::model::PredicateOperator;
using NodePtr = std::shared_ptr<const PredicateNode>;

namespace {

// How a predicate is grouped with others: what it tests besides the rest
// (the base), and the value it tests for.
struct Shape
{
    enum class Kind { equalText, tagTrue, dateRange } kind;
    QString key;       // the attribute (tagsJson for tags)
    QString base;      // rendering of the other tests
    Predicate basePredicate;
    QString text;      // equalText: the value; tagTrue: the tag uid
    QDateTime from, to; // dateRange: [from, to)
};

void flattenAnd(const NodePtr &node, std::vector<NodePtr> &out)
{
    if (node && node->type == PredicateNode::Type::andPredicate) {
        for (const NodePtr &child : node->children)
            flattenAnd(child, out);
    } else if (node) {
        out.push_back(node);
    }
}

bool isKeyConstant(const PredicateNode &n)
{
    return n.type == PredicateNode::Type::comparison && n.lhs.type == tavrel::model::PredicateExpression::Type::keyPath
        && n.rhs.type == tavrel::model::PredicateExpression::Type::constant && !n.caseInsensitive
        && !n.diacriticInsensitive;
}

Predicate baseOf(const std::vector<NodePtr> &tests, const std::vector<size_t> &skip)
{
    QList<Predicate> rest;
    for (size_t i = 0; i < tests.size(); ++i)
        if (std::find(skip.begin(), skip.end(), i) == skip.end())
            rest.append(Predicate::fromNode(tests[i]));
    return rest.size() == 1 ? rest.front() : Predicate::andPredicate(rest);
}

// The text attributes whose values a single grouped query can count.
bool groupableText(const QString &key)
{
    return key == QLatin1String("contact") || key == QLatin1String("category");
}

std::optional<Shape> shapeOf(const Predicate &p)
{
    if (!p.isValid() || !p.rootNode())
        return std::nullopt;
    std::vector<NodePtr> tests;
    flattenAnd(p.rootNode(), tests);
    for (size_t i = 0; i < tests.size(); ++i) {
        const PredicateNode &n = *tests[i];
        if (!isKeyConstant(n) || n.rhs.value.typeId() != QMetaType::QString)
            continue;
        const QString text = n.rhs.value.toString();
        if (n.op == PredicateOperator::equal && groupableText(n.lhs.keyPath)) {
            const Predicate base = baseOf(tests, {i});
            return Shape{Shape::Kind::equalText, n.lhs.keyPath, base.predicateFormat(), base, text, {}, {}};
        }
        static const QString suffix = QStringLiteral("\":true");
        if (n.op == PredicateOperator::contains && n.lhs.keyPath == QLatin1String("tagsJson")
            && text.startsWith(u'"') && text.endsWith(suffix) && !text.mid(1).chopped(suffix.size()).contains(u'"')) {
            const Predicate base = baseOf(tests, {i});
            return Shape{Shape::Kind::tagTrue, n.lhs.keyPath, base.predicateFormat(), base,
                         text.mid(1).chopped(suffix.size()), {}, {}};
        }
    }
    // A period: key >= from AND key < to, both instants.
    for (size_t i = 0; i < tests.size(); ++i) {
        const PredicateNode &a = *tests[i];
        if (!isKeyConstant(a) || a.op != PredicateOperator::greaterEqual || a.rhs.value.typeId() != QMetaType::QDateTime)
            continue;
        for (size_t j = 0; j < tests.size(); ++j) {
            const PredicateNode &b = *tests[j];
            if (j == i || !isKeyConstant(b) || b.op != PredicateOperator::less || b.lhs.keyPath != a.lhs.keyPath
                || b.rhs.value.typeId() != QMetaType::QDateTime)
                continue;
            const Predicate base = baseOf(tests, {i, j});
            return Shape{Shape::Kind::dateRange, a.lhs.keyPath, base.predicateFormat(), base, {},
                         a.rhs.value.toDateTime(), b.rhs.value.toDateTime()};
        }
    }
    return std::nullopt;
}

// Where the counts are read. While no context up to the store holds
// unsaved documents, on a read connection of the store's own: a recount of a
// large library then keeps no context (nor the main thread behind one)
// waiting, and all its counts come from one commit. Otherwise through moc,
// whose counts see those changes.
class Counter
{
public:
    explicit Counter(tavrel::model::ManagedObjectContext &moc) : m_moc(moc)
    {
        if (moc.hasChangesOf(tavrel::model::DocumentSchema::staticEntityName()))
            return;
        if (const auto store = moc.persistentStoreCoordinator())
            m_session = store->openReadSession();
    }

    QList<QVariantMap> grouped(const Predicate &base, const QString &key)
    {
        tavrel::model::FetchRequest request(tavrel::model::DocumentSchema::staticEntityName());
        request.predicate = base;
        request.resultType = tavrel::model::FetchResultType::dictionary;
        request.propertiesToFetch = {key};
        request.propertiesToGroupBy = {key};
        request.countKey = QStringLiteral("count");
        request.includesSubentities = false;
        QList<QVariantMap> rows;
        if (m_session && m_session->dictionaries(request, rows))
            return rows;
        return m_moc.qzFetchDictionaries(request);
    }

    qint64 count(const Predicate &predicate)
    {
        const QString documents = tavrel::model::DocumentSchema::staticEntityName();
        if (m_session) {
            tavrel::model::FetchRequest request(documents);
            request.predicate = predicate;
            request.includesSubentities = false;
            if (const qint64 n = m_session->count(request); n >= 0)
                return n;
        }
        return m_moc.qzCount(documents, predicate);
    }

private:
    tavrel::model::ManagedObjectContext &m_moc;
    std::unique_ptr<tavrel::model::RecordStore::ReadSession> m_session;
};

// The tag uids a tags text marks true: every "uid":true in it.
void creditTags(const QString &json, qint64 count, QHash<QString, qint64> &counts)
{
    static const QString marker = QStringLiteral("\":true");
    for (qsizetype at = json.indexOf(marker); at >= 0; at = json.indexOf(marker, at + 1)) {
        const qsizetype open = json.lastIndexOf(u'"', at - 1);
        if (open >= 0)
            counts[json.mid(open + 1, at - open - 1)] += count;
    }
}

} // namespace

std::vector<qint64> countDocuments(tavrel::model::ManagedObjectContext &moc, const std::vector<Predicate> &predicates)
{
    std::vector<qint64> out(predicates.size(), 0);
    struct Group
    {
        Shape::Kind kind;
        QString key;
        Predicate base;
        std::vector<std::pair<size_t, Shape>> members;
    };
    std::map<std::pair<int, QString>, Group> groups; // by kind and key + base rendering
    std::vector<size_t> single;
    std::vector<std::optional<Shape>> shapes(predicates.size());
    for (size_t i = 0; i < predicates.size(); ++i) {
        std::optional<Shape> shape = shapeOf(predicates[i]);
        if (!shape) {
            single.push_back(i);
            continue;
        }
        Group &g = groups[{int(shape->kind), shape->key + u'\n' + shape->base}];
        g.kind = shape->kind;
        g.key = shape->key;
        g.base = shape->basePredicate;
        g.members.emplace_back(i, std::move(*shape));
    }
    Counter counter(moc);
    for (auto &[id, g] : groups) {
        if (g.members.size() < 2) {
            single.push_back(g.members.front().first);
            continue;
        }
        const QList<QVariantMap> rows = counter.grouped(g.base, g.key);
        switch (g.kind) {
        case Shape::Kind::equalText: {
            QHash<QString, qint64> counts;
            for (const QVariantMap &row : rows)
                if (!row.value(g.key).isNull())
                    counts[row.value(g.key).toString()] += row.value(QStringLiteral("count")).toLongLong();
            for (const auto &[index, shape] : g.members)
                out[index] = counts.value(shape.text, 0);
            break;
        }
        case Shape::Kind::tagTrue: {
            QHash<QString, qint64> counts;
            for (const QVariantMap &row : rows)
                creditTags(row.value(g.key).toString(), row.value(QStringLiteral("count")).toLongLong(), counts);
            for (const auto &[index, shape] : g.members)
                out[index] = counts.value(shape.text, 0);
            break;
        }
        case Shape::Kind::dateRange: {
            // Instants in order with running totals: a period's count is the
            // difference of two totals found by binary search.
            std::vector<std::pair<qint64, qint64>> byTime;
            byTime.reserve(size_t(rows.size()));
            for (const QVariantMap &row : rows) {
                const QVariant value = row.value(g.key);
                if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
                    byTime.emplace_back(value.toDateTime().toMSecsSinceEpoch(),
                                        row.value(QStringLiteral("count")).toLongLong());
            }
            std::sort(byTime.begin(), byTime.end());
            std::vector<qint64> running(byTime.size() + 1, 0);
            for (size_t k = 0; k < byTime.size(); ++k)
                running[k + 1] = running[k] + byTime[k].second;
            const auto before = [&](qint64 ms) {
                return size_t(std::lower_bound(byTime.begin(), byTime.end(), std::make_pair(ms, qint64(-1))) - byTime.begin());
            };
            for (const auto &[index, shape] : g.members)
                out[index] = running[before(shape.to.toMSecsSinceEpoch())] - running[before(shape.from.toMSecsSinceEpoch())];
            break;
        }
        }
    }
    for (size_t index : single)
        out[index] = counter.count(predicates[index]);
    return out;
}

} // namespace tavrel::sidebar
