/*
 * Checks the model behind the library creation panel without any widgets: its starting choices,
 * the currency and tax rates it takes from the default locale, its password rule and its strength
 * estimate. Most checks are tables of rows fed to a parameterised test, so a new case is usually
 * one more row. The model reads the locale while it is being constructed, so a test that depends
 * on one must switch the process-wide default first and put it back afterwards.
 */
#include "create/statecreate.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>

#include <algorithm>

namespace {

using tavrel::create::StateCreate;
using tavrel::create::StateCreateMode;

struct LocaleScope
{
    // The current default is copied in the initialiser list, before the body replaces it.
    // Assigning it in the body after setDefault would save the new locale and leak it into later
    // tests.
    explicit LocaleScope(const QLocale &locale) : saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

// The currency and tax rates are left out here because they depend on the machine's locale; the
// locale rows below cover them.
TEST(StateCreateTest, FreshModelHasTheInitialChoices)
{
    StateCreate state;
    EXPECT_EQ(state.mode(), StateCreateMode::create);
    EXPECT_TRUE(state.isPackage());
    EXPECT_FALSE(state.openAfter());
    EXPECT_FALSE(state.stripOriginal());
    EXPECT_FALSE(state.stripHistory());
    EXPECT_FALSE(state.repairMode());
    EXPECT_FALSE(state.useEncryption());
    EXPECT_TRUE(state.password().isEmpty());
    EXPECT_TRUE(state.passwordConfirm().isEmpty());
    EXPECT_EQ(state.fakeCount(), 250);
}

struct LocaleRow
{
    const char *name;
    const char *locale;
    const char *currency;
    std::vector<const char *> rateKeys;
};

class StateCreateLocaleTest : public ::testing::TestWithParam<LocaleRow>
{
};

TEST_P(StateCreateLocaleTest, CurrencyAndTaxRatesComeFromTheLocale)
{
    const LocaleRow &row = GetParam();
    // Must stand before the model, which picks its currency and rates when it is constructed.
    LocaleScope scope{QLocale(QString::fromLatin1(row.locale))};
    StateCreate state;
    EXPECT_EQ(state.currency(), QString::fromLatin1(row.currency));
    std::vector<QString> keys;
    for (const auto &[key, rate] : state.taxRates()) {
        keys.push_back(key);
        // The key of a rate is its own percent text, so a key formatted differently from its value
        // fails here even if the row expects it.
        EXPECT_EQ(tavrel::model::qzTaxPercentText(rate.rate), key);
    }
    std::vector<QString> expected;
    for (const char *key : row.rateKeys)
        expected.push_back(QString::fromLatin1(key));
    // The model's keys are compared in the order it yields them, which is text order and not
    // numeric order: the Canadian rates come as 13, 15, 5, 9.975. Sorting only the expected side
    // lets a row list its rates freely.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, StateCreateLocaleTest,
    ::testing::Values(LocaleRow{"german", "de_DE", "EUR", {"19", "7"}},
                      LocaleRow{"swiss", "de_CH", "CHF", {"8.1", "3.8", "2.6"}},
                      LocaleRow{"canadian", "en_CA", "CAD", {"15", "13", "9.975", "5"}},
                      LocaleRow{"american_has_no_rates", "en_US", "USD", {}},
                      // The C locale names no currency and no region.
                      LocaleRow{"no_currency_falls_back_to_usd", "C", "USD", {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ValidityRow
{
    const char *name;
    bool useEncryption;
    const char *password;
    const char *confirm;
    bool valid;
};

class StateCreateValidityTest : public ::testing::TestWithParam<ValidityRow>
{
};

TEST_P(StateCreateValidityTest, PanelMayFinishOnlyWithAnAcceptablePassword)
{
    const ValidityRow &row = GetParam();
    StateCreate state;
    state.setUseEncryption(row.useEncryption);
    state.setPassword(QString::fromUtf8(row.password));
    state.setPasswordConfirm(QString::fromUtf8(row.confirm));
    EXPECT_EQ(state.isPasswordValid(), row.valid);
}

// The length limit is pinned from both sides: nine characters are refused, ten accepted. The last
// row has 14 code points, five accented letters of two each plus four plain ones, but counts as 9
// and is refused. Its literal is split after each accent because a hex escape takes in every hex
// digit that follows, so a directly following "e" would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Rows, StateCreateValidityTest,
    ::testing::Values(ValidityRow{"encryption_off_ignores_the_fields", false, "x", "y", true},
                      ValidityRow{"encryption_on_empty_fields", true, "", "", false},
                      ValidityRow{"missing_confirmation", true, "long enough pass", "", false},
                      ValidityRow{"confirmation_differs", true, "long enough pass", "long enough Pass", false},
                      ValidityRow{"confirmed", true, "long enough pass", "long enough pass", true},
                      // Six characters of four classes were once enough.
                      ValidityRow{"short_mixed_password_refused", true, "Ab1!xy", "Ab1!xy", false},
                      ValidityRow{"nine_characters_refused", true, "abcdefgh9", "abcdefgh9", false},
                      ValidityRow{"ten_characters_accepted", true, "abcdefgh90", "abcdefgh90", true},
                      // Counted as the user sees them: "é" written as e
                      // plus a combining accent is one character.
                      ValidityRow{"combining_accents_count_once", true, "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "abcd",
                                  "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "e\xcc\x81" "abcd", false}),
    [](const auto &info) { return std::string(info.param.name); });

enum class Band { weak, fair, good, strong };

// Each limit belongs to the band above it, so 0.25 is already fair and 0.75 already strong.
Band bandOf(double strength)
{
    if (strength < 0.25)
        return Band::weak;
    if (strength < 0.5)
        return Band::fair;
    if (strength < 0.75)
        return Band::good;
    return Band::strong;
}

// Two hundred characters of every class without a pattern (a fixed
// sequence, so the row is the same on every run).
QString longRandomText()
{
    QString text;
    quint32 seed = 12345;
    while (text.size() < 200) {
        // The unsigned 32-bit product wraps, which is well defined, so the sequence is the same on
        // every platform. The higher bits select one of 94 printable ASCII characters from 33 to
        // 126: the first step gives 54236 after the shift, 54236 % 94 is 92, and 33 + 92 is 125, a
        // closing brace.
        seed = seed * 1103515245u + 12345u;
        text.append(QChar(char16_t(33 + (seed >> 16) % 94)));
    }
    return text;
}

struct StrengthRow
{
    const char *name;
    QString password;
    Band band;
};

class StateCreateStrengthTest : public ::testing::TestWithParam<StrengthRow>
{
};

TEST_P(StateCreateStrengthTest, StrengthFollowsTheEntropyEstimate)
{
    const StrengthRow &row = GetParam();
    StateCreate state;
    state.setPassword(row.password);
    const double strength = state.passwordStrength();
    // The range is checked separately because bandOf would quietly sort a negative value into weak
    // and one above 1 into strong.
    EXPECT_GE(strength, 0.0);
    EXPECT_LE(strength, 1.0);
    EXPECT_EQ(bandOf(strength), row.band) << strength;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StateCreateStrengthTest,
    ::testing::Values(StrengthRow{"empty", QString(), Band::weak},
                      StrengthRow{"one_letter", QStringLiteral("a"), Band::weak},
                      // Four character classes in six characters are not strong.
                      StrengthRow{"six_mixed_characters", QStringLiteral("Ab1!xy"), Band::fair},
                      StrengthRow{"dictionary_word_with_digits", QStringLiteral("Password123!"), Band::weak},
                      StrengthRow{"keyboard_run", QStringLiteral("qwertyuiop"), Band::weak},
                      StrengthRow{"four_unrelated_words", QStringLiteral("correct horse battery staple"),
                                  Band::strong},
                      StrengthRow{"long_random_text", QStringLiteral("x7#Kq9!vLm2@pZ4w"), Band::strong},
                      StrengthRow{"repeated_group", QString(QStringLiteral("aZ3$k")).repeated(40), Band::good},
                      StrengthRow{"two_hundred_characters", longRandomText(), Band::strong}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StateCreateTest, EmptyPasswordHasNoStrength)
{
    StateCreate state;
    EXPECT_EQ(state.passwordStrength(), 0.0);
    state.setPassword(longRandomText());
    // Exact equality is meant: the estimate is capped, so a long enough password reaches 1.0 and
    // not just a value near it.
    EXPECT_EQ(state.passwordStrength(), 1.0);
}

TEST(StateCreateTest, EveryAssignmentIsAnnouncedBeforeItIsStored)
{
    StateCreate state;
    // Starts as true so that the test also fails when the signal never arrives. During the
    // announcement the model still holds the old value, true, so the comparison yields false; a
    // model that stored first would yield true.
    bool storedWhenAnnounced = true;
    QObject::connect(&state, &StateCreate::aboutToChange, [&] { storedWhenAnnounced = state.isPackage() == false; });
    QSignalSpy spy(&state, &StateCreate::isPackageChanged);
    state.setIsPackage(false);
    EXPECT_FALSE(storedWhenAnnounced);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
}

} // namespace
