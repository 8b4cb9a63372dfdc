/*
 * Tests the typed access to the user's preferences, which maps property names to stored keys and
 * fallback values through one table. Reads look for a stored value first, then a registered
 * factory value, then the table's fallback, and a read stores nothing. Several QzDefaults objects
 * can stand on the same QzUserDefaults, and a write through one is visible to the others and
 * announced by their changed signal. The fixture gives each test a JSON file in a folder of its
 * own.
 */
#include "settings/qzdefaults.h"

#include "foundation/userdefaults.h"

#include "common/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using tavrel::settings::QzDefaults;

namespace {

class QzDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test contains a slash, as in
        // ReadsTheFallbackUnderItsKey/beta, which would turn into a subfolder; it becomes a dash.
        file = testsupport::freshDir(QStringLiteral("qzdefaults-") + name.replace(QLatin1Char('/'), QLatin1Char('-')))
               + QStringLiteral("/defaults.json");
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(file);
    }
    // Kept next to the object so that a test can open a second QzUserDefaults on the same file.
    QString file;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
};

struct Fallback
{
    const char *property;
    const char *key;
    QVariant value;
};

class EmptyDomain : public QzDefaultsTest, public ::testing::WithParamInterface<Fallback>
{
};

TEST_P(EmptyDomain, ReadsTheFallbackUnderItsKey)
{
    const QzDefaults settings(*defaults);
    const QString property = QString::fromLatin1(GetParam().property);
    EXPECT_EQ(QzDefaults::entry(property).key, QString::fromLatin1(GetParam().key));
    EXPECT_EQ(settings.value(property), GetParam().value);
    // Checked after the read: handing out a fallback must not write it, or a factory value
    // registered later could no longer take effect.
    EXPECT_FALSE(defaults->hasPersistentValue(QString::fromLatin1(GetParam().key)));
}

// Several keys do not follow from the property name, such as VisionBest for visionBestRecognition.
// The key is what the preferences file holds, so renaming one cuts users off from the value they
// stored.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyDomain,
    ::testing::Values(Fallback{"beta", "Beta", false}, Fallback{"automaticUpdates", "SUEnableAutomaticChecks", false},
                      Fallback{"reminderActive", "ReminderActive", true},
                      Fallback{"reminderEndOf", "ReminderEndOf", qlonglong(0)},
                      Fallback{"reminderPeriod", "ReminderPeriod", qlonglong(0)},
                      Fallback{"tavrelSyncIgnoreFileChanges", "SyncIgnoreFileChanges", false},
                      Fallback{"tavrelSyncIgnoreWindowActive", "SyncIgnoreWindowActive", false},
                      Fallback{"visionLanguage", "VisionLanguage", QStringLiteral("en-US")},
                      Fallback{"visionGuessLanguage", "VisionGuessLanguage", true},
                      Fallback{"visionBestRecognition", "VisionBest", true},
                      Fallback{"visionLanguageCorrection", "VisionLangCorrection", true},
                      Fallback{"tavrelWebappUseLocalhost", "WebappUseLocalhost", false},
                      Fallback{"tavrelReplaceClassic", "ReplaceClassic", false},
                      Fallback{"tempFolderCleanup", "TempFolderCleanup", false}),
    [](const auto &info) { return std::string(info.param.property); });

// The set drops duplicates, so equal sizes mean that no property is listed twice. A property added
// to the table changes the count here, and one added at the end also the last name.
TEST_F(QzDefaultsTest, TheTableHoldsEveryPropertyOnceInDeclarationOrder)
{
    QStringList properties;
    for (const auto &key : QzDefaults::table())
        properties << key.property;
    EXPECT_EQ(properties.size(), 14);
    EXPECT_EQ(properties.first(), QStringLiteral("beta"));
    EXPECT_EQ(properties.last(), QStringLiteral("tempFolderCleanup"));
    EXPECT_EQ(QSet<QString>(properties.begin(), properties.end()).size(), properties.size());
}

TEST_F(QzDefaultsTest, ARegisteredFactoryValueWinsUntilTheUserStoresAnother)
{
    defaults->registerDefaults({{QStringLiteral("Beta"), true}});
    QzDefaults settings(*defaults);
    EXPECT_TRUE(settings.beta());
    // False is also the table's fallback for beta, yet it has to be stored: if the write were
    // skipped as redundant, the registered true would keep winning.
    settings.setBeta(false);
    EXPECT_FALSE(settings.beta());
    EXPECT_TRUE(defaults->hasPersistentValue(QStringLiteral("Beta")));
    EXPECT_FALSE(tavrel::foundation::QzUserDefaults(file).boolForKey(QStringLiteral("Beta")));
}

TEST_F(QzDefaultsTest, AWriteThroughOneObjectIsSeenAndToldByAnother)
{
    QzDefaults pane(*defaults);
    const QzDefaults other(*defaults);
    // The spy listens on the object that does no writing, so the signals it counts must come by
    // way of the shared defaults.
    QSignalSpy told(&other, &QzDefaults::changed);
    pane.setTempFolderCleanup(true);
    pane.setReminderPeriod(2);
    pane.setVisionLanguage(QStringLiteral("de-DE"));
    EXPECT_TRUE(other.tempFolderCleanup());
    // The readers that go to the key itself, such as the termination's
    // clean-up, see it without a restart.
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("TempFolderCleanup")));
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("ReminderPeriod")), 2);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("VisionLanguage")), QStringLiteral("de-DE"));
    ASSERT_EQ(told.size(), 3);
    // The signal's first argument is the property name, not the key: tempFolderCleanup, not
    // TempFolderCleanup.
    EXPECT_EQ(told.at(0).at(0).toString(), QStringLiteral("tempFolderCleanup"));
    EXPECT_EQ(told.at(2).at(0).toString(), QStringLiteral("visionLanguage"));
}

TEST_F(QzDefaultsTest, AStoredValueOfAnotherTypeReadsInTheTablesType)
{
    defaults->setValue(QStringLiteral("ReminderEndOf"), QStringLiteral("1"));
    // The fallback for this key is true, so false proves the stored text was read. A bare QVariant
    // conversion would not do, since it turns the text "no" into true.
    defaults->setValue(QStringLiteral("VisionBest"), QStringLiteral("no"));
    const QzDefaults settings(*defaults);
    EXPECT_EQ(settings.reminderEndOf(), 1);
    EXPECT_FALSE(settings.visionBestRecognition());
}

// Asked twice because the answer has to stay the same from one call to the next.
TEST(LiquidGlassAppearance, IsOffOnThisDesktopAndStaysSo)
{
    EXPECT_FALSE(tavrel::settings::isLiquidGlassAppearance());
    EXPECT_FALSE(tavrel::settings::isLiquidGlassAppearance());
}

} // namespace
