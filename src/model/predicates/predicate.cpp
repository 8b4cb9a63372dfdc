/*
 * Turns predicate text into a tree of shared, immutable nodes, writes such a tree back as text,
 * and tests records against it. Predicate::format runs the Lexer over the whole text first, then
 * hands the tokens and the arguments to the Parser, a recursive descent with one method per
 * precedence level. Bad text raises no exception: the first error message is stored in the
 * Predicate, which then matches no record. evaluateNode walks the tree and leaves comparisons to
 * evaluateComparison, which converts the constant to the kind of the record's attribute before
 * comparing. A Predicate with neither tree nor error matches everything.
 */
#include "model/predicates/predicate.h"

#include <QDateTime>
#include <QStringList>

#include "model/records/baseschema.h"
#include "model/predicates/predicatesupport.h"

namespace tavrel::model {

namespace {

using Node = PredicateNode;
using NodePtr = std::shared_ptr<const PredicateNode>;

// Strings fill only value, numbers fill both text and value, and the end token has nothing but its
// position.
struct Token
{
    enum class Type { end, identifier, string, number, punct, modifier, argument };
    Type type = Type::end;
    QString text;     // identifier, punctuation, modifier letters, argument spec
    QVariant value;   // string or number
    qsizetype position = 0;
};

// Keeps a reference to the text, so the text must outlive the lexer. It serves one tokenize call,
// because m_pos is not reset between calls.
class Lexer
{
public:
    explicit Lexer(const QString &text) : m_text(text) {}

