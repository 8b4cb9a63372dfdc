/*
 * Checks the date helpers: day numbers, JSON timestamps, pattern formatting, period names and the
 * noon instant of a day. Timestamps are written in UTC and read back with or without an offset,
 * while day numbers and formatted text follow the local calendar. Several expected values assume
 * that the process runs in Berlin time, so a test that changes the zone has to restore it before
 * the next one starts.
 */
#include "foundation/qzdates.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace tavrel::foundation;

namespace {

// Switches the process time zone for one test and restores it afterwards.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char *zone)
    {
        const char *old = std::getenv("TZ");
        // Kept apart from the value, so that a variable that was unset is removed again rather
        // than restored as an empty one.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library read the changed variable; the destructor does the same after
        // restoring it.
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(QzDateAsNumber, UsesTheLocalCalendarDay)
{
    // The number is year times 10000 plus month times 100 plus day, so 31 December 1999 becomes
    // 19991231. An invalid date gives 0.
    EXPECT_EQ(qzDateAsNumber(QDateTime(QDate(1999, 12, 31), QTime(12, 0), Qt::LocalTime)), 19991231);
    EXPECT_EQ(qzDateAsNumber(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime)), 20000101);
    EXPECT_EQ(qzDateAsNumber(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::LocalTime)), 20240301);
    // 23:30 UTC on 31 March is already 1 April in Berlin (summer time).
    EXPECT_EQ(qzDateAsNumber(utc(2024, 3, 31, 23, 30, 0, 0)), 20240401);
    EXPECT_EQ(qzDateAsNumber(QDateTime()), 0);
}

TEST(QzJSONDateFormatter, WritesTheUTCInstantWithZ)
{
    // 14:05:09.250 Berlin winter time is 13:05:09.250 UTC.
    const QDateTime local(QDate(2024, 3, 1), QTime(14, 5, 9, 250), Qt::LocalTime);
    EXPECT_EQ(qzJSONDateFormatter().stringFromDate(local), QStringLiteral("2024-03-01T13:05:09.250Z"));
    EXPECT_EQ(qzJSONDateFormatter().stringFromDate(utc(2024, 7, 1, 0, 0, 0, 5)),
              QStringLiteral("2024-07-01T00:00:00.005Z"));
}

TEST(QzJSONDateFormatter, SameInstantInEveryZone)
{
    const QDateTime instant = utc(2024, 3, 1, 13, 5, 9, 250);
    const QString berlin = qzJSONDateFormatter().stringFromDate(instant);
    QString tokyo;
    {
        ZoneGuard zone("Asia/Tokyo");
        // In Tokyo the same instant reads 22:05:09.250 on the clock, yet the written text must
        // equal the one made in Berlin. The guard ends with this block, before the two strings are
        // compared.
        tokyo = qzJSONDateFormatter().stringFromDate(instant.toLocalTime());
        const auto back = qzJSONDateFormatter().dateFromString(berlin);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
    }
    EXPECT_EQ(berlin, tokyo);
}

TEST(QzJSONDateFormatter, ReadsZAndOffsets)
{
    // All rows name this instant in different ways: 08:05 at -05 is 13:05 UTC, and ".25" means 250
    // milliseconds, not 25. Digits past the third are cut rather than rounded, so ".250999" stays
    // at 250, and a missing fraction counts as zero.
    const qint64 expected = utc(2024, 3, 1, 13, 5, 9, 250).toMSecsSinceEpoch();
    const struct
    {
        const char *text;
        qint64 msecs;
    } cases[] = {
        {"2024-03-01T13:05:09.250Z", expected},
        {"2024-03-01T14:05:09.250+01:00", expected},
        {"2024-03-01T14:05:09.250+0100", expected},
        {"2024-03-01T08:05:09.250-05", expected},
        {"2024-03-01T13:05:09.25Z", expected},
        {"2024-03-01T13:05:09.250999Z", expected},
        {"2024-03-01T13:05:09Z", expected - 250},
        // No zone: local wall time (Berlin, UTC+1 in March).
        {"2024-03-01T14:05:09.250", expected},
    };
    for (const auto &c : cases) {
        const auto parsed = qzJSONDateFormatter().dateFromString(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.msecs) << c.text;
    }
    // Out-of-range months, hours and offsets must be refused rather than carried over, and so must
    // a bare date or text after the zone.
    for (const char *bad : {"", "2024-03-01", "2024-13-01T00:00:00Z", "2024-03-01T25:00:00Z", "yesterday",
                            "2024-03-01T13:05:09.250+25:00", "2024-03-01T13:05:09.250Zjunk"})
        EXPECT_FALSE(qzJSONDateFormatter().dateFromString(QString::fromLatin1(bad))) << bad;
}

TEST(QzJSONDateFormatter, RoundTripsToTheMillisecond)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto back = qzJSONDateFormatter().dateFromString(qzJSONDateFormatter().stringFromDate(now));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
}

TEST(QzFormatDate, DefaultsToAmericanEnglish)
{
    const QDateTime date(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime);
    // No locale is passed, so the names must be English whatever the system language is.
    EXPECT_EQ(qzFormatDate(date, QStringLiteral("MMMM EEEE")), QStringLiteral("March Friday"));
    EXPECT_EQ(qzFormatDate(date, QStringLiteral("yyyy'-'MM'-'dd")), QStringLiteral("2024-03-01"));
    EXPECT_EQ(qzFormatDate(date, QStringLiteral("MMMM"), QLocale(QLocale::German)), QStringLiteral("März"));
}

TEST(QzFormatDate, ReadsUnicodePatterns)
{
    // Within quotes, letters are literal and a doubled quote stands for one, which turns 'Week''s
    // day' into Week's day. The pattern h uses the twelve-hour clock, so 14:05 prints as 2:05 PM.
    const QDateTime date(QDate(2024, 3, 1), QTime(14, 5, 9, 250), Qt::LocalTime);
    const struct
    {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"yyyy'-'MM'-'dd", "2024-03-01"},
        {"dd.MM.yy", "01.03.24"},
        {"EEE, d MMM yyyy", "Fri, 1 Mar 2024"},
        {"HH:mm:ss.SSS", "14:05:09.250"},
        {"h:mm a", "2:05 PM"},
        {"'Week''s day' d", "Week's day 1"},
        {"'at' HH'h'", "at 14h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qzFormatDate(date, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected)) << c.pattern;
}

TEST(QzPeriodNames, HasOneListPerPeriodLength)
{
    const auto &names = qzPeriodNames();
    // The key is the length in months and the list covers one year: twelve months divided by 3
    // gives 4 names. Length 2 would divide evenly too but has no list.
    EXPECT_EQ(names.value(1).size(), 12);
    EXPECT_EQ(names.value(3).size(), 4);
    EXPECT_EQ(names.value(4).size(), 3);
    EXPECT_EQ(names.value(6).size(), 2);
    EXPECT_FALSE(names.contains(2));
    EXPECT_EQ(names.value(6).front(), QStringLiteral("1st semester"));
}

TEST(QzDayHelpers, MonthAndDayInstant)
{
    EXPECT_EQ(qzMonthOfYear(QDate(2024, 12, 5)), 12);
    // 23:30 UTC is 01:30 on 1 April in Berlin, so the result is noon of that local day, not of 31
    // March. An invalid date gives no value.
    const auto day = qzDayTavrel(utc(2024, 3, 31, 23, 30, 0, 0));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->toLocalTime().date(), QDate(2024, 4, 1));
    EXPECT_EQ(day->toLocalTime().time(), QTime(12, 0));
    EXPECT_FALSE(qzDayTavrel(QDateTime()));
}
