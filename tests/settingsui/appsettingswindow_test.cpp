/*
 * Drives the application's settings window and its two screens, general and recognition, as a user
 * would, and checks what ends up in the preferences. The screens get what they need from an
 * AppSettingsEnvironment: the defaults to read and write, the recognition languages to offer and a
 * callback for update checks. The fixture points it at a defaults file of the test's own; one test
 * uses the process-wide defaults instead, because the recognition reads from there. Later tests
 * cover where the window reopens and save pictures of both panes in each appearance and language.
 */
#include "settings/ui/appsettingswindow.h"

#include "recognition/qzvisionocr.h"

#include "foundation/userdefaults.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrel::settings::ui;

namespace {

class AppSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(
            testsupport::freshDir(QStringLiteral("appsettings-") + name.replace(QLatin1Char('/'), QLatin1Char('-')))
            + QStringLiteral("/defaults.json"));
        // The environment holds only a raw pointer; the fixture's unique_ptr owns the defaults.
        // Screens and windows are locals of the test body, so they are gone before the defaults
        // are.
        environment.defaults = defaults.get();
        // A fixed list, so the picker's contents do not depend on which recognition languages the
        // machine has. Tests count on the order: index 1 is de-DE.
        environment.recognitionLanguages = {QStringLiteral("en-US"), QStringLiteral("de-DE")};
    }
    // Appearance and string tables apply to the whole process. Some tests switch to dark or
    // German, so the light, English state is put back for whichever test runs next.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand. The index is set first so that a slot asking the picker for its
    // current index sees the new one.
    static void pick(QComboBox *picker, int index)
    {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    AppSettingsEnvironment environment;
};

TEST_F(AppSettings, OffersGeneralThenRecognitionAndStartsOnGeneral)
{
    AppSettingsWindow window(environment);
    // The identifiers are what selectPane takes and selectedPane returns, and their order is the
    // order in which the panes are offered.
    EXPECT_EQ(window.paneIdentifiers(), (QStringList{QStringLiteral("general"), QStringLiteral("ocr")}));
    EXPECT_EQ(window.selectedPane(), QStringLiteral("general"));
    window.selectPane(QStringLiteral("ocr"));
    EXPECT_EQ(window.selectedPane(), QStringLiteral("ocr"));
}

struct Choice
{
    const char *name;
    bool period; // the period picker, else the beginning or end
    int index;
    const char *key;
    qint64 stored;
};

class ReminderChoice : public AppSettings, public ::testing::WithParamInterface<Choice>
{
};

// integerForKey alone could not prove the "beginning" row: it expects 0, which a missing key
// yields too. The check for a persistent value shows that picking the first entry really writes
// it.
TEST_P(ReminderChoice, IsStoredUnderItsKey)
{
    GeneralScreen screen(environment);
    pick(GetParam().period ? screen.reminderPeriodPicker() : screen.reminderEndOfPicker(), GetParam().index);
    EXPECT_EQ(defaults->integerForKey(QString::fromLatin1(GetParam().key)), GetParam().stored);
    EXPECT_TRUE(defaults->hasPersistentValue(QString::fromLatin1(GetParam().key)));
}

