#include "sidebar/badgecounts.h"

#include "sidebar/storereads.h"

#include "model/records/documentschema.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <future>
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

// The rows of one grouped query, by the value of its key.
struct GroupRows
{
    qint64 total = 0;
    qint64 nulls = 0;
    QHash<QString, qint64> byText; // the key's texts; other values count in total only
    QHash<QString, qint64> byTag;  // tagTrue: the documents per tag uid
    // dateRange: the instants in order, and before each the running total
    std::vector<qint64> instants;
    std::vector<qint64> running;
};

GroupRows digest(const QList<QVariantMap> &rows, Shape::Kind kind, const QString &key)
{
    static const QString countKey = QStringLiteral("count");
    GroupRows out;
    std::vector<std::pair<qint64, qint64>> byTime;
    for (const QVariantMap &row : rows) {
        const qint64 n = row.value(countKey).toLongLong();
        const QVariant value = row.value(key);
        out.total += n;
        if (value.isNull())
            out.nulls += n;
        else if (value.typeId() == QMetaType::QString)
            out.byText[value.toString()] += n;
        else if (kind == Shape::Kind::dateRange && value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
            byTime.emplace_back(value.toDateTime().toMSecsSinceEpoch(), n);
    }
    if (kind == Shape::Kind::tagTrue)
        for (const auto &[json, n] : out.byText.asKeyValueRange())
            creditTags(json, n, out.byTag);
    if (kind == Shape::Kind::dateRange) {
        // Instants in order with running totals: a period's count is the
        // difference of two totals found by binary search.
        std::sort(byTime.begin(), byTime.end());
        out.running.assign(byTime.size() + 1, 0);
        for (size_t k = 0; k < byTime.size(); ++k) {
            out.instants.push_back(byTime[k].first);
            out.running[k + 1] = out.running[k] + byTime[k].second;
        }
    }
    return out;
}

// The documents in [from, to) of a dateRange group.
qint64 countBetween(const GroupRows &rows, const QDateTime &from, const QDateTime &to)
{
    const auto before = [&](const QDateTime &t) {
        return size_t(std::lower_bound(rows.instants.begin(), rows.instants.end(), t.toMSecsSinceEpoch())
                      - rows.instants.begin());
    };
    return rows.running[before(to)] - rows.running[before(from)];
}

// The renderings of tests, as a set: the same tests in another order or
// twice are the same selection.
QSet<QString> renderings(const std::vector<NodePtr> &tests)
{
    QSet<QString> out;
    for (const NodePtr &test : tests)
        out.insert(Predicate::fromNode(test).predicateFormat());
    return out;
}

// The values a test asks key to hold exactly, when it is nothing but that:
// key == "text" or key == nil, or an OR of such. Nothing otherwise.
std::optional<QList<QVariant>> exactValues(const PredicateNode &n, const QString &key)
{
    if (n.type == PredicateNode::Type::orPredicate && !n.children.empty()) {
        QList<QVariant> all;
        for (const NodePtr &child : n.children) {
            const std::optional<QList<QVariant>> values = exactValues(*child, key);
            if (!values)
                return std::nullopt;
            all += *values;
        }
        return all;
    }
    if (!isKeyConstant(n) || n.op != PredicateOperator::equal || n.lhs.keyPath != key)
        return std::nullopt;
    if (n.rhs.value.isNull())
        return QList<QVariant>{QVariant()};
    if (n.rhs.value.typeId() == QMetaType::QString)
        return QList<QVariant>{n.rhs.value};
    return std::nullopt;
}

// The rows of a grouped query that hold a predicate's count.
struct RowSelection
{
    bool all = false; // every row
    bool nil = false;
    QSet<QString> texts;
};

// The rows of a grouped query whose count a predicate's tests select: every
// row when they are the group's base, or the rows of given texts or nil
// when they are that and one test of the key: "Unconfirmed" is the base of
// the record sections, "no contact" their nil row. Nothing when the rows do
// not answer it.
std::optional<RowSelection> selectionOf(const std::vector<NodePtr> &tests, const QSet<QString> &base, const QString &key,
                                        bool textKey)
{
    QSet<QString> own;
    const PredicateNode *extra = nullptr;
    QString extraText;
    for (const NodePtr &test : tests) {
        const QString text = Predicate::fromNode(test).predicateFormat();
        own.insert(text);
        if (base.contains(text))
            continue;
        if (extra && text != extraText)
            return std::nullopt;
        extra = test.get();
        extraText = text;
    }
    if (!own.contains(base))
        return std::nullopt;
    RowSelection selection;
    if (!extra) {
        selection.all = true;
        return selection;
    }
    const std::optional<QList<QVariant>> values = textKey ? exactValues(*extra, key) : std::nullopt;
    if (!values)
        return std::nullopt;
    for (const QVariant &value : *values) {
        if (value.isNull())
            selection.nil = true;
        else
            selection.texts.insert(value.toString());
    }
    return selection;
}

qint64 countOf(const RowSelection &selection, const GroupRows &rows)
{
    if (selection.all)
        return rows.total;
    qint64 n = selection.nil ? rows.nulls : 0;
    for (const QString &text : selection.texts)
        n += rows.byText.value(text, 0);
    return n;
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
        GroupRows rows; // once queried
    };
    std::map<std::pair<int, QString>, Group> groups; // by kind and key + base rendering
    std::vector<size_t> single;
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
    const QString documents = tavrel::model::DocumentSchema::staticEntityName();
    StoreReads reads(&moc);
    // Whether grouped and single counts come from the same commit; through
    // moc single counts see unsaved changes and grouped ones do not.
    const bool oneCommit = reads.readsStore(documents);
    std::vector<Group *> grouped;
    for (auto &[id, g] : groups) {
        if (g.members.size() < 2)
            single.push_back(g.members.front().first);
        else
            grouped.push_back(&g);
    }
    const auto requestOf = [&](const Group &g) {
        tavrel::model::FetchRequest request(documents);
        request.predicate = g.base;
        request.resultType = tavrel::model::FetchResultType::dictionary;
        request.propertiesToFetch = {g.key};
        request.propertiesToGroupBy = {g.key};
        request.countKey = QStringLiteral("count");
        request.includesSubentities = false;
        return request;
    };
    // On the store's commit the grouped queries run side by side, each on a
    // connection of its own: each reads one index of its own, and together
    // they are most of a recount. A save landing meanwhile may then be seen
    // by some of them only; its own recount follows.
    std::vector<std::future<std::optional<GroupRows>>> aside;
    if (oneCommit)
        for (size_t k = 1; k < grouped.size(); ++k)
            aside.push_back(std::async(std::launch::async, [&moc, request = requestOf(*grouped[k]), kind = grouped[k]->kind,
                                                            key = grouped[k]->key]() -> std::optional<GroupRows> {
                if (std::optional<QList<QVariantMap>> rows = StoreReads::storeDictionaries(moc, request))
                    return digest(*rows, kind, key);
                return std::nullopt;
            }));
    // What a grouped query answers is not counted again; only when all
    // counts come from one commit, or a single count seeing unsaved changes
    // would turn into a grouped one that does not.
    struct Answer
    {
        size_t group;
        RowSelection rows;
    };
    std::vector<std::optional<Answer>> answers(predicates.size());
    if (oneCommit) {
        std::vector<QSet<QString>> bases;
        for (const Group *g : grouped) {
            std::vector<NodePtr> tests;
            flattenAnd(g->base.rootNode(), tests);
            bases.push_back(renderings(tests));
        }
        for (size_t index : single) {
            if (!predicates[index].isValid())
                continue;
            std::vector<NodePtr> tests;
            flattenAnd(predicates[index].rootNode(), tests);
            for (size_t k = 0; k < grouped.size() && !answers[index]; ++k)
                if (std::optional<RowSelection> rows = selectionOf(tests, bases[k], grouped[k]->key,
                                                                   grouped[k]->kind != Shape::Kind::dateRange))
                    answers[index] = Answer{k, std::move(*rows)};
        }
    }
    std::optional<GroupRows> first;
    if (!grouped.empty())
        first = digest(reads.dictionaries(requestOf(*grouped.front())), grouped.front()->kind, grouped.front()->key);
    // The single counts while the grouped queries run aside.
    for (size_t index : single)
        if (!answers[index])
            out[index] = reads.count(documents, predicates[index]);
    for (size_t k = 0; k < grouped.size(); ++k) {
        Group &g = *grouped[k];
        std::optional<GroupRows> read =
            k == 0 ? std::move(first) : (k <= aside.size() ? aside[k - 1].get() : std::nullopt);
        g.rows = read ? std::move(*read) : digest(reads.dictionaries(requestOf(g)), g.kind, g.key);
        for (const auto &[index, shape] : g.members) {
            switch (g.kind) {
            case Shape::Kind::equalText:
                out[index] = g.rows.byText.value(shape.text, 0);
                break;
            case Shape::Kind::tagTrue:
                out[index] = g.rows.byTag.value(shape.text, 0);
                break;
            case Shape::Kind::dateRange:
                out[index] = countBetween(g.rows, shape.from, shape.to);
                break;
            }
        }
    }
    for (size_t index : single)
        if (answers[index])
            out[index] = countOf(answers[index]->rows, grouped[answers[index]->group]->rows);
    return out;
}

} // namespace tavrel::sidebar
