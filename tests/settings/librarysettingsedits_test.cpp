/*
 * Tests edits to the settings record a library shares between its installations. The fixture opens
 * a fresh library and takes its settings record; the tests then call the edit functions and read
 * the record back through its getters. Typed input is either normalised and stored or refused with
 * the old value kept, the financial year start is clamped to its month, and switches of revision
 * safety are logged. Two tests look past the record itself: one opens a second installation on the
 * same root and waits for the values, the other follows the context until it has no unsaved
 * changes.
 */
#include "settings/librarysettingsedits.h"

#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel::settings;

namespace {

class LibrarySettingsEdits : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        // A plain pointer into the library's data; the fixture does not own it. The assertion is
        // fatal, and a fatal failure in SetUp keeps the test body from running, so the tests
        // dereference it without a check.
        settings = library().settingsShare();
        ASSERT_TRUE(settings);
    }
    tavrel::model::SettingsSchema *settings = nullptr;
};

// One row: the day and month asked for, and the day expected in the record. The month has no
// expected value of its own because it is stored as given.
struct YearStart
{
    const char *name;
    int day;
    int month;
    int storedDay;
};

class FinancialYearStart : public LibrarySettingsEdits, public ::testing::WithParamInterface<YearStart>
{
};

// The day is cut to the last day of the month: 31 April becomes 30. The start of the year carries
// no year number, so February ends at 28 and even the 29th is cut.
TEST_P(FinancialYearStart, KeepsTheDayWithinItsMonth)
{
    qzSetFinancialYearStart(*settings, GetParam().day, GetParam().month);
    EXPECT_EQ(tavrel::model::qzFinancialYearDay(*settings), GetParam().storedDay);
    EXPECT_EQ(tavrel::model::qzFinancialYearMonth(*settings), GetParam().month);
}