INSTANTIATE_TEST_SUITE_P(Pickers, ReminderChoice,
                         ::testing::Values(Choice{"quarter", true, 2, "ReminderPeriod", 2},
                                           Choice{"month", true, 1, "ReminderPeriod", 1},
                                           Choice{"end", false, 1, "ReminderEndOf", 1},
                                           Choice{"beginning", false, 0, "ReminderEndOf", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Whether crash reports may leave the computer can be changed later: asked
// about one by one (nothing stored), always, or never. The picker shows the
// stored choice and stores the one picked with the keyboard.
struct ReportChoice
{
    const char *name;
    int stored;       // -1 nothing stored, else 0 or 1
    int shownIndex;   // what the picker shows first
    Qt::Key key;      // pressed on the picker
    int storedAfter;  // -1 nothing stored
};

class CrashReportChoice : public AppSettings, public ::testing::WithParamInterface<ReportChoice>
{
};

TEST_P(CrashReportChoice, IsShownAndStored)
{
    const ReportChoice &row = GetParam();
    // For -1 the key is left out altogether, because a missing value is what stands for asking
    // each time.
    if (row.stored >= 0)
        defaults->setValue(QStringLiteral("CrashReportConsent"), row.stored == 1);
    GeneralScreen screen(environment);
    // Shown before the focus is set, as a widget takes the keyboard focus only once it is visible.
    screen.show();
    QComboBox *picker = screen.crashReportsPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentIndex(), row.shownIndex);
    picker->setFocus();
    // A real key press instead of pick(): the combo box moves its index and emits its signals
    // itself, so this also covers use without a mouse.
    QTest::keyClick(picker, row.key);
    // The raw object is read because boolForKey gives false both for "never" and for nothing
    // stored. Going back to asking must remove the key, which shows as an invalid QVariant.
    const QVariant after = defaults->object(QStringLiteral("CrashReportConsent"));
    EXPECT_EQ(after.isValid(), row.storedAfter >= 0);
    if (row.storedAfter >= 0) {
        EXPECT_EQ(defaults->boolForKey(QStringLiteral("CrashReportConsent")), row.storedAfter == 1);
    }
}

// Index 0 is ask, 1 always, 2 never. So Down from always (1) lands on never and stores false,
// while Home from never (2) jumps to ask and removes the stored value.
INSTANTIATE_TEST_SUITE_P(Choices, CrashReportChoice,
                         ::testing::Values(ReportChoice{"askToAlways", -1, 0, Qt::Key_Down, 1},
                                           ReportChoice{"alwaysToNever", 1, 1, Qt::Key_Down, 0},
                                           ReportChoice{"neverToAsk", 0, 2, Qt::Key_Home, -1},
                                           ReportChoice{"alwaysToAsk", 1, 1, Qt::Key_Up, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppSettings, RemindersOffDisableTheirChoicesAndKeepThem)
{
    GeneralScreen screen(environment);
    screen.show();
    pick(screen.reminderPeriodPicker(), 2);
    // Nothing is stored for the switch yet, so it shows the fallback, which is on. The first click
    // below therefore turns reminders off.
    EXPECT_TRUE(screen.reminderSwitch()->isChecked());
    screen.reminderSwitch()->click();
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("ReminderActive")));
    EXPECT_FALSE(screen.reminderPeriodPicker()->isEnabled());
    // Switching off only disables the picker. The chosen 2 stays stored, which is why it is shown
    // again once reminders are back on.
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("ReminderPeriod")), 2);
    screen.reminderSwitch()->click();
    EXPECT_TRUE(screen.reminderPeriodPicker()->isEnabled());
    EXPECT_EQ(screen.reminderPeriodPicker()->currentIndex(), 2);
}

TEST_F(AppSettings, SwitchesStoreTheirDefaultsAndFollowChangesMadeElsewhere)
{
    GeneralScreen general(environment);
    OcrScreen ocr(environment);
    // A click flips whatever the fallback shows. Cleanup, beta and automatic updates start off and
    // become true; guessing the language starts on and becomes false.
    general.cleanupSwitch()->click();
    general.betaSwitch()->click();
    general.automaticSwitch()->click();
    ocr.guessSwitch()->click();
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("TempFolderCleanup")));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("Beta")));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("SUEnableAutomaticChecks")));
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("VisionGuessLanguage")));
    // Written past the screen, straight into the defaults. The switch was on after the click
    // above, so it must have heard of the change to be off now.
    defaults->setValue(QStringLiteral("TempFolderCleanup"), false);
    EXPECT_FALSE(general.cleanupSwitch()->isChecked());
}

// The callback is optional. The first screen is built without one and its button must do nothing;
// the second is built after the callback is set and calls it once per click.
TEST_F(AppSettings, CheckingForUpdatesWithoutACheckerDoesNothing)
{
    GeneralScreen quiet(environment);
    quiet.checkButton()->click();
    int checks = 0;
    environment.checkForUpdates = [&] { ++checks; };
    GeneralScreen screen(environment);
    screen.checkButton()->click();
    EXPECT_EQ(checks, 1);
}

