#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::foundation {

class KVRegex;

// One match of a KVRegex; groups can be asked for by the names the pattern
// gave them.
class KVRegexMatch
{
public:
    KVRegexMatch(std::shared_ptr<const KVRegex> regex, QString text, QRegularExpressionMatch match);

    const QRegularExpressionMatch &match() const { return m_match; }
    const QString &text() const { return m_text; }
    QString stringValue() const;
    // Nothing for an unknown name or a group that took no part in the match.
    std::optional<QString> stringForGroupName(const QString &name) const;
    std::optional<QString> operator[](const QString &name) const { return stringForGroupName(name); }

private:
    std::shared_ptr<const KVRegex> m_regex;
    QString m_text;
    QRegularExpressionMatch m_match;
};

// A regular expression whose groups may carry names the engine itself refuses
// ("1-DAY", "2-MONTHNAME"): the names are taken out of the pattern, which is
// compiled with plain numbered groups, and kept in a name → number map.
// Immutable once made, so shared instances may be used from any thread.
class KVRegex : public std::enable_shared_from_this<KVRegex>
{
    struct Private {};

public:
    // Option bits as the parsers pass them.
    enum Option : unsigned {
        caseInsensitive = 1,
        allowCommentsAndWhitespace = 2,
        ignoreMetacharacters = 4,
        dotMatchesLineSeparators = 8,
        anchorsMatchLines = 16,
    };
    static constexpr unsigned defaultOptions = caseInsensitive | allowCommentsAndWhitespace | anchorsMatchLines;

    static std::shared_ptr<const KVRegex> make(const QString &pattern, unsigned options = defaultOptions);
    // With cache, one shared object per pattern and options.
    static std::shared_ptr<const KVRegex> regexWithPattern(const QString &pattern, unsigned options, bool cache);

    KVRegex(Private, QString pattern, unsigned options);

    const QString &pattern() const { return m_pattern; }
    unsigned options() const { return m_options; }
    // Nothing when the pattern does not compile.
    const QRegularExpression *regex() const { return m_regex ? &*m_regex : nullptr; }
    const QHash<QString, int> &groupNameMappings() const { return m_groupNameMappings; }
    std::optional<int> groupNumber(const QString &name) const;

    // Nothing (not an empty list) when the pattern did not compile.
    std::optional<QStringList> allStringMatchesInString(const QString &text) const;
    std::optional<std::vector<KVRegexMatch>> allRegexMatchesInString(const QString &text) const;
    // The block may set stop to end the walk; it is never called when the
    // pattern did not compile.
    void enumerateMatchesInString(const QString &text, const std::function<void(const KVRegexMatch &, bool &stop)> &block,
                                  QRegularExpression::MatchOptions matchOptions = QRegularExpression::NoMatchOption) const;

private:
    void configure();
    void setLabel(const QString &name, int offset);

    QString m_pattern;
    unsigned m_options;
    QHash<QString, int> m_groupNameMappings;
    std::optional<QRegularExpression> m_regex;
};

// The text covered by group of match, nothing when it took no part.
std::optional<QString> qzInString(const QRegularExpressionMatch &match, int group);

} // namespace tavrel::foundation