INSTANTIATE_TEST_SUITE_P(Days, FinancialYearStart,
                         ::testing::Values(YearStart{"feb31", 31, 2, 28}, YearStart{"feb29", 29, 2, 28},
                                           YearStart{"apr31", 31, 4, 30}, YearStart{"jan31", 31, 1, 31},
                                           YearStart{"jul1", 1, 7, 1}, YearStart{"dec31", 31, 12, 31}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every save on the way holds a day the stored month has: another
// installation reads the start of the year from any of them.
TEST_F(LibrarySettingsEdits, FinancialYearStartNeverSavesADayItsMonthHasNot)
{
    // Starting from 31 January makes the order of writes matter. Going to 31 February by storing
    // the month first would save 31.2. on the way; the day has to come down to 28 before or
    // together with the month.
    qzSetFinancialYearStart(*settings, 31, 1);
    ASSERT_EQ(tavrel::model::qzFinancialYearDay(*settings), 31);
    QList<std::pair<int, int>> saved;
    // Context object of the connection. It is declared after the list, so it is destroyed first
    // and the connection ends before the list the lambda writes to is gone.
    const QObject listening;
    QObject::connect(library().moc().get(), &tavrel::model::ManagedObjectContext::didSave, &listening, [&] {
        saved.append({tavrel::model::qzFinancialYearDay(*settings), tavrel::model::qzFinancialYearMonth(*settings)});
    });
    qzSetFinancialYearStart(*settings, 31, 2);
    // Without a single save the loop below would check nothing and last() would have no element to
    // return.
    ASSERT_FALSE(saved.isEmpty());
    // Clamping 31 gives the last day of the saved month, so an intermediate (28, 1) is accepted
    // and (31, 2) is not.
    for (const auto &[day, month] : saved)
        EXPECT_LE(day, qzClampedFinancialYearDay(31, month)) << day << "." << month << ".";
    EXPECT_EQ(saved.last(), std::pair(28, 2));
}

struct Counter
{
    const char *name;
    const char *locale;
    const char *text;
    std::optional<qint64> stored; // none: refused, 1234 kept
};

class ReferenceCounter : public LibrarySettingsEdits, public ::testing::WithParamInterface<Counter>
{
};

// 1234 is stored first so that a refusal can be told from a write: after refused text the counter
// must still read 1234, not 0. The row's locale is the default only during the call and is put
// back before the checks, because it applies to the whole process.
TEST_P(ReferenceCounter, StoresNumbersAndKeepsTheCounterOtherwise)
{
    settings->setSReferenceCounter(1234);
    const QLocale before;
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    const bool taken = qzSetTypedReferenceCounter(*settings, QString::fromLatin1(GetParam().text));
    QLocale::setDefault(before);
    EXPECT_EQ(taken, GetParam().stored.has_value());
    EXPECT_EQ(settings->sReferenceCounter(), GetParam().stored.value_or(1234));
}

// The accepted range is fifteen digits with either sign: 999999999999999 is taken and one more is
// refused. The int64_end row would fit a qint64 and is still refused, while the beyond row would
// not fit at all. Group separators are refused even in the locale that writes them, so 1.000 in
// German becomes neither 1 nor 1000.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReferenceCounter,
    ::testing::Values(Counter{"plain_en", "en_US", "42", 42}, Counter{"plus_de", "de_DE", "+42", 42},
                      Counter{"minus_en", "en_US", "-3", -3},
                      Counter{"most_negative", "en_US", "-999999999999999", -999999999999999},
                      Counter{"past_most_negative", "en_US", "-1000000000000000", std::nullopt}, Counter{"zero", "en_US", "0", 0},
                      Counter{"largest", "en_US", "999999999999999", 999999999999999},
                      Counter{"past_largest", "en_US", "1000000000000000", std::nullopt},
                      Counter{"int64_end", "en_US", "9223372036854775807", std::nullopt}, Counter{"empty", "en_US", "", std::nullopt},
                      Counter{"sign", "de_DE", "-", std::nullopt}, Counter{"space", "en_US", "4 2", std::nullopt},
                      Counter{"letter", "de_DE", "4a", std::nullopt}, Counter{"grouped_de", "de_DE", "1.000", std::nullopt},
                      Counter{"grouped_en", "en_US", "1,000", std::nullopt},
                      Counter{"beyond", "en_US", "9223372036854775808", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty string and nullptr mean different things here: empty text is accepted and clears the
// IBAN, nullptr marks input that must be refused.
struct Iban
{
    const char *name;
    const char *text;
    const char *stored; // nullptr: refused, the old one kept
};

class DebtorIban : public LibrarySettingsEdits, public ::testing::WithParamInterface<Iban>
{
};

// A valid IBAN is stored beforehand, so a refused row can show that it was left alone. Accepted
// text is stored without spaces and in capitals.
TEST_P(DebtorIban, IsStoredNormalisedOrRefused)
{
    const QString old = QStringLiteral("DE89370400440532013000");
    settings->setSSepaDebitorIBAN(old);
    const bool taken = qzSetTypedDebtorIban(*settings, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(taken, GetParam().stored != nullptr);
    EXPECT_EQ(settings->sSepaDebitorIBAN(), GetParam().stored ? QString::fromLatin1(GetParam().stored) : old);
}

// The wrong_check row differs from the IBAN already stored only in its check digits. The IBAN rule
// wants remainder 1 modulo 97; lowering 89 to 88 lowers the rearranged number by one, which leaves
// 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, DebtorIban,
    ::testing::Values(Iban{"spaced_lower", "at61 1904 3002 3457 3201", "AT611904300234573201"},
                      Iban{"compact", "GB29NWBK60161331926819", "GB29NWBK60161331926819"},
                      Iban{"cleared", "", ""}, Iban{"wrong_check", "DE88370400440532013000", nullptr},
                      Iban{"too_short", "DE89", nullptr}, Iban{"word", "my account", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LibrarySettingsEdits, TheStoredCounterAndIbanReachAnotherInstallation)
{
    ASSERT_TRUE(qzSetTypedReferenceCounter(*settings, QStringLiteral("500")));
    // The refused empty text must not disturb the 500 just set, which is the value the other
    // installation is expected to receive.
    ASSERT_FALSE(qzSetTypedReferenceCounter(*settings, QString()));
    ASSERT_TRUE(qzSetTypedDebtorIban(*settings, QStringLiteral("de89 3704 0044 0532 0130 00")));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    ASSERT_TRUE(librarytest::syncUntil(library(), [] { return true; }));

    // A second device on the same root plays the other installation. It has its own library
    // object, so the values can reach it only through what the first one saved and synced.
    librarytest::Device peer(QStringLiteral("edits-peer"));
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] {
        // Fetched inside the condition, so each evaluation looks at the record the peer holds at
        // that moment.
        const auto *theirs = other.library->settingsShare();
        return theirs->sReferenceCounter() == 500
               && theirs->sSepaDebitorIBAN() == QLatin1String("DE89370400440532013000");
    }));
}

} // namespace

namespace {

// Three calls leave two lines. The second call asks for the state already in force and adds
// nothing, so the record lists changes, not calls. Starting from mode 0 makes the first call a
// real change.
TEST_F(LibrarySettingsEdits, ASwitchOfRevisionSafetyIsRecordedWithItsTimeAndInstallation)
{
    settings->setSRevisionSafetyMode(0);
    // A fixed UTC time keeps the expected text independent of the machine's time zone; one day
    // later gives 2026-03-02 in the second line.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());
    qzSwitchRevisionSafety(*settings, true, QStringLiteral("anna@desk"), QStringLiteral("DEV1"), at);
    qzSwitchRevisionSafety(*settings, true, QStringLiteral("anna@desk"), QStringLiteral("DEV1"), at.addSecs(60));
    qzSwitchRevisionSafety(*settings, false, QStringLiteral("ben@laptop"), QStringLiteral("DEV2"), at.addDays(1));
    EXPECT_EQ(settings->sRevisionSafetyMode(), 0);
    EXPECT_EQ(qzRevisionSafetyRecord(*settings),
              (QStringList{QStringLiteral("2026-03-01T09:30:00Z Revision safety on by anna@desk (DEV1)"),
                           QStringLiteral("2026-03-02T09:30:00Z Revision safety off by ben@laptop (DEV2)")}));
}

} // namespace

namespace {

// Pairs a setter with the getter that reads the same value. They are plain function pointers, so
// only functions and lambdas without captures fit.
struct SavingSetter
{
    const char *name;
    void (*set)(tavrel::model::SettingsSchema &, int);
    int (*get)(const tavrel::model::SettingsSchema &);
    int value;
};

class SavingIntegerSetting : public LibrarySettingsEdits, public ::testing::WithParamInterface<SavingSetter>
{
};

// These settings save at once. What the context still holds right after
// is the sync engine's stamps of the saved record, kept back until its
// transaction file is stored and saved then; the setting itself is not
// among them, and nothing is left once the file is written.
TEST_P(SavingIntegerSetting, IsSavedAtOnceLeavingOnlyTheSyncStampsForAMoment)
{
    auto moc = library().moc();
    // Changes left over from opening the library are saved and waited out first. Otherwise their
    // keys would still be in changedKeys() and be blamed on the setter.
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !moc->hasChanges(); }, 10000));
    GetParam().set(*settings, GetParam().value);
    EXPECT_EQ(GetParam().get(*settings), GetParam().value);
    const QStringList syncStamps{QStringLiteral("dateUpdated"), QStringLiteral("syncHistory_"), QStringLiteral("syncTime_")};
    // An empty key list passes as well: the stamps may still be pending here or already saved.
    // Only a key outside the three is an error.
    for (const QString &key : settings->changedKeys())
        EXPECT_TRUE(syncStamps.contains(key)) << key.toStdString();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !moc->hasChanges(); }, 10000));
    EXPECT_EQ(GetParam().get(*settings), GetParam().value);
}

// The yearStart row goes through the clamping function with February fixed, so its value must not
// exceed 28; a larger one would be stored smaller and fail the comparison.
INSTANTIATE_TEST_SUITE_P(
    Setters, SavingIntegerSetting,
    ::testing::Values(SavingSetter{"financialYearDay", tavrel::model::qzSetFinancialYearDay, tavrel::model::qzFinancialYearDay, 15},
                      SavingSetter{"financialYearMonth", tavrel::model::qzSetFinancialYearMonth, tavrel::model::qzFinancialYearMonth, 4},
                      SavingSetter{"journal", tavrel::model::qzSetJournal, tavrel::model::qzJournal, 3},
                      SavingSetter{"featurePages", tavrel::model::qzSetFeaturePages, tavrel::model::qzFeaturePages, 5},
                      SavingSetter{"yearStart", [](tavrel::model::SettingsSchema &s, int day) { qzSetFinancialYearStart(s, day, 2); },
                                   tavrel::model::qzFinancialYearDay, 28}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