// An empty language list must not leave an empty picker; en-US, also the fallback of the stored
// language, is offered in its place.
TEST_F(AppSettings, WithoutInstalledLanguagesOnlyEnglishIsOffered)
{
    environment.recognitionLanguages.clear();
    OcrScreen screen(environment);
    EXPECT_EQ(screen.languages(), QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(screen.languagePicker()->count(), 1);
}

TEST_F(AppSettings, AStoredLanguageThatIsNotOfferedStaysUntilOneIsPicked)
{
    defaults->setValue(QStringLiteral("VisionLanguage"), QStringLiteral("fr-FR"));
    OcrScreen screen(environment);
    // -1 means that no entry is selected. Merely opening the screen must not replace fr-FR with
    // the first language offered; only a pick writes.
    EXPECT_EQ(screen.languagePicker()->currentIndex(), -1);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("VisionLanguage")), QStringLiteral("fr-FR"));
    pick(screen.languagePicker(), 1);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("VisionLanguage")), QStringLiteral("de-DE"));
}

// The expected name may hold letters outside ASCII, so it is read as UTF-8, while the code is
// plain ASCII.
struct Name
{
    const char *name;
    const char *code;
    const char *shown;
};

class LanguageName : public AppSettings, public ::testing::WithParamInterface<Name>
{
};