    bool tokenize(QList<Token> &out, QString &error)
    {
        while (true) {
            skipSpace();
            Token t;
            t.position = m_pos;
            // The end token closes the list on every successful run. Parser relies on it: peek and
            // take assume that the list is never empty. An empty or blank text yields this token
            // alone.
            if (m_pos >= m_text.size()) {
                out.append(t);
                return true;
            }
            const QChar c = m_text[m_pos];
            if (c.isLetter() || c == u'_' || c == u'$' || c == u'@') {
                qsizetype start = m_pos;
                // Dots are part of the name, so a key path such as a.b stays one token. Words like
                // AND or IN arrive as identifiers too; the parser tells them apart from keys.
                while (m_pos < m_text.size()
                       && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_' || m_text[m_pos] == u'.'
                           || m_text[m_pos] == u'$' || m_text[m_pos] == u'@'))
                    ++m_pos;
                t.type = Token::Type::identifier;
                t.text = m_text.mid(start, m_pos - start);
            } else if (c.isDigit() || (c == u'.' && peekDigit(1))) {
                if (!number(t, error))
                    return false;
            } else if (c == u'\'' || c == u'"') {
                if (!string(t, error))
                    return false;
            } else if (c == u'%') {
                ++m_pos;
                qsizetype start = m_pos;
                // Letters are taken greedily, which makes %lld one placeholder. A placeholder must
                // therefore be followed by something other than a letter or @.
                while (m_pos < m_text.size() && (m_text[m_pos].isLetter() || m_text[m_pos] == u'@'))
                    ++m_pos;
                t.type = Token::Type::argument;
                t.text = m_text.mid(start, m_pos - start);
                if (t.text.isEmpty()) {
                    error = QStringLiteral("lone %% at %1").arg(t.position);
                    return false;
                }
            } else if (c == u'[') {
                const qsizetype close = m_text.indexOf(u']', m_pos);
                if (close < 0) {
                    error = QStringLiteral("unclosed [ at %1").arg(m_pos);
                    return false;
                }
                t.type = Token::Type::modifier;
                // Only the letters between the brackets are kept, in lower case, so [CD] and [cd]
                // mean the same to parseComparison.
                t.text = m_text.mid(m_pos + 1, close - m_pos - 1).toLower();
                m_pos = close + 1;
            } else {
                // The two-character operators have to be tried before the single ones, otherwise
                // <= would come out as < followed by =. A single & or | is no token and ends in
                // the error below.
                static const QStringList two = {QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<>"),
                                                QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("=<"),
                                                QStringLiteral("=>"), QStringLiteral("&&"), QStringLiteral("||")};
                const QString pair = m_text.mid(m_pos, 2);
                t.type = Token::Type::punct;
                if (two.contains(pair)) {
                    t.text = pair;
                    m_pos += 2;
                } else if (QStringLiteral("()<>=!{},-").contains(c)) {
                    t.text = c;
                    ++m_pos;
                } else {
                    error = QStringLiteral("unexpected '%1' at %2").arg(c).arg(m_pos);
                    return false;
                }
            }
            out.append(t);
        }
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool peekDigit(int ahead) const
    {
        return m_pos + ahead < m_text.size() && m_text[m_pos + ahead].isDigit();
    }
    bool number(Token &t, QString &error)
    {
        qsizetype start = m_pos;
        bool isFloat = false;
        while (m_pos < m_text.size() && m_text[m_pos].isDigit())
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            isFloat = true;
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
            isFloat = true;
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == u'+' || m_text[m_pos] == u'-'))
                ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
        }
        const QString text = m_text.mid(start, m_pos - start);
        bool ok = false;
        t.type = Token::Type::number;
        t.text = text;
        if (!isFloat) {
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                t.value = v;
        }
        // Reached for decimal numbers and also for integers beyond 64 bits, whose toLongLong has
        // failed: 9223372036854775808 becomes a double instead of an error.
        if (!ok) {
            const double d = text.toDouble(&ok);
            t.value = d;
        }
        if (!ok)
            error = QStringLiteral("bad number '%1'").arg(text);
        return ok;
    }
    bool string(Token &t, QString &error)
    {
        const QChar quote = m_text[m_pos++];
        QString out;
        while (m_pos < m_text.size() && m_text[m_pos] != quote) {
            QChar c = m_text[m_pos++];
            // After a backslash, n, t and r stand for control characters and any other character
            // stands for itself. That is how a quote or a backslash gets into a string, and
            // renderValue writes both in this form.
            if (c == u'\\' && m_pos < m_text.size()) {
                const QChar e = m_text[m_pos++];
                switch (e.unicode()) {
                case 'n': out.append(u'\n'); break;
                case 't': out.append(u'\t'); break;
                case 'r': out.append(u'\r'); break;
                default: out.append(e); break;
                }
                continue;
            }
            out.append(c);
        }
        if (m_pos >= m_text.size()) {
            error = QStringLiteral("unterminated string at %1").arg(t.position);
            return false;
        }
        ++m_pos;
        t.type = Token::Type::string;
        t.value = out;
        return true;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

// Every parse method either returns a result or records an error through fail and returns null or
// nullopt, and its caller has to pass that up at once. The arguments are held by reference and
// must outlive the parser.
class Parser
{
public:
    Parser(QList<Token> tokens, const QVariantList &arguments) : m_tokens(std::move(tokens)), m_args(arguments) {}

    NodePtr parse(QString &error)
    {
        NodePtr root = parseOr();
        // A complete predicate followed by more tokens is an error, and so are arguments that no
        // placeholder used. In both cases root is already set, so the return below goes by m_error
        // and not by root.
        if (root && peek().type != Token::Type::end)
            fail(QStringLiteral("unexpected '%1'").arg(tokenText(peek())));
        if (root && m_argIndex < m_args.size())
            fail(QStringLiteral("%1 arguments given, %2 used").arg(m_args.size()).arg(m_argIndex));
        error = m_error;
        return m_error.isEmpty() ? root : nullptr;
    }

private:
    const Token &peek(int ahead = 0) const
    {
        // Reading past the list keeps giving the end token, so lookahead needs no bounds check at
        // the call sites. take clamps in the same way, although m_index itself may run beyond the
        // list.
        const qsizetype i = std::min<qsizetype>(m_index + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    Token take() { return m_tokens[std::min<qsizetype>(m_index++, m_tokens.size() - 1)]; }
    static QString tokenText(const Token &t)
    {
        if (t.type == Token::Type::end)
            return QStringLiteral("end of text");
        if (t.type == Token::Type::string || t.type == Token::Type::number)
            return t.value.toString();
        return t.text;
    }
    // Keywords match in any letter case, so and, And and AND are the same word.
    bool isWord(const Token &t, const char *word) const
    {
        return t.type == Token::Type::identifier && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(const Token &t, const char *p) const
    {
        return t.type == Token::Type::punct && t.text == QLatin1String(p);
    }
    NodePtr fail(const QString &message)
    {
        // The first message is kept because it is closest to the cause; later ones are dropped.
        // The position is that of the next unread token. The null result lets node methods write
        // return fail(...).
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 (at %2)").arg(message).arg(peek().position);
        return nullptr;
    }

    NodePtr compound(Node::Type type, std::vector<NodePtr> children)
    {
        auto n = std::make_shared<Node>();
        n->type = type;
        n->children = std::move(children);
        return n;
    }

    // Lowest precedence: each operand comes from parseAnd, so x == 1 OR y == 2 AND z == 3 becomes
    // an OR of x and of an AND over y and z. A chain of the same operator forms one node with many
    // children instead of nested pairs, and a single operand is returned without a wrapper.
    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        std::vector<NodePtr> parts{left};
        while (left && (isWord(peek(), "OR") || isPunct(peek(), "||"))) {
            take();
            NodePtr right = parseAnd();
            if (!right)
                return nullptr;
            parts.push_back(right);
        }
        if (!left)
            return nullptr;
        return parts.size() == 1 ? left : compound(Node::Type::orPredicate, parts);
    }
    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        std::vector<NodePtr> parts{left};
        while (left && (isWord(peek(), "AND") || isPunct(peek(), "&&"))) {
            take();
            NodePtr right = parseNot();
            if (!right)
                return nullptr;
            parts.push_back(right);
        }
        if (!left)
            return nullptr;
        return parts.size() == 1 ? left : compound(Node::Type::andPredicate, parts);
    }
    // Binds tighter than AND: NOT a == 1 AND b == 2 negates only the first comparison. Calling
    // itself allows repeated negation, as in NOT NOT a == 1.
    NodePtr parseNot()
    {
        if (isWord(peek(), "NOT") || isPunct(peek(), "!")) {
            take();
            NodePtr inner = parseNot();
            if (!inner)
                return nullptr;
            return compound(Node::Type::notPredicate, {inner});
        }
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        // Each open parenthesis adds a level, and so does the innermost comparison. With 199
        // parentheses around a comparison the depth reaches 200 and still parses; one more is
        // refused.
        if (++m_depth > 200)
            return fail(QStringLiteral("predicate nested too deeply"));
        // Lowers the depth on every return from here on, so groups standing side by side, as in (a
        // == 1) AND (b == 2), do not add up.
        struct DepthGuard { int &d; ~DepthGuard() { --d; } } guard{m_depth};
        if (isPunct(peek(), "(")) {
            take();
            NodePtr inner = parseOr();
            if (!inner)
                return nullptr;
            if (!isPunct(peek(), ")"))
                return fail(QStringLiteral("missing )"));
            take();
            // Parentheses leave no node of their own. The shape of the tree holds the grouping,
            // and render puts them back where they are needed.
            return inner;
        }
        if (isWord(peek(), "TRUEPREDICATE")) {
            take();
            return compound(Node::Type::truePredicate, {});
        }
        if (isWord(peek(), "FALSEPREDICATE")) {
            take();
            return compound(Node::Type::falsePredicate, {});
        }
        return parseComparison();
    }

    // Reads one operand: a key, a constant, a placeholder or a list in braces. It returns nullopt
    // only after fail has recorded the reason.
    std::optional<PredicateExpression> parseExpression()
    {
        const Token t = take();
        PredicateExpression e;
        switch (t.type) {
        case Token::Type::string:
            e.value = t.value;
            return e;
        case Token::Type::number:
            e.value = t.value;
            return e;
        case Token::Type::argument:
            return argument(t);
        case Token::Type::identifier:
            if (isWord(t, "TRUE") || isWord(t, "YES")) {
                e.value = true;
                return e;
            }
            if (isWord(t, "FALSE") || isWord(t, "NO")) {
                e.value = false;
                return e;
            }
            // nil leaves the value a null QVariant, which equality later compares with unset
            // attributes.
            if (isWord(t, "NIL") || isWord(t, "NULL")) {
                return e;
            }
            // An operator word cannot be written as a key. Passing the name through %K avoids this
            // check, since argument takes it as it is.
            if (isReserved(t)) {
                fail(QStringLiteral("unexpected '%1'").arg(t.text));
                return std::nullopt;
            }
            e.type = PredicateExpression::Type::keyPath;
            e.keyPath = t.text;
            return e;
        case Token::Type::punct:
            // The lexer never puts a sign into a number, so -5 arrives as two tokens and is joined
            // here. An integer stays an integer after negation; everything else becomes a double.
            if (t.text == u"-" && peek().type == Token::Type::number) {
                const Token n = take();
                e.value = n.value.typeId() == QMetaType::LongLong ? QVariant(-n.value.toLongLong())
                                                                   : QVariant(-n.value.toDouble());
                return e;
            }
            if (t.text == u"{") {
                e.type = PredicateExpression::Type::aggregate;
                // An empty list is accepted, and IN with it matches no record.
                if (isPunct(peek(), "}")) {
                    take();
                    return e;
                }
                while (true) {
                    std::optional<PredicateExpression> item = parseExpression();
                    if (!item)
                        return std::nullopt;
                    // Keys are refused inside braces, and so is a %@ whose argument is itself a
                    // list. To pass a whole list, write IN %@ without braces.
                    if (item->type != PredicateExpression::Type::constant) {
                        fail(QStringLiteral("only constants may stand in { }"));
                        return std::nullopt;
                    }
                    e.values.append(item->value);
                    if (isPunct(peek(), ",")) {
                        take();
                        continue;
                    }
                    if (isPunct(peek(), "}")) {
                        take();
                        return e;
                    }
                    fail(QStringLiteral("expected , or }"));
                    return std::nullopt;
                }
            }
            break;
        default:
            break;
        }
        fail(QStringLiteral("expected a value or key, found '%1'").arg(tokenText(t)));
        return std::nullopt;
    }

    static bool isReserved(const Token &t)
    {
        static const QStringList words = {
            QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("IN"),
            QStringLiteral("BETWEEN"), QStringLiteral("CONTAINS"), QStringLiteral("BEGINSWITH"),
            QStringLiteral("ENDSWITH"), QStringLiteral("LIKE"), QStringLiteral("MATCHES"),
            QStringLiteral("TRUEPREDICATE"), QStringLiteral("FALSEPREDICATE")};
        return words.contains(t.text, Qt::CaseInsensitive);
    }

    // Placeholders consume the arguments strictly from left to right, one each. The caller's list
    // must follow the order of the text, and parse checks that none is left over.
    std::optional<PredicateExpression> argument(const Token &t)
    {
        if (m_argIndex >= m_args.size()) {
            fail(QStringLiteral("missing argument for %%%1").arg(t.text));
            return std::nullopt;
        }
        const QVariant arg = m_args[m_argIndex++];
        PredicateExpression e;
        if (t.text == u"K") {
            // A key must be a non-empty string, because an empty one could name no attribute.
            if (arg.typeId() != QMetaType::QString || arg.toString().isEmpty()) {
                fail(QStringLiteral("%K needs a key name"));
                return std::nullopt;
            }
            e.type = PredicateExpression::Type::keyPath;
            e.keyPath = arg.toString();
            return e;
        }
        if (t.text == u"@") {
            // A list argument becomes an aggregate, so IN %@ works with one QVariantList or
            // QStringList. parseComparison later rejects it after any operator but IN and BETWEEN.
            if (arg.typeId() == QMetaType::QVariantList || arg.typeId() == QMetaType::QStringList) {
                e.type = PredicateExpression::Type::aggregate;
                e.values = arg.toList();
                return e;
            }
            e.value = arg;
            return e;
        }
        static const QStringList integers = {QStringLiteral("d"), QStringLiteral("i"), QStringLiteral("ld"),
                                             QStringLiteral("lld"), QStringLiteral("u"), QStringLiteral("lu"),
                                             QStringLiteral("llu"), QStringLiteral("hd")};
        static const QStringList floats = {QStringLiteral("f"), QStringLiteral("lf"), QStringLiteral("g")};
        bool ok = false;
        // The conversion decides, not the type of the argument: the string "12" passes for %d and
        // is stored as the integer 12.
        if (integers.contains(t.text)) {
            e.value = arg.toLongLong(&ok);
        } else if (floats.contains(t.text)) {
            e.value = arg.toDouble(&ok);
        } else {
            fail(QStringLiteral("unknown argument %%%1").arg(t.text));
            return std::nullopt;
        }
        if (!ok) {
            fail(QStringLiteral("argument for %%%1 is no number").arg(t.text));
            return std::nullopt;
        }
        return e;
    }

    // Symbols have synonyms that map to one operator, such as = and ==, or =< and <=. render
    // writes only one spelling of each, so text that was parsed and rendered may differ from its
    // source.
    std::optional<PredicateOperator> parseOperator()
    {
        const Token t = take();
        if (t.type == Token::Type::punct) {
            const QString &p = t.text;
            if (p == u"==" || p == u"=")
                return PredicateOperator::equal;
            if (p == u"!=" || p == u"<>")
                return PredicateOperator::notEqual;
            if (p == u"<")
                return PredicateOperator::less;
            if (p == u"<=" || p == u"=<")
                return PredicateOperator::lessEqual;
            if (p == u">")
                return PredicateOperator::greater;
            if (p == u">=" || p == u"=>")
                return PredicateOperator::greaterEqual;
        } else if (t.type == Token::Type::identifier) {
            static const std::pair<const char *, PredicateOperator> words[] = {
                {"IN", PredicateOperator::in},
                {"BETWEEN", PredicateOperator::between},
                {"CONTAINS", PredicateOperator::contains},
                {"BEGINSWITH", PredicateOperator::beginsWith},
                {"ENDSWITH", PredicateOperator::endsWith},
                {"LIKE", PredicateOperator::like},
                {"MATCHES", PredicateOperator::matches}};
            for (const auto &[word, op] : words)
                if (isWord(t, word))
                    return op;
        }
        fail(QStringLiteral("expected an operator, found '%1'").arg(tokenText(t)));
        return std::nullopt;
    }

    NodePtr parseComparison()
    {
        std::optional<PredicateExpression> lhs = parseExpression();
        if (!lhs)
            return nullptr;
        std::optional<PredicateOperator> op = parseOperator();
        if (!op)
            return nullptr;
        auto n = std::make_shared<Node>();
        n->type = Node::Type::comparison;
        n->op = *op;
        // The options stand between the operator and the right operand, as in CONTAINS[cd]. c and
        // d set the folding flags; n and l are accepted without any effect here.
        if (peek().type == Token::Type::modifier) {
            const QString mods = take().text;
            for (QChar m : mods) {
                if (m == u'c')
                    n->caseInsensitive = true;
                else if (m == u'd')
                    n->diacriticInsensitive = true;
                else if (m != u'n' && m != u'l')
                    return fail(QStringLiteral("unknown option [%1]").arg(mods));
            }
        }
        std::optional<PredicateExpression> rhs = parseExpression();
        if (!rhs)
            return nullptr;
        using T = PredicateExpression::Type;
        // A constant on the left of an ordering or equality test is turned
        // around, so every comparison has its key on the left.
        if (lhs->type != T::keyPath && rhs->type == T::keyPath) {
            // Swapping the sides has to mirror the order as well: 5 < amount becomes amount > 5.
            // Equality needs no change. The word operators have no mirrored form, so a constant to
            // their left is an error.
            switch (n->op) {
            case PredicateOperator::equal:
            case PredicateOperator::notEqual:
                break;
            case PredicateOperator::less: n->op = PredicateOperator::greater; break;
            case PredicateOperator::lessEqual: n->op = PredicateOperator::greaterEqual; break;
            case PredicateOperator::greater: n->op = PredicateOperator::less; break;
            case PredicateOperator::greaterEqual: n->op = PredicateOperator::lessEqual; break;
            default:
                return fail(QStringLiteral("a key must stand left of this operator"));
            }
            std::swap(*lhs, *rhs);
        }
        // A key on the right has been moved to the left by now, so this catches comparisons
        // without any key, such as 1 == 1.
        if (lhs->type != T::keyPath)
            return fail(QStringLiteral("a comparison needs a key"));
        if (rhs->type == T::keyPath)
            return fail(QStringLiteral("comparing two keys is not supported"));
        if (n->op == PredicateOperator::in && rhs->type != T::aggregate)
            return fail(QStringLiteral("IN needs a list"));
        // evaluateComparison reads values[0] and values[1] without looking at the size, so exactly
        // two values must be ensured here. Code that builds nodes by hand for fromNode has to keep
        // the same rule.
        if (n->op == PredicateOperator::between && (rhs->type != T::aggregate || rhs->values.size() != 2))
            return fail(QStringLiteral("BETWEEN needs a list of two values"));
        if (rhs->type == T::aggregate && n->op != PredicateOperator::in && n->op != PredicateOperator::between)
            return fail(QStringLiteral("a list stands only after IN or BETWEEN"));
        n->lhs = *lhs;
        n->rhs = *rhs;
        return n;
    }

    QList<Token> m_tokens;
    const QVariantList &m_args;
    qsizetype m_index = 0;
    qsizetype m_argIndex = 0;
    int m_depth = 0;
    QString m_error;
};

// Writes a constant in predicate syntax, with a null value as nil.
QString renderValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("nil");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QString: {
        QString s = v.toString();
        // Backslashes go first; in the other order, the ones added in front of quotes would be
        // doubled again. The text a"b is written as "a\"b".
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + s + u'"';
    }
    case QMetaType::QDateTime:
        // Seconds since 1970 with three decimals, which keeps the milliseconds: 1500 ms is written
        // as 1.500.
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(QString::number(double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0, 'f', 3));
    default:
        // Decimal is a custom type whose id is only assigned at run time, so it cannot be a case
        // label and is tested here.
        if (v.metaType() == QMetaType::fromType<tavrel::foundation::Decimal>())
            return v.value<tavrel::foundation::Decimal>().toString();
        return v.toString();
    }
}

