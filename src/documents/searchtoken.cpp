/*
 * Cuts a search text into tokens and reads the fields of each. tokenize() runs one regular
 * expression over the text, trims each match and hands it to parse(), which peels parts off from
 * the left: the comparison operator, the sign, then quotes, a domain before a colon or a prefix
 * character. What remains is the value. The two steps share no capture groups, so a change to the
 * expression has to agree with the order in which parse() peels.
 */
#include "documents/searchtoken.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace tavrel::documents {

namespace {

// Cuts the text only: the fields of a token come from parse(). An amount
// preceded by whitespace stays one token even with spaces between its
// operator, sign and digits; a quoted phrase stays one token.
const QRegularExpression &tokenExpression()
{
    // Compiled on the first call and reused; the initialisation of a local static is thread-safe.
    static const QRegularExpression expression = [] {
        // Extended syntax skips the line breaks inside the pattern, so a blank to be matched has
        // to be written as \s. The quoted form stands before the plain word: tag:"a b" stays
        // whole, while an unclosed quote falls through to the word rule and ends at the next
        // blank.
        QRegularExpression e(QStringLiteral("(?:$|\\s)\n"
                                            "((<=|>=|<|>|=)?\\s*(\\+|\\-)?\\s*[0-9\\.\\,]+)|\n"
                                            "((\\+|\\-)?\n"
                                            "([a-z]+:)?\n"
                                            "((\\\"([^\\\"]*)\\\")|\n"
                                            "([^\\s]+)))"),
                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::ExtendedPatternSyntaxOption
                                 | QRegularExpression::MultilineOption
                                 | QRegularExpression::UseUnicodePropertiesOption);
        Q_ASSERT_X(e.isValid(), "search", "the token expression is constant");
        // Q_ASSERT_X disappears in release builds; this check still stops the program there.
        if (!e.isValid())
            qFatal("search token expression does not compile");
        return e;
    }();
    return expression;
}

bool isBlankWithoutBreak(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A text of blanks alone gives an empty string, which tokenize() skips. Line breaks are not
// trimmed.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankWithoutBreak(text[begin]))
        ++begin;
    while (end > begin && isBlankWithoutBreak(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Splits at most once at a colon, dropping empty pieces; a colon that would
// end an empty piece does not count as the split (":a:b" gives a and b).
QStringList splitOnceAtColon(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && pieces.isEmpty(); ++i) {
        if (text[i] != u':')
            continue;
        if (i > start)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

} // namespace

QString SearchToken::rawValue(ComparisonOperator op)
{
    switch (op) {
    case ComparisonOperator::lessThanOrEqual:
        return QStringLiteral("<=");
    case ComparisonOperator::greaterThanOrEqual:
        return QStringLiteral(">=");
    case ComparisonOperator::lessThan:
        return QStringLiteral("<");
    case ComparisonOperator::greaterThan:
        return QStringLiteral(">");
    case ComparisonOperator::equal:
        return QStringLiteral("==");
    }
    return {};
}

std::optional<SearchToken> SearchToken::parse(const QString &text)
{
    SearchToken token;
    QString t = text;
    // Two-character operators stand before their one-character beginnings: tested first, < would
    // take "<=5" and leave "=5" behind.
    static constexpr std::array operators{ComparisonOperator::lessThanOrEqual, ComparisonOperator::greaterThanOrEqual,
                                          ComparisonOperator::lessThan, ComparisonOperator::greaterThan,
                                          ComparisonOperator::equal};
    for (ComparisonOperator op : operators) {
        const QString raw = rawValue(op);
        if (t.startsWith(raw)) {
            token.comparison = op;
            t.remove(0, raw.size());
            break;
        }
    }
    if (t.startsWith(u'+')) {
        token.sign = Sign::plus;
        t.remove(0, 1);
    } else if (t.startsWith(u'-')) {
        // Whether an amount or a word follows is not looked at here, so -5 and -rent both get the
        // sign and the negation.
        token.sign = Sign::minus;
        token.isNegated = true;
        t.remove(0, 1);
    }
    bool prefixCharacters = true;
    if (t.startsWith(u'"')) {
        t.remove(0, 1);
        // A phrase drops the operator but keeps its sign, so -"old rent" is a negated phrase.
        // Prefix characters still count inside the quotes: "#tax" gives the domain tag and the
        // value tax.
        token.isPhrase = true;
        token.comparison.reset();
        if (t.endsWith(u'"'))
            t.chop(1);
    } else {
        if (t.startsWith(u'/'))
            return std::nullopt;
        if (t.contains(u':')) {
            const QStringList pieces = splitOnceAtColon(t);
            // "Tag:rent" gives the domain tag and the value rent. With a single piece, as in "a:",
            // there is no domain and the colon stays in the value. Quotes after a domain are
            // removed without setting isPhrase.
            if (pieces.size() == 2) {
                token.domain = pieces[0].toLower();
                t = pieces[1];
                if (t.startsWith(u'"')) {
                    t.remove(0, 1);
                    if (t.endsWith(u'"'))
                        t.chop(1);
                }
                prefixCharacters = false;
            }
        }
    }
    if (prefixCharacters) {
        static const std::array<std::pair<QChar, const char *>, 4> prefixes{
            {{u'#', "tag"}, {u'@', "contact"}, {u'$', "category"}, {QChar(0x00A7), "uid"}}};
        for (const auto &[character, domain] : prefixes) {
            if (t.startsWith(character)) {
                token.domain = QString::fromLatin1(domain);
                t.remove(0, 1);
                break;
            }
        }
    }
    // A lone # or an empty pair of quotes has nothing left by now and yields no token, which keeps
    // value from being empty.
    if (t.isEmpty())
        return std::nullopt;
    token.value = t;
    return token;
}

QList<SearchToken> SearchToken::tokenize(const QString &text)
{
    QList<SearchToken> tokens;
    QRegularExpressionMatchIterator matches = tokenExpression().globalMatch(text);
    while (matches.hasNext()) {
        // A matched amount brings along the blank before it; parse() tests the first character, so
        // the trimming has to come first.
        const QString matched = trimmedBlanks(matches.next().captured(0));
        if (matched.isEmpty())
            continue;
        if (std::optional<SearchToken> token = parse(matched))
            tokens.append(*token);
    }
    return tokens;
}

} // namespace tavrel::documents