// With the German tables installed, de-DE has an entry and shows it. For fr-FR there is none, so
// the language's own name français is used. zz-ZZ is no known language and ends at English. An
// empty code counts as en-US and gets that entry.
TEST_P(LanguageName, IsTheTablesEntryElseTheLanguagesOwnElseEnglish)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(OcrScreen::displayName(QString::fromLatin1(GetParam().code)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Codes, LanguageName,
                         ::testing::Values(Name{"table", "de-DE", "Deutsch (Deutschland)"}, Name{"missing", "", "Englisch (USA)"},
                                           Name{"locale", "fr-FR", "français"}, Name{"unknown", "zz-ZZ", "English"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The import asks the recognition for the settings the user chose at every
// page: a language picked here reaches the next one without a restart.
TEST_F(AppSettings, ALanguagePickedHereIsTheOneTheNextRecognitionReads)
{
    // OcrSettings::fromUserDefaults takes no argument and reads the process-wide defaults, so the
    // screen has to write there and not into the fixture's file.
    auto &standard = tavrel::foundation::QzUserDefaults::standard();
    environment.defaults = &standard;
    environment.recognitionLanguages = tavrel::recognition::qzVisionOCR::availableLanguages();
    ASSERT_TRUE(environment.recognitionLanguages.contains(QStringLiteral("de-DE")));
    OcrScreen screen(environment);
    // A click toggles, and the shared defaults may hold either state, so it is clicked only when
    // it is on. Guessing has to be off for the picked language alone to decide.
    if (screen.guessSwitch()->isChecked())
        screen.guessSwitch()->click();
    // The entry is found by its code, since its index depends on the languages installed on this
    // machine.
    pick(screen.languagePicker(), screen.languagePicker()->findData(QStringLiteral("de-DE")));
    const tavrel::recognition::OcrSettings read = tavrel::recognition::OcrSettings::fromUserDefaults();
    EXPECT_EQ(read.language, QStringLiteral("de-DE"));
    EXPECT_FALSE(read.guessLanguage);
    // The engine uses its own language codes: de-DE in the settings becomes deu.
    EXPECT_EQ(tavrel::recognition::qzVisionOCR::engineLanguages(read), QStringLiteral("deu"));
    // Removes what the test stored in the shared defaults, so that later tests find the fallbacks
    // again.
    standard.removeObject(QStringLiteral("VisionLanguage"));
    standard.removeObject(QStringLiteral("VisionGuessLanguage"));
}

// Where the window was left is where it opens next time, also in a run
// made anew over the same defaults.
TEST_F(AppSettings, OpensWhereItWasLeftLastTime)
{
    {
        AppSettingsWindow window(environment);
        window.present();
        // Moved after present(), which places the window itself. Leaving the block then destroys
        // the window, so the second one cannot take its place from the first.
        window.setGeometry(140, 90, 700, 520);
        window.hide();
    }
    // The frame is stored as text in the order x, y, width, height.
    EXPECT_EQ(defaults->stringForKey(AppSettingsWindow::frameKey()), QStringLiteral("140 90 700 520"));
    // A second object on the same file stands in for a new run. It can know the frame only if the
    // first one wrote it to disk.
    tavrel::foundation::QzUserDefaults reread(defaults->filePath());
    environment.defaults = &reread;
    AppSettingsWindow window(environment);
    window.present();
    EXPECT_EQ(window.geometry(), QRect(140, 90, 700, 520));
}

struct KeptFrame
{
    const char *name;
    const char *stored;
};

class KeptFrameRefused : public AppSettings, public ::testing::WithParamInterface<KeptFrame>
{
};

// A kept place that is no frame, or that lies on no screen present now (a
// screen since taken away), leaves the window centred where it can be seen.
TEST_P(KeptFrameRefused, CentresTheWindow)
{
    // Stored before the window is made, so that present() meets the bad value just as it would one
    // left from an earlier run.
    defaults->setValue(AppSettingsWindow::frameKey(), QString::fromLatin1(GetParam().stored));
    AppSettingsWindow window(environment);
    window.present();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.geometry().center())) << window.geometry().x() << "," << window.geometry().y();
    // Within the rounding of halving odd sizes.
    const QPoint off = window.geometry().center() - screen.center();
    EXPECT_LE(std::abs(off.x()), 2);
    EXPECT_LE(std::abs(off.y()), 2);
}

// Each row fails for a different reason: a well-formed frame far off the screens, four numbers
// with no width and height, four words that are not numbers, two values where four are needed, and
// an empty text.
INSTANTIATE_TEST_SUITE_P(Stored, KeptFrameRefused,
                         ::testing::Values(KeptFrame{"offScreen", "90000 90000 700 520"}, KeptFrame{"noSize", "100 100 0 0"},
                                           KeptFrame{"notNumbers", "left top wide high"}, KeptFrame{"tooFew", "100 100"},
                                           KeptFrame{"empty", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// A row names the picture, the pane to select, and the appearance and language to show it in.
struct Shot
{
    const char *name;
    const char *pane;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class WindowShots : public AppSettings, public ::testing::WithParamInterface<Shot>
{
};

// Only the saving is asserted; the pictures are not compared with anything and are meant to be
// looked at. They land next to the test program.
TEST_P(WindowShots, GrabsThePane)
{
    const QLocale locale(GetParam().language, GetParam().language == QLocale::German ? QLocale::Germany : QLocale::UnitedStates);
    // The default locale is set along with the string tables and before the window is made, so its
    // texts and its formatting are in the same language.
    QLocale::setDefault(locale);
    tavrel::uikit::installStringTables(locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    AppSettingsWindow window(environment);
    window.selectPane(QString::fromLatin1(GetParam().pane));
    window.present();
    // Lets pending layout and paint events run, so that the grab shows the finished pane.
    QApplication::processEvents();
    ASSERT_TRUE(window.grab().toImage().save(QCoreApplication::applicationDirPath()
                                             + QStringLiteral("/app-settings-%1.png").arg(QString::fromLatin1(GetParam().name))));
    // TearDown restores the string tables and the appearance but not the default locale, so that
    // is done here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Both panes in both appearances and both languages make eight rows. The name goes into the file
// name as well as the test name, so two rows with the same one would overwrite each other's
// picture.
INSTANTIATE_TEST_SUITE_P(
    Shots, WindowShots,
    ::testing::Values(Shot{"general_light_en", "general", tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"general_dark_en", "general", tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"general_light_de", "general", tavrel::uikit::Appearance::light, QLocale::German},
                      Shot{"general_dark_de", "general", tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"ocr_light_en", "ocr", tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"ocr_dark_en", "ocr", tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"ocr_light_de", "ocr", tavrel::uikit::Appearance::light, QLocale::German},
                      Shot{"ocr_dark_de", "ocr", tavrel::uikit::Appearance::dark, QLocale::German}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