QString renderExpression(const PredicateExpression &e)
{
    switch (e.type) {
    case PredicateExpression::Type::keyPath:
        return e.keyPath;
    case PredicateExpression::Type::constant:
        return renderValue(e.value);
    case PredicateExpression::Type::aggregate: {
        QStringList parts;
        for (const QVariant &v : e.values)
            parts.append(renderValue(v));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}

// nested is false only for the outermost node. Inner AND and OR nodes get parentheses, so an OR
// inside an AND reads (a == 1 OR b == 2) AND c == 3 and keeps its grouping when parsed again.
QString render(const Node &n, bool nested)
{
    switch (n.type) {
    case Node::Type::truePredicate:
        return QStringLiteral("TRUEPREDICATE");
    case Node::Type::falsePredicate:
        return QStringLiteral("FALSEPREDICATE");
    case Node::Type::notPredicate:
        // Passing true puts a compound operand in parentheses; without them NOT would apply to its
        // first part only.
        return QStringLiteral("NOT ") + render(*n.children.front(), true);
    case Node::Type::andPredicate:
    case Node::Type::orPredicate: {
        QStringList parts;
        for (const NodePtr &c : n.children)
            parts.append(render(*c, true));
        const QString s = parts.join(n.type == Node::Type::andPredicate ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return nested ? u'(' + s + u')' : s;
    }
    case Node::Type::comparison: {
        // Indexed by the numeric value of PredicateOperator, so the entries must stay in the order
        // of that enum. A new operator needs its text at the matching place.
        static const char *const ops[] = {"==", "!=", "<", "<=", ">", ">=", "IN", "BETWEEN",
                                          "CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE", "MATCHES"};
        QString op = QString::fromLatin1(ops[int(n.op)]);
        if (n.caseInsensitive || n.diacriticInsensitive)
            op += u'[' + QString(n.caseInsensitive ? QStringLiteral("c") : QString())
                  + (n.diacriticInsensitive ? QStringLiteral("d") : QString()) + u']';
        return renderExpression(n.lhs) + u' ' + op + u' ' + renderExpression(n.rhs);
    }
    }
    return {};
}

int foldFlags(const Node &n)
{
    return (n.caseInsensitive ? predicatesupport::foldCase : 0)
           | (n.diacriticInsensitive ? predicatesupport::foldDiacritics : 0);
}

// Compares one attribute of the record with the constant, list or pattern on the right. The parser
// guarantees that the key stands on the left and that lists occur only with IN and BETWEEN, so
// neither is checked again.
bool evaluateComparison(const Node &n, const BaseSchema &record)
{
    const AttributeDescription *attribute = record.entity().attribute(n.lhs.keyPath);
    const QVariant left = record.value(n.lhs.keyPath);
    // Keys that are no stored attribute (computed values) compare as text or
    // as their own type: they are evaluated in memory only.
    const AttributeKind kind = attribute ? attribute->kind : AttributeKind::text;
    // Brings the constant to the kind of the stored attribute, so both sides compare as one type.
    // nullopt means that it does not convert; equality and ordering then fail. For a computed key
    // only strings are converted, and other values pass unchanged.
    auto coerce = [&](const QVariant &v) -> std::optional<QVariant> {
        if (!attribute && v.typeId() != QMetaType::QString)
            return v;
        return coerceToKind(v, kind);
    };
    // Folding case or diacritics applies to text alone, so [c] on any other kind is ignored.
    const int flags = kind == AttributeKind::text ? foldFlags(n) : 0;
    // Null equals null and nothing else, which is what makes key == nil find unset attributes.
    auto equalTo = [&](const QVariant &raw) {
        const std::optional<QVariant> right = coerce(raw);
        if (!right)
            return false;
        if (left.isNull() || right->isNull())
            return left.isNull() && right->isNull();
        const std::optional<int> c = predicatesupport::compareValues(kind, left, *right, flags);
        return c && *c == 0;
    };
    // Gives the sign of record value against constant, or nullopt if either is null or they do not
    // compare. No ordering operator accepts nullopt, so an unset amount is neither > 5 nor <= 5.
    auto ordered = [&](const QVariant &raw) -> std::optional<int> {
        const std::optional<QVariant> right = coerce(raw);
        if (!right || left.isNull() || right->isNull())
            return std::nullopt;
        return predicatesupport::compareValues(kind, left, *right, flags);
    };
    switch (n.op) {
    case PredicateOperator::equal:
        return equalTo(n.rhs.value);
    case PredicateOperator::notEqual:
        // The plain opposite of equality, so it also holds when just one side is null or when the
        // constant does not convert.
        return !equalTo(n.rhs.value);
    case PredicateOperator::less: {
        auto c = ordered(n.rhs.value);
        return c && *c < 0;
    }
    case PredicateOperator::lessEqual: {
        auto c = ordered(n.rhs.value);
        return c && *c <= 0;
    }
    case PredicateOperator::greater: {
        auto c = ordered(n.rhs.value);
        return c && *c > 0;
    }
    case PredicateOperator::greaterEqual: {
        auto c = ordered(n.rhs.value);
        return c && *c >= 0;
    }
    case PredicateOperator::in:
        // An unset attribute is in no list, and null entries in the list are skipped. Even IN
        // {nil, 1} does not find unset values; that takes a separate == nil.
        if (left.isNull())
            return false;
        for (const QVariant &v : n.rhs.values)
            if (!v.isNull() && equalTo(v))
                return true;
        return false;
    case PredicateOperator::between: {
        // Both bounds are included: BETWEEN {3, 7} accepts 3 and 7. The bounds are not sorted, so
        // {7, 3} matches nothing.
        auto lo = ordered(n.rhs.values[0]);
        auto hi = ordered(n.rhs.values[1]);
        return lo && hi && *lo >= 0 && *hi <= 0;
    }
    case PredicateOperator::contains:
    case PredicateOperator::beginsWith:
    case PredicateOperator::endsWith:
    case PredicateOperator::like:
    case PredicateOperator::matches:
        // Computed keys count as text here, so their value is matched by its string form. Stored
        // attributes of any other kind never match a text operator.
        if (left.isNull() || n.rhs.value.isNull() || kind != AttributeKind::text)
            return false;
        return predicatesupport::matchText(n.op, foldFlags(n), left.toString(), n.rhs.value.toString());
    }
    return false;
}

// Logic has two values only: a comparison that fails because of null is simply false, and NOT
// turns it into true. So NOT amount > 5 accepts a record without an amount. AND and OR stop at the
// first child that decides; without children AND is true and OR is false.
bool evaluateNode(const Node &n, const BaseSchema &record)
{
    switch (n.type) {
    case Node::Type::truePredicate:
        return true;
    case Node::Type::falsePredicate:
        return false;
    case Node::Type::notPredicate:
        return !evaluateNode(*n.children.front(), record);
    case Node::Type::andPredicate:
        for (const NodePtr &c : n.children)
            if (!evaluateNode(*c, record))
                return false;
        return true;
    case Node::Type::orPredicate:
        for (const NodePtr &c : n.children)
            if (evaluateNode(*c, record))
                return true;
        return false;
    case Node::Type::comparison:
        return evaluateComparison(n, record);
    }
    return false;
}

} // namespace

// Never returns without either a tree or an error. The source text is kept because predicateFormat
// falls back to it when parsing fails.
Predicate Predicate::format(const QString &format, const QVariantList &arguments)
{
    Predicate p;
    p.m_format = format;
    QList<Token> tokens;
    QString error;
    if (!Lexer(format).tokenize(tokens, error)) {
        p.m_error = error;
        return p;
    }
    // A single token is the end token, so the text was empty or blank. That is an error here and
    // does not mean "match everything", as a default-constructed Predicate does.
    if (tokens.size() == 1) {
        p.m_error = QStringLiteral("empty predicate");
        return p;
    }
    p.m_root = Parser(std::move(tokens), arguments).parse(error);
    if (!p.m_root)
        p.m_error = error.isEmpty() ? QStringLiteral("cannot parse predicate") : error;
    return p;
}

// Takes shared ownership of a finished tree without checking its structure. A null root gives an
// invalid predicate that matches nothing, unlike a default-constructed one.
Predicate Predicate::fromNode(std::shared_ptr<const PredicateNode> root)
{
    Predicate p;
    p.m_root = std::move(root);
    if (!p.m_root)
        p.m_error = QStringLiteral("empty predicate");
    return p;
}

Predicate Predicate::truePredicate()
{
    auto n = std::make_shared<Node>();
    n->type = Node::Type::truePredicate;
    return fromNode(n);
}

Predicate Predicate::falsePredicate()
{
    auto n = std::make_shared<Node>();
    n->type = Node::Type::falsePredicate;
    return fromNode(n);
}

// The first invalid part is returned in place of the combination, so its error reaches the caller
// and one bad part makes the whole predicate match nothing. Valid parts are not copied; the new
// node shares their trees, which is possible because nodes are const once built.
static Predicate combine(Node::Type type, const QList<Predicate> &parts)
{
    auto n = std::make_shared<Node>();
    n->type = type;
    for (const Predicate &p : parts) {
        if (!p.isValid())
            return p;
        // No predicate matches everything.
        n->children.push_back(p.isNull() ? Predicate::truePredicate().rootNode() : p.rootNode());
    }
    return Predicate::fromNode(n);
}

Predicate Predicate::andPredicate(const QList<Predicate> &subpredicates)
{
    return combine(Node::Type::andPredicate, subpredicates);
}

Predicate Predicate::orPredicate(const QList<Predicate> &subpredicates)
{
    return combine(Node::Type::orPredicate, subpredicates);
}

// Always yields exactly one child, which render and evaluateNode read with front(). Negating a
// null predicate gives one that matches no record, as null stands for everything.
Predicate Predicate::notPredicate(const Predicate &predicate)
{
    return combine(Node::Type::notPredicate, {predicate});
}

// With a tree the text is rendered afresh, with arguments filled in and operators in their
// standard spelling. An invalid predicate returns its source text, which is empty if it did not
// come from format.
QString Predicate::predicateFormat() const
{
    if (!m_root)
        return m_error.isEmpty() ? QStringLiteral("TRUEPREDICATE") : m_format;
    return render(*m_root, false);
}

bool Predicate::evaluate(const BaseSchema &record) const
{
    // The error must be checked before the missing root: both an invalid and a null predicate lack
    // a tree, but the first matches nothing and the second everything.
    if (!m_error.isEmpty())
        return false;
    if (!m_root)
        return true;
    return evaluateNode(*m_root, record);
}

} // namespace tavrel::model
