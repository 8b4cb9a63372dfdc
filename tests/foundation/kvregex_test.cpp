/*
 * Checks a regex wrapper that keeps the group names to itself. It takes them out of the pattern,
 * maps each to its group number and gives the engine plain capturing groups, so a name like
 * "1-DAY" never reaches the engine. Matches are then asked by name through that map. A pattern the
 * engine rejects still yields an object, whose searches return no result at all, as opposed to an
 * empty list.
 */
#include "foundation/kvregex.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::foundation;

TEST(KVRegex, NumbersNamedGroupsLikeTheEngine)
{
    const struct
    {
        const char *pattern;
        // Numbers count the opening brackets of capturing groups from the left, beginning at 1 and
        // including unnamed ones: in ((?<x>a)) the outer pair is 1 and x is 2. Lookarounds,
        // (?:...) and (?#...) take no number.
        QHash<QString, int> expected;
    } cases[] = {
        {R"((?<1-DAY>\d+)\.(?<1-MONTH>\d+))", {{"1-DAY", 1}, {"1-MONTH", 2}}},
        {R"((?:a)(?=b)(?<x>c))", {{"x", 1}}},
        {R"((?#note)(?<!q)(?<=r)(?<x>c))", {{"x", 1}}},
        {R"(((?<x>a)))", {{"x", 2}}},
        {R"((a)|(?<2-YEARFULL>\d{4}))", {{"2-YEARFULL", 2}}},
        {R"(plain)", {}},
    };
    for (const auto &c : cases) {
        const auto regex = KVRegex::make(QString::fromLatin1(c.pattern), 0);
        EXPECT_EQ(regex->groupNameMappings(), c.expected) << c.pattern;
        EXPECT_NE(regex->regex(), nullptr) << c.pattern;
    }
    // Only the names are cut out; the brackets stay capturing, so the numbers in the map still fit
    // the engine's groups.
    EXPECT_EQ(KVRegex::make(QStringLiteral(R"((?<1-DAY>\d+)\.(?<1-MONTH>\d+))"), 0)->regex()->pattern(),
              QStringLiteral(R"((\d+)\.(\d+))"));
}

TEST(KVRegex, LooksUpGroupsByName)
{
    const auto regex = KVRegex::make(QStringLiteral(R"((?<1-DAY>\d{1,2})\.(?<1-MONTH>\d{1,2})\.|(?<2-YEAR>\d{4}))"), 0);
    const auto matches = regex->allRegexMatchesInString(QStringLiteral("am 3.12. oder 2024"));
    ASSERT_TRUE(matches);
    // "3.12." matches the first alternative and "2024" the second, so each match leaves the
    // other's groups unset.
    ASSERT_EQ(matches->size(), 2u);
    EXPECT_EQ((*matches)[0].stringValue(), QStringLiteral("3.12."));
    EXPECT_EQ((*matches)[0][QStringLiteral("1-DAY")], QStringLiteral("3"));
    EXPECT_EQ((*matches)[0][QStringLiteral("1-MONTH")], QStringLiteral("12"));
    EXPECT_FALSE((*matches)[0][QStringLiteral("2-YEAR")]); // alternative not taken
    EXPECT_EQ((*matches)[1][QStringLiteral("2-YEAR")], QStringLiteral("2024"));
    // An unknown name gives no value, just like a group that took no part, so the caller can't
    // tell the two apart.
    EXPECT_FALSE((*matches)[1][QStringLiteral("unknown")]);
}

TEST(KVRegex, DefaultOptionsAndPlainMatching)
{
    // Case-insensitive, comments and blanks allowed, anchors at lines.
    const auto regex = KVRegex::make(QStringLiteral("^ rechnung \\s+ (\\d+)  # number\n"));
    // With blanks and the comment ignored the pattern is ^rechnung\s+(\d+). The third line begins
    // with "x", so its "rechnung" isn't at a line start and is left out.
    EXPECT_EQ(regex->allStringMatchesInString(QStringLiteral("Rechnung 12\nRECHNUNG 7\nx rechnung 9")),
              QStringList({"Rechnung 12", "RECHNUNG 7"}));
    EXPECT_EQ(KVRegex::make(QStringLiteral("\\d+"), 0)->allStringMatchesInString(QStringLiteral("none")),
              QStringList());
    // Unicode digits count as \d, as in the documents' scripts.
    EXPECT_EQ(KVRegex::make(QStringLiteral("\\d+"), 0)->allStringMatchesInString(QString::fromUtf8("٣٤")),
              QStringList({QString::fromUtf8("٣٤")}));
}

TEST(KVRegex, DuplicateNamesWarnAndTheLaterWins)
{
    LogCapture log;
    const auto regex = KVRegex::make(QStringLiteral("(?<x>a)(?<x>b)"), 0);
    // Both groups still count: the first x is 1, the second is 2 and replaces it in the map, with
    // a single warning.
    EXPECT_EQ(regex->groupNumber(QStringLiteral("x")), 2);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.messages().front().startsWith(QStringLiteral("Only define once!")));
    EXPECT_EQ(log.lines().front().level, std::uint8_t(QzLogLevel::warning));
}

TEST(KVRegex, BrokenPatternStaysUsable)
{
    LogCapture log;
    const auto regex = KVRegex::make(QStringLiteral("(?<x>a"), 0);
    EXPECT_EQ(regex->regex(), nullptr);
    // No value here means that the search could not be made; a search that finds nothing gives an
    // empty list.
    EXPECT_FALSE(regex->allStringMatchesInString(QStringLiteral("a")));
    EXPECT_FALSE(regex->allRegexMatchesInString(QStringLiteral("a")));
    bool called = false;
    regex->enumerateMatchesInString(QStringLiteral("a"), [&](const KVRegexMatch &, bool &) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.messages().join(QLatin1Char('|')).contains(QStringLiteral("An important assertion did fail.")));
}

TEST(KVRegex, EnumerationStopsOnRequest)
{
    const auto regex = KVRegex::make(QStringLiteral("\\d"), 0);
    QStringList seen;
    regex->enumerateMatchesInString(QStringLiteral("1 2 3 4"), [&](const KVRegexMatch &m, bool &stop) {
        seen << m.stringValue();
        // Stop is set while the second match is handled, so "2" is still recorded and "3" is never
        // visited.
        stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, QStringList({"1", "2"}));
}

TEST(KVRegex, CacheSharesByPatternAndOptions)
{
    const auto a = KVRegex::regexWithPattern(QStringLiteral("a+"), 0, true);
    EXPECT_EQ(a, KVRegex::regexWithPattern(QStringLiteral("a+"), 0, true));
    EXPECT_NE(a, KVRegex::regexWithPattern(QStringLiteral("a+"), 1, true));
    // With false as third argument the object is a separate one, although the same pattern and
    // options were asked for before.
    EXPECT_NE(a, KVRegex::regexWithPattern(QStringLiteral("a+"), 0, false));
}
