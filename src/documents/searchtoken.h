#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavrel::documents {

// One token of the search field's text: a word, a phrase, a word or phrase
// with a domain, or an amount with its operator and sign.
struct SearchToken
{
    enum class ComparisonOperator { lessThanOrEqual, greaterThanOrEqual, lessThan, greaterThan, equal };
    enum class Sign { plus, minus };

    QString value;                 // never empty
    std::optional<QString> domain; // lower case
    bool isNegated = false;
    bool isPhrase = false;
    std::optional<ComparisonOperator> comparison;
    std::optional<Sign> sign;

    static QString rawValue(ComparisonOperator op);

    // The fields of one trimmed match of the token expression; nothing when
    // the match yields no token.
    static std::optional<SearchToken> parse(const QString &text);
    // Cuts a search text into its tokens, in order.
    static QList<SearchToken> tokenize(const QString &text);

    friend bool operator==(const SearchToken &, const SearchToken &) = default;
};

} // namespace tavrel::documents
