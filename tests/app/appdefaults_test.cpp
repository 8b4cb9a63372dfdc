/*
 * Starts the application's defaults on a JSON file in a folder of the test's own and checks what
 * can be read and what is stored afterwards. Each test opens a QzUserDefaults on that file,
 * registers the defaults and, where storing matters, runs the set-up after the registration.
 * Registered values answer a read without being stored, while the set-up writes persistent ones,
 * so hasPersistentValue tells the two apart. A further QzUserDefaults on the same path plays a
 * later start.
 */
#include "app/appdefaults.h"

#include "foundation/userdefaults.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "pdf/smartpdfsqueezemode.h"

#include <gtest/gtest.h>

// Text recognition reads these at every recognition; an installation that
// started before must find them as a fresh one does.
TEST(AppDefaults, RecognitionKeysAreRegisteredAtEveryStart)
{
    const QString file = testsupport::freshDir(QStringLiteral("appdefaults")) + QStringLiteral("/defaults.json");
    // Start 0 finds no version; start 1 opens the same file with AppUserDefaultsVersion at 2.
    // Registration must give the same answers both times, so it must not depend on that version.
    for (int start = 0; start < 2; ++start) {
        tavrel::foundation::QzUserDefaults defaults(file);
        tavrel::app::registerAppDefaults(defaults);
        EXPECT_TRUE(defaults.contains(tavrel::app::keys::visionGuessLanguage)) << start;
        EXPECT_TRUE(defaults.boolForKey(tavrel::app::keys::visionGuessLanguage)) << start;
        EXPECT_TRUE(defaults.boolForKey(tavrel::app::keys::visionBest)) << start;
        EXPECT_FALSE(defaults.boolForKey(tavrel::app::keys::visionLangCorrection)) << start;
        defaults.setValue(QStringLiteral("AppUserDefaultsVersion"), 2);
    }
}

// The set-up stores what a first start decided once; a later start, or an
// account already set up, keeps what the user chose.
TEST(AppDefaults, TheFirstSetUpStoresItsValuesOnceAndLaterStartsKeepTheUsers)
{
    using tavrel::app::keys::visionLanguage;
    const QString file = testsupport::freshDir(QStringLiteral("appdefaults-setup")) + QStringLiteral("/defaults.json");
    {
        // The block ends this object's life before `second` opens the same path, so the later
        // start knows only what reached the file.
        tavrel::foundation::QzUserDefaults first(file);
        tavrel::app::registerAppDefaults(first);
        tavrel::app::setupDefaults(first);
        EXPECT_EQ(first.integerForKey(QStringLiteral("AppUserDefaultsVersion")), 2);
        // A registered value would satisfy contains as well; hasPersistentValue shows that the
        // set-up itself wrote these keys.
        for (const char *key : {"SidebarVisible", "VisionBest", "VisionLangCorrection", "ScreenshotOrderOut", "VisionLanguage"})
            EXPECT_TRUE(first.hasPersistentValue(QString::fromLatin1(key))) << key;
        EXPECT_EQ(first.stringForKey(visionLanguage), QStringLiteral("en-US"));
        EXPECT_FALSE(first.boolForKey(QStringLiteral("ScreenshotOrderOut")));
        // Differs from the en-US just stored, so a second set-up that wrote its values again would
        // be noticed below.
        first.setValue(visionLanguage, QStringLiteral("de-DE"));
        first.setValue(QStringLiteral("VisionBest"), false);
    }
    tavrel::foundation::QzUserDefaults second(file);
    tavrel::app::registerAppDefaults(second);
    tavrel::app::setupDefaults(second);
    EXPECT_EQ(second.stringForKey(visionLanguage), QStringLiteral("de-DE"));
    EXPECT_FALSE(second.boolForKey(QStringLiteral("VisionBest")));
    // The 0 alone would not show that the key is known, so contains is asked too.
    EXPECT_TRUE(second.contains(QStringLiteral("LimitPageSize")));
    EXPECT_EQ(second.integerForKey(QStringLiteral("LimitPageSize")), 0);
}

