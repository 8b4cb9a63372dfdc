/*
 * Matches patterns whose group names the engine would refuse, by working out each named group's
 * number and compiling the pattern without the names. Construction runs configure once, which
 * fills the name map and the compiled expression; the matching methods read both without changing
 * them. A match holds its KVRegex, so names can be looked up in it after the caller has let go of
 * the expression. A pattern that does not compile still yields an object, one whose m_regex is
 * empty.
 */
#include "foundation/kvregex.h"

#include "foundation/log.h"
#include "foundation/qzstrings.h"

#include <QCache>

#include <mutex>

namespace tavrel::foundation {

namespace {

// Finds the opening of a named group, such as "(?<2-MONTHNAME>", and captures the name.
// Lookbehinds, "(?<=" and "(?<!", do not match, as "=" and "!" cannot be part of a name here.
const QRegularExpression &namedGroupFinder()
{
    static const QRegularExpression finder(QStringLiteral(R"(\(\?\<([\w\d\-]+)\>)"));
    return finder;
}

// Every "(" that opens a capturing group, named ones included.
const QRegularExpression &groupCounter()
{
    static const QRegularExpression counter(QStringLiteral(R"(\((?!\?([\:\#\=\!]|\<\!|\<\=)))"));
    return counter;
}

// Logs a warning and returns, so the caller has to deal with the failed condition itself.
void softAssertion(const char *message, const char *expression, const char *function, int line)
{
    QZ_LOG_WARNING(QStringLiteral("%1\n\n\tExpr:  %2\n\tFile:  <%3:%4>\n\tFunc:  %5\n\tStack: ")
                       .arg(QString::fromLatin1(message), QString::fromLatin1(expression),
                            QStringLiteral("kvregex.cpp"), QString::number(line), QString::fromLatin1(function)));
}

// ignoreMetacharacters has no engine option to map to; configure carries it out by escaping the
// pattern.
QRegularExpression::PatternOptions patternOptions(unsigned options)
{
    // \w and \d cover all scripts, as the parsers' patterns expect.
    QRegularExpression::PatternOptions o = QRegularExpression::UseUnicodePropertiesOption;
    if (options & KVRegex::caseInsensitive)
        o |= QRegularExpression::CaseInsensitiveOption;
    if (options & KVRegex::allowCommentsAndWhitespace)
        o |= QRegularExpression::ExtendedPatternSyntaxOption;
    if (options & KVRegex::dotMatchesLineSeparators)
        o |= QRegularExpression::DotMatchesEverythingOption;
    if (options & KVRegex::anchorsMatchLines)
        o |= QRegularExpression::MultilineOption;
    return o;
}

// The lock is needed for lookups too, since QCache::object reorders the entries by last use.
struct SharedCache
{
    std::mutex lock;
    // Bounded so that patterns built from input cannot grow it without end.
    QCache<QString, std::shared_ptr<const KVRegex>> entries{512};
};

SharedCache &sharedCache()
{
    static SharedCache cache;
    return cache;
}

} // namespace

// Tells a group that took no part (nothing) from one that matched no characters (an empty string);
// captured alone would give an empty text for both.
std::optional<QString> qzInString(const QRegularExpressionMatch &match, int group)
{
    if (group < 0 || group > match.lastCapturedIndex() || match.capturedStart(group) < 0)
        return std::nullopt;
    return match.captured(group);
}

KVRegex::KVRegex(Private, QString pattern, unsigned options) : m_pattern(std::move(pattern)), m_options(options)
{
    configure();
}

std::shared_ptr<const KVRegex> KVRegex::make(const QString &pattern, unsigned options)
{
    return std::make_shared<KVRegex>(Private{}, pattern, options);
}

std::shared_ptr<const KVRegex> KVRegex::regexWithPattern(const QString &pattern, unsigned options, bool cache)
{
    if (!cache)
        return make(pattern, options);
    // The options are digits, so the last "/" parts them from the pattern without doubt: "a" with
    // options 19 becomes "a/19".
    const QString key = pattern + QLatin1Char('/') + QString::number(options);
    SharedCache &shared = sharedCache();
    std::lock_guard lock(shared.lock);
    if (const auto *hit = shared.entries.object(key))
        return *hit;
    // Compiled with the lock still held, so two threads asking for the same new pattern get one
    // object.
    auto regex = make(pattern, options);
    // The cache owns this heap-allocated pointer and deletes it on eviction; callers hold copies
    // of their own, which keep the expression alive.
    shared.entries.insert(key, new std::shared_ptr<const KVRegex>(regex));
    return regex;
}

void KVRegex::setLabel(const QString &name, int offset)
{
    // offset counts the capturing groups before this one, and group numbers start at 1 because 0
    // is the whole match.
    m_groupNameMappings.insert(name, offset + 1);
}

void KVRegex::configure()
{
    const QRegularExpression &counter = groupCounter();
    auto it = namedGroupFinder().globalMatch(m_pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        if (m_groupNameMappings.contains(name))
            softAssertion("Only define once!", "!self->_groupNameMappings[label]", "configure", __LINE__);
        int before = 0;
        // Counts the capturing groups opened to the left of the name. In "(\w+) (?<1-DAY>\d+)"
        // there is one, so "1-DAY" is mapped to group 2.
        auto groups = counter.globalMatch(QStringView(m_pattern).left(m.capturedStart(0)));
        while (groups.hasNext()) {
            groups.next();
            ++before;
        }
        setLabel(name, before);
    }
    QString converted = m_pattern;
    // Swapping "(?<name>" for "(" keeps the group a capturing one in the same place, so the
    // numbers worked out above still hold.
    for (auto entry = m_groupNameMappings.cbegin(); entry != m_groupNameMappings.cend(); ++entry)
        converted = qzReplace(converted, QStringLiteral("(?<") + entry.key() + QLatin1Char('>'), QStringLiteral("("));
    // An escaped pattern has no groups left, so a name in the map then gives no text.
    if (m_options & ignoreMetacharacters)
        converted = QRegularExpression::escape(converted);
    QRegularExpression compiled(converted, patternOptions(m_options));
    if (!compiled.isValid()) {
        QZ_LOG_DEBUG(QStringLiteral("••• error = %1 at offset %2")
                         .arg(compiled.errorString())
                         .arg(compiled.patternErrorOffset()));
        softAssertion("An important assertion did fail. Please send this error.", "!!(_regex)", "configure",
                      __LINE__);
        return;
    }
    m_regex = std::move(compiled);
}

std::optional<int> KVRegex::groupNumber(const QString &name) const
{
    const auto it = m_groupNameMappings.constFind(name);
    if (it == m_groupNameMappings.cend())
        return std::nullopt;
    return *it;
}

void KVRegex::enumerateMatchesInString(const QString &text,
                                       const std::function<void(const KVRegexMatch &, bool &stop)> &block,
                                       QRegularExpression::MatchOptions matchOptions) const
{
    if (!m_regex)
        return;
    // Needs the object to be owned by a shared_ptr, as make sees to. The copy also keeps the
    // expression alive if the block drops the last other owner.
    const auto self = shared_from_this();
    auto it = m_regex->globalMatch(text, 0, QRegularExpression::NormalMatch, matchOptions);
    bool stop = false;
    while (!stop && it.hasNext())
        block(KVRegexMatch(self, text, it.next()), stop);
}

std::optional<std::vector<KVRegexMatch>> KVRegex::allRegexMatchesInString(const QString &text) const
{
    if (!m_regex)
        return std::nullopt;
    std::vector<KVRegexMatch> matches;
    enumerateMatchesInString(text, [&](const KVRegexMatch &m, bool &) { matches.push_back(m); });
    return matches;
}

std::optional<QStringList> KVRegex::allStringMatchesInString(const QString &text) const
{
    if (!m_regex)
        return std::nullopt;
    QStringList matches;
    // Reads the engine's matches directly, since the whole matched text is enough and no names are
    // looked up.
    auto it = m_regex->globalMatch(text);
    while (it.hasNext())
        matches << it.next().captured(0);
    return matches;
}

KVRegexMatch::KVRegexMatch(std::shared_ptr<const KVRegex> regex, QString text, QRegularExpressionMatch match)
    : m_regex(std::move(regex)), m_text(std::move(text)), m_match(std::move(match))
{
}

QString KVRegexMatch::stringValue() const
{
    return m_match.captured(0);
}

std::optional<QString> KVRegexMatch::stringForGroupName(const QString &name) const
{
    const auto number = m_regex ? m_regex->groupNumber(name) : std::nullopt;
    if (!number)
        return std::nullopt;
    return qzInString(m_match, *number);
}

} // namespace tavrel::foundation
