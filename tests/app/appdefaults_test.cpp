#include "app/appdefaults.h"

#include "foundation/userdefaults.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

// Text recognition reads these at every recognition; an installation that
// started before must find them as a fresh one does.
TEST(AppDefaults, RecognitionKeysAreRegisteredAtEveryStart)
{
    const QString file = testsupport::freshDir(QStringLiteral("appdefaults")) + QStringLiteral("/defaults.json");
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