TEST(AppDefaults, AnAccountSetUpBeforeIsNotWrittenAgain)
{
    const QString file = testsupport::freshDir(QStringLiteral("appdefaults-setup2")) + QStringLiteral("/defaults.json");
    tavrel::foundation::QzUserDefaults defaults(file);
    // Written before the set-up runs, this version marks the account as done, and setupDefaults
    // then stores none of its first-start values.
    defaults.setValue(QStringLiteral("AppUserDefaultsVersion"), 2);
    tavrel::app::registerAppDefaults(defaults);
    tavrel::app::setupDefaults(defaults);
    EXPECT_FALSE(defaults.hasPersistentValue(QStringLiteral("VisionLanguage")));
    EXPECT_FALSE(defaults.hasPersistentValue(QStringLiteral("SidebarVisible")));
    // Reads true although nothing is stored for it: the value comes from the registration.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("SidebarVisible")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("LimitPageSize")), 0);
}

// The compression modes a user defined replace the built-in ones at start;
// a list that cannot be read leaves the built-in ones and says why.
struct SqueezeDefinitionsRow
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QByteArray stored; // empty: nothing stored
    // Compared in order, not as a set.
    QStringList ids;   // the modes in force afterwards
    bool warned;
};

class SqueezeDefinitionsAtStart : public ::testing::TestWithParam<SqueezeDefinitionsRow> {};

TEST_P(SqueezeDefinitionsAtStart, ReplaceTheBuiltInModesOrKeepThem)
{
    const SqueezeDefinitionsRow &row = GetParam();
    using tavrel::pdf::SmartPDFSqueezeMode;
    // The modes in force belong to the process, not to `defaults`; they are kept here so that the
    // next row starts from the built-in ones again.
    const auto builtIn = SmartPDFSqueezeMode::presets();
    const QString file = testsupport::freshDir(QStringLiteral("appdefaults-squeeze")) + QStringLiteral("/defaults.json");
    {
        tavrel::foundation::QzUserDefaults stored(file);
        if (!row.stored.isEmpty())
            stored.setValue(QStringLiteral("SqueezeModeDefinitions"), row.stored);
    }
    // Has to exist before the set-up runs, or the message about an unreadable list would be
    // missed.
    testsupport::LogCapture log;
    tavrel::foundation::QzUserDefaults defaults(file);
    tavrel::app::registerAppDefaults(defaults);
    tavrel::app::setupDefaults(defaults);
    QStringList ids;
    for (const auto &mode : SmartPDFSqueezeMode::presets())
        ids << mode->id();
    // The ids are copied already, so putting the built-in modes back does not change what is
    // compared.
    SmartPDFSqueezeMode::setPresets(builtIn);
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(log.contains(QStringLiteral("Squeeze mode read error: ")), row.warned);
}

// In "twoOfTheUsers" the two stored modes replace all three built-in ones, so strong, medium and
// low are gone. In "unreadable" the dpi is the text "many" instead of a number: the list is
// refused, the three stay and the log has the error.
INSTANTIATE_TEST_SUITE_P(
    Rows, SqueezeDefinitionsAtStart,
    ::testing::Values(
        SqueezeDefinitionsRow{"none", {}, {"strong", "medium", "low"}, false},
        SqueezeDefinitionsRow{"twoOfTheUsers",
                              R"([{"id":"fax","title":"Fax","dpi":100,"quality":40,"colors":"graytones","method":"best"},)"
                              R"( {"id":"archive","title":"Archive","dpi":300,"quality":80,"colors":"colors","method":"original"}])",
                              {"fax", "archive"}, false},
        SqueezeDefinitionsRow{"unreadable", R"([{"id":"fax","title":"Fax","dpi":"many"}])", {"strong", "medium", "low"}, true}),
    [](const auto &info) { return std::string(info.param.name); });
