/*
 * Pins the text helpers and the application name, version and URL helpers to exact results. The
 * log shortening gets the closest look: a text is escaped, wrapped in Optional("...") and then cut
 * by visible characters, first around the limit and then, through a parameterized suite, for texts
 * of thousands of characters. The URL tests hand in a recording opener, so no browser is started
 * and the calls that got through can be counted.
 */
#include "foundation/qzbundle.h"
#include "foundation/qzstrings.h"
#include "support/recordingurlopener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace tavrel::foundation;

TEST(QzStrings, WhitespaceCleanUp)
{
    // Runs of mixed whitespace become one space and both ends are trimmed, so the line break
    // before 12 turns into a plain space.
    const QString messy = QStringLiteral("  Rechnung\t  Nr.\n 12 \r\n");
    EXPECT_EQ(qzCollapsingWhitespace(messy), QStringLiteral("Rechnung Nr. 12"));
    EXPECT_EQ(qzRemovingWhitespace(QStringLiteral(" DE89 3704 0044\t0532 0130 00 ")),
              QStringLiteral("DE89370400440532013000"));
    // The no-break space counts as whitespace too and is trimmed at the start.
    EXPECT_EQ(qzCollapsingWhitespace(QString(QChar(0x00A0)) + QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(qzCollapsingWhitespace(QString()), QString());
}

TEST(QzStrings, ShortenForLog)
{
    EXPECT_EQ(qzShortenForLog(QStringLiteral("abc")), QStringLiteral("Optional(\"abc\")"));
    // The wrapper takes 12 characters, 10 before the text and 2 after it, so "abc" comes to 15.
    EXPECT_EQ(qzShortenForLog(QStringLiteral("abc")).size(), 15);
    // Quote, backslash and line break are each escaped to two characters, which keeps the log
    // entry on one line.
    EXPECT_EQ(qzShortenForLog(QStringLiteral("a\"b\\c\nd")), QStringLiteral(R"(Optional("a\"b\\c\nd"))"));
    // 80 characters including the wrapper stay whole; 81 are cut to 80 and "...".
    const QString exact(68, QLatin1Char('x'));
    EXPECT_EQ(qzShortenForLog(exact).size(), 80);
    EXPECT_FALSE(qzShortenForLog(exact).endsWith(QStringLiteral("...")));
    const QString longer(69, QLatin1Char('x'));
    // 69 + 12 is 81, so the cut drops just the closing parenthesis: the quote is still the 80th
    // character and the dots follow it.
    EXPECT_EQ(qzShortenForLog(longer), QStringLiteral("Optional(\"") + longer + QStringLiteral("\"..."));
    // Characters as people see them: a letter with a combining accent counts once.
    QString accented;
    for (int i = 0; i < 68; ++i)
        accented += QStringLiteral("e") + QChar(0x0301);
    // These are 136 code units but 68 visible characters, which with the wrapper make exactly 80;
    // counting code units would cut the text.
    EXPECT_FALSE(qzShortenForLog(accented).endsWith(QStringLiteral("...")));
}

// Texts far longer than what is shown (a payload of a whole library's uids):
// the cut is the one of the whole text, wherever the characters people see
// end.
namespace {

struct LongLogText
{
    const char *name;
    QString text;
    QString shown;
};

// Empty on purpose: it binds the parameter type to a suite name for TEST_P.
class QzStringsLongLog : public ::testing::TestWithParam<LongLogText>
{
};

TEST_P(QzStringsLongLog, ShortensAsTheWholeText)
{
    EXPECT_EQ(qzShortenForLog(GetParam().text), GetParam().shown);
}

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Each expected text has 80 visible characters before the dots: the 10 of the opening wrapper and
// 70 of the escaped content. Escaping comes before the cut, so 35 quotes already fill those 70
// places as backslash and quote. In the long grapheme case the e with its 1500 accents counts once
// and leaves room for 69 x.
INSTANTIATE_TEST_SUITE_P(
    Cases, QzStringsLongLog,
    ::testing::Values(
        LongLogText{"plain", QString(5000, QLatin1Char('x')),
                    QStringLiteral("Optional(\"") + QString(70, QLatin1Char('x')) + QStringLiteral("...")},
        LongLogText{"escaped", repeated(QStringLiteral("\""), 3000),
                    QStringLiteral("Optional(\"") + repeated(QStringLiteral("\\\""), 35) + QStringLiteral("...")},
        // One letter whose accents run past the first thousand characters.
        LongLogText{"one long grapheme", QStringLiteral("e") + QString(1500, QChar(0x0301)) + QString(100, QLatin1Char('x')),
                    QStringLiteral("Optional(\"e") + QString(1500, QChar(0x0301)) + QString(69, QLatin1Char('x'))
                        + QStringLiteral("...")},
        LongLogText{"accents", repeated(QStringLiteral("e") + QChar(0x0301), 1000),
                    QStringLiteral("Optional(\"") + repeated(QStringLiteral("e") + QChar(0x0301), 70)
                        + QStringLiteral("...")},
        // Emoji are two code units each.
        LongLogText{"surrogates", repeated(QString::fromUcs4(U"\U0001F600"), 1000),
                    QStringLiteral("Optional(\"") + repeated(QString::fromUcs4(U"\U0001F600"), 70)
                        + QStringLiteral("...")}),
    [](const ::testing::TestParamInfo<LongLogText> &info) {
        QString name = QString::fromLatin1(info.param.name);
        // GoogleTest accepts letters, digits and underscores in these names, so "one long
        // grapheme" becomes one_long_grapheme.
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(QzStrings, ReplaceAndLocalize)
{
    // The dot is matched as plain text, not as a pattern that fits any character.
    EXPECT_EQ(qzReplace(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("::")), QStringLiteral("a::b::c"));
    // An empty search text matches nothing and returns the input unchanged.
    EXPECT_EQ(qzReplace(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    // A text without a translation comes back as itself here, while the second function reports
    // that there is none.
    EXPECT_EQ(qzLocalized(QStringLiteral("1st semester")), QStringLiteral("1st semester"));
    EXPECT_FALSE(qzLocalizedOrNothing(QStringLiteral("1st semester")));
}

TEST(QzBundle, NameAndVersionFallBack)
{
    // Name and version belong to the whole process. The checks are EXPECT, so a failure still
    // reaches the lines that put both back for later tests.
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QString());
    QCoreApplication::setApplicationVersion(QString());
    // Qt falls back to the program's file name before our "App" would apply.
    EXPECT_FALSE(qzBundleName().isEmpty());
    EXPECT_EQ(qzBundleShortVersion(), QStringLiteral("0.0"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    EXPECT_EQ(qzBundleName(), QStringLiteral("Tavrel"));
    EXPECT_EQ(qzBundleShortVersion(), QStringLiteral("1.2"));
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

TEST(QzBundle, OpensOnlyRealURLsThroughTheOpenerItIsHanded)
{
    const RecordingURLOpener refusing(false);
    EXPECT_FALSE(qzOpenURLString(refusing, QStringLiteral("https://example.org/help#sync"))); // could not open
    const RecordingURLOpener opener;
    EXPECT_TRUE(qzOpenURLString(opener, QStringLiteral("https://example.org/help#sync")));
    EXPECT_FALSE(qzOpenURLString(opener, QString()));
    EXPECT_FALSE(qzOpenURLString(opener, QStringLiteral("not a url")));
    // The empty and the malformed text never reached the opener. ASSERT guards the front() call
    // below, which needs an element.
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened().front().fragment(), QStringLiteral("sync"));
}
