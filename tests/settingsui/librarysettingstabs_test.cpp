/*
 * Operates the library settings panes as a user would, by typing, picking and clicking, and checks
 * that the value reaches the settings record and that the widget then shows what was stored. Each
 * test prepares locale and record first, builds a pane on the library's session, acts, and
 * compares the two. Values that have to reach other installations are followed further: a second
 * device opens the same folder and syncs until it reads the same value. One suite compares nothing
 * and saves a picture of each tab instead. Locale, appearance and string tables are process-wide,
 * so the common fixture puts them back after each test.
 */
#include "settings/ui/librarysettingspanes.h"
#include "settings/ui/librarysettingsview.h"
#include "settings/librarysettingsedits.h"

#include "support/libraryfixture.h"
#include "sync/qzsyncmanager.h"
#include "support/recordingurlopener.h"

#include "import/ui/observedfolderspane.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavrel::settings::ui;

namespace {

class SettingsTabs : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        settings = library().settingsShare();
        ASSERT_TRUE(settings);
    }
    // Resets all three process-wide states, whether or not the test changed them, because one that
    // fails half way can't be relied on to do so.
    void TearDown() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Types into the field as a user does, then leaves it.
    static void type(QLineEdit *field, const QString &text)
    {
        // The field is emptied with a key press and not with clear(), so that its edit signals
        // fire as for a user. With an empty text the result is a field that was emptied and left.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        // Return already emits editingFinished, losing the focus can emit it again, and the last
        // line emits it for a window that never got the focus. Code behind the field therefore has
        // to cope with several signals for one edit and must not save each time.
        QTest::keyClick(field, Qt::Key_Return);
        field->clearFocus();
        emit field->editingFinished();
    }
    // Belongs to the library, so it is usable only while the library is open.
    tavrel::model::SettingsSchema *settings = nullptr;
};

struct Typed
{
    const char *name;
    const char *locale;
    const char *text;
    std::optional<qint64> stored; // none: the 1234 stored before is kept
};

class TypedCounter : public SettingsTabs, public ::testing::WithParamInterface<Typed>
{
};

TEST_P(TypedCounter, IsStoredWhenANumberAndShownAgainOtherwise)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    // A known value from before the edit, so that a refused text can be told from one stored as 0
    // or as nothing.
    settings->setSReferenceCounter(1234);
    GeneralSettingsPane pane(opened.library->session());
    pane.show();
    EXPECT_EQ(pane.referenceCounterField()->text(), QStringLiteral("1234"));
    type(pane.referenceCounterField(), QString::fromLatin1(GetParam().text));
    const qint64 expected = GetParam().stored.value_or(1234);
    EXPECT_EQ(settings->sReferenceCounter(), expected);
    // Shown as plain digits in both locales: neither 1,234 nor 1.234, and "+7" comes back as 7.
    EXPECT_EQ(pane.referenceCounterField()->text(), QString::number(expected));
}

// "1.500" is 1500 with German grouping but is refused, so the counter stays at 1234. An empty
// field is refused as well and does not reset the counter.
INSTANTIATE_TEST_SUITE_P(Texts, TypedCounter,
                         ::testing::Values(Typed{"number_en", "en_US", "42", 42}, Typed{"number_de", "de_DE", "+7", 7},
                                           Typed{"empty_en", "en_US", "", std::nullopt},
                                           Typed{"word_de", "de_DE", "zwölf", std::nullopt},
                                           Typed{"grouped_de", "de_DE", "1.500", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsTabs, ATypedTaxRateBecomesAChipAndItsButtonRemovesIt)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Starts without rates, so the list and the final JSON hold just what this test adds.
    tavrel::model::qzSetTaxRates(*settings, {});
    GeneralSettingsPane pane(opened.library->session());
    pane.show();
    // The comma is the German decimal sign, so this is read as 7.5.
    QTest::keyClicks(pane.newTaxRateField(), QStringLiteral("7,5"));
    QTest::keyClick(pane.newTaxRateField(), Qt::Key_Return);
    EXPECT_TRUE(pane.newTaxRateField()->text().isEmpty());
    EXPECT_EQ(tavrel::model::qzTaxRatesList(*settings), QList<double>{7.5});
    // The object name is written with a point even under the German locale, which lets the chip be
    // found whatever the language.
    auto *chip = pane.findChild<QToolButton *>(QStringLiteral("taxRate-7.5"));
    ASSERT_TRUE(chip);
    // A rate of 0 is refused. The field tells the two outcomes apart: it is emptied after a rate
    // was taken and keeps its text after one was not.
    QTest::keyClicks(pane.newTaxRateField(), QStringLiteral("0"));
    QTest::keyClick(pane.newTaxRateField(), Qt::Key_Return);
    EXPECT_EQ(pane.newTaxRateField()->text(), QStringLiteral("0"));
    // Uses the pointer found before the refused entry, so it relies on that entry leaving the
    // existing chips in place.
    chip->click();
    // With the only rate removed, the record holds an empty JSON object and not an empty text.
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray("{}"));
}

TEST_F(SettingsTabs, TheFinancialYearDayIsKeptWithinTheChosenMonth)
{
    PropertiesSettingsPane pane(opened.library->session());
    pane.show();
    // Rows count from 0 and stored days and months from 1, so row 30 is the 31st and, below, row 1
    // is February.
    pane.dayPicker()->setCurrentIndex(30);
    // setCurrentIndex does not emit activated, which QComboBox keeps for a user's choice, so it is
    // sent by hand here and in the later tests that use a picker.
    emit pane.dayPicker()->activated(30);
    pane.monthPicker()->setCurrentIndex(1);
    emit pane.monthPicker()->activated(1);
    // Choosing February pulls the 31st back to the 28th, and both the record and the day picker
    // have to follow. The 29th is not offered as a result, leap year or not.
    EXPECT_EQ(tavrel::model::qzFinancialYearDay(*settings), 28);
    EXPECT_EQ(tavrel::model::qzFinancialYearMonth(*settings), 2);
    EXPECT_EQ(pane.dayPicker()->currentText(), QStringLiteral("28"));
}

struct TypedIban
{
    const char *name;
    const char *locale;
    const char *text;
    const char *stored; // nullptr: refused, the old one kept
};

class DebtorIban : public SettingsTabs, public ::testing::WithParamInterface<TypedIban>
{
};

TEST_P(DebtorIban, IsStoredNormalisedOrRefusedWithANote)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    const QString old = QStringLiteral("DE89370400440532013000");
    settings->setSSepaDebitorIBAN(old);
    SepaSettingsPane pane(opened.library->session());
    pane.show();
    type(pane.ibanField(), QString::fromLatin1(GetParam().text));
    // A refused text has to leave the old IBAN in the record and also bring it back into the
    // field.
    const QString expected = GetParam().stored ? QString::fromLatin1(GetParam().stored) : old;
    EXPECT_EQ(settings->sSepaDebitorIBAN(), expected);
    EXPECT_EQ(pane.ibanField()->text(), expected);
    // isVisible is true only if every parent is visible too, so this check depends on the pane
    // having been shown.
    EXPECT_EQ(pane.ibanNote()->isVisible(), GetParam().stored == nullptr);
}

// The spaced cases are typed in lower case and in groups, and stored in capitals without spaces.
// "check_de" is the old IBAN with 88 in place of its check digits 89: it has the right form but
// fails the checksum.
INSTANTIATE_TEST_SUITE_P(Texts, DebtorIban,
                         ::testing::Values(TypedIban{"spaced_en", "en_US", "gb29 nwbk 6016 1331 9268 19", "GB29NWBK60161331926819"},
                                           TypedIban{"spaced_de", "de_DE", "at61 1904 3002 3457 3201", "AT611904300234573201"},
                                           TypedIban{"check_de", "de_DE", "DE88 3704 0044 0532 0130 00", nullptr},
                                           TypedIban{"word_en", "en_US", "my bank", nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Shot
{
    // Names the test and also the picture file, so two equal names would overwrite each other's
    // picture.
    const char *name;
    LibrarySettingsTab tab;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class TabShots : public SettingsTabs, public ::testing::WithParamInterface<Shot>
{
};

// No picture is compared with another. The test fails if the view can't be built or the file can't
// be saved, and the pictures are there to be looked at.
TEST_P(TabShots, GrabsTheTab)
{
    // Any language other than German is paired with the United States, so a further language in
    // the list would need its own country here.
    const QLocale locale(GetParam().language, GetParam().language == QLocale::German ? QLocale::Germany : QLocale::UnitedStates);
    // Locale, tables and appearance are set before the view exists, so that its texts and colours
    // are made with them from the start.
    QLocale::setDefault(locale);
    tavrel::uikit::installStringTables(locale);
    tavrel::uikit::applyAppearance(GetParam().appearance);
    tavrel::model::TaxRateTable rates;
    for (double rate : {19.0, 7.0, 5.5})
        rates.emplace(tavrel::model::qzTaxPercentText(rate), tavrel::model::TaxRate(rate));
    tavrel::model::qzSetTaxRates(*settings, rates);
    settings->setSReferenceCounter(1042);
    settings->setSSepaDebitorName(QStringLiteral("Muster GmbH"));
    settings->setSSepaDebitorIBAN(QStringLiteral("DE89370400440532013000"));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    library().userLog().clear();
    // One line of each severity, so that the log tab shows all three kinds.
    library().userLog().info(QStringLiteral("Imported invoice-2026-031.pdf"));
    library().userLog().warn(QStringLiteral("receipt.jpg is a duplicate of Fuel 12.03."));
    library().userLog().error(QStringLiteral("scan-7.pdf could not be read"));
    // As the shell makes it: with the links into the help.
    LibrarySettingsView view(opened.library->session(), std::make_shared<RecordingURLOpener>());
    // The content of this tab is handed in from outside and has to be there before the tab is
    // selected and grabbed.
    view.setTabContent(LibrarySettingsTab::observedFolders,
                       new tavrel::import::ObservedFoldersPane(opened.library->session(), [] { return nullptr; }));
    view.selectTab(GetParam().tab);
    view.resize(820, 900);
    view.show();
    // Lets the pending layout and paint events run, so that the picture shows the finished tab.
    QApplication::processEvents();
    ASSERT_TRUE(view.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/settings-tab-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

// The names follow tab, appearance and language. Folders and templates are taken in two
// combinations, the other tabs in all four.
INSTANTIATE_TEST_SUITE_P(
    Shots, TabShots,
    ::testing::Values(Shot{"general_light_en", LibrarySettingsTab::general, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"general_dark_de", LibrarySettingsTab::general, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"general_dark_en", LibrarySettingsTab::general, tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"general_light_de", LibrarySettingsTab::general, tavrel::uikit::Appearance::light, QLocale::German},
                      Shot{"properties_light_en", LibrarySettingsTab::properties, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"properties_dark_de", LibrarySettingsTab::properties, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"properties_dark_en", LibrarySettingsTab::properties, tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"properties_light_de", LibrarySettingsTab::properties, tavrel::uikit::Appearance::light, QLocale::German},
                      Shot{"banking_light_en", LibrarySettingsTab::banking, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"banking_dark_de", LibrarySettingsTab::banking, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"banking_dark_en", LibrarySettingsTab::banking, tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"banking_light_de", LibrarySettingsTab::banking, tavrel::uikit::Appearance::light, QLocale::German},
                      Shot{"folders_light_en", LibrarySettingsTab::observedFolders, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"folders_dark_de", LibrarySettingsTab::observedFolders, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"templates_light_en", LibrarySettingsTab::templates, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"templates_dark_de", LibrarySettingsTab::templates, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"log_light_en", LibrarySettingsTab::log, tavrel::uikit::Appearance::light, QLocale::English},
                      Shot{"log_dark_de", LibrarySettingsTab::log, tavrel::uikit::Appearance::dark, QLocale::German},
                      Shot{"log_dark_en", LibrarySettingsTab::log, tavrel::uikit::Appearance::dark, QLocale::English},
                      Shot{"log_light_de", LibrarySettingsTab::log, tavrel::uikit::Appearance::light, QLocale::German}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

struct Switch
{
    const char *name;
    int storedBefore;
    int picked; // index of the picker: 0 off, 1 on
    std::optional<bool> answer; // none: nothing is asked
    // For a "no" this equals storedBefore, and the picker has to return to it as well.
    int storedAfter;
};

class RevisionSafetySwitch : public SettingsTabs, public ::testing::WithParamInterface<Switch>
{
};

TEST_P(RevisionSafetySwitch, HappensOnlyAfterAYesAndIsRecordedForEveryInstallation)
{
    settings->setSRevisionSafetyMode(qint16(GetParam().storedBefore));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    auto &asker = *device->scriptedAlerts;
    // The asker may already hold questions from opening the library, so the test counts the
    // difference.
    const std::size_t askedBefore = asker.records().size();
    // Queued before the pane can ask. When no question is expected nothing is queued, so no answer
    // is left over.
    if (GetParam().answer)
        asker.queueAnswer(*GetParam().answer);
    GeneralSettingsPane pane(opened.library->session());
    pane.show();
    pane.revisionSafetyPicker()->setCurrentIndex(GetParam().picked);
    emit pane.revisionSafetyPicker()->activated(GetParam().picked);

    EXPECT_EQ(asker.records().size() - askedBefore, GetParam().answer ? 1U : 0U);
    EXPECT_EQ(settings->sRevisionSafetyMode(), GetParam().storedAfter);
    // After a "no" the picker must not stay on the row picked: in "on_no" row 1 was picked and row
    // 0 has to show again.
    EXPECT_EQ(pane.revisionSafetyPicker()->currentIndex(), GetParam().storedAfter);
    const bool switched = GetParam().storedAfter != GetParam().storedBefore;
    const QStringList record = tavrel::settings::qzRevisionSafetyRecord(*settings);
    // A switch leaves exactly one line in the record, while a refused one or a choice of the
    // current mode leaves none. The test then ends for those two, as there is nothing to pass on.
    ASSERT_EQ(record.size(), switched ? 1 : 0);
    if (!switched)
        return;
    // The line names the device on which the switch was made, so other installations can tell
    // where it came from.
    EXPECT_TRUE(record.first().contains(library().deviceId()));
    EXPECT_TRUE(record.first().contains(GetParam().storedAfter ? QStringLiteral("on") : QStringLiteral("off")));

    // The condition holds from the start, so this call is here for the sync itself, which has to
    // succeed before the peer opens the folder.
    ASSERT_TRUE(librarytest::syncUntil(library(), [] { return true; }));
    // Declared before the library opened on it, so it is destroyed after that library.
    librarytest::Device peer(QStringLiteral("revision-peer"));
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    // Mode and record have to agree with this device at the same moment. A peer that has the new
    // mode but not yet the line keeps syncing.
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] {
        const auto *theirs = other.library->settingsShare();
        return theirs->sRevisionSafetyMode() == GetParam().storedAfter
               && tavrel::settings::qzRevisionSafetyRecord(*theirs) == record;
    }));
}

// "same" picks the mode already set: nothing is asked, stored or recorded.
INSTANTIATE_TEST_SUITE_P(Answers, RevisionSafetySwitch,
                         ::testing::Values(Switch{"on_yes", 0, 1, true, 1}, Switch{"on_no", 0, 1, false, 0},
                                           Switch{"off_yes", 1, 0, true, 0}, Switch{"off_no", 1, 0, false, 1},
                                           Switch{"same", 1, 1, std::nullopt, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

struct TypedText
{
    const char *name;
    // Gets the field out of the pane made by the same row, so it may cast to that pane's class.
    std::function<QLineEdit *(QWidget &)> field;
    // Returns a new widget without a parent, and the caller takes ownership.
    std::function<QWidget *(const std::shared_ptr<tavrel::library::LibrarySession> &)> pane;
    // Takes the library as an argument, so that one reader serves both this device and the peer.
    std::function<QString(tavrel::library::KVTavrelLibrary &)> stored;
    bool shared; // a setting of the library, which the peer's own record shows
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TypedText &text, std::ostream *os)
{
    *os << text.name;
}

class TypedSettingText : public SettingsTabs, public ::testing::WithParamInterface<TypedText>
{
};

// A name typed key by key reaches the other installations as one change when
// the field is left, not as one transaction file for every key.
TEST_P(TypedSettingText, IsSavedOnceWhenTheFieldIsLeft)
{
    // This device's own record is made, and written, at its first reading
    // (the program's start reads it long before a settings pane is shown):
    // made here, so the count of files starts after its file.
    ASSERT_TRUE(library().settingsLocal());
    ASSERT_TRUE(librarytest::syncUntil(library(), [] { return true; }));
    // Files are written off the main thread. One still on its way from the preparation would be
    // counted later as if the typing had caused it.
    library().sync()->waitForWrites();
    const int filesBefore = librarytest::transactionFileCount(root);
    std::unique_ptr<QWidget> pane(GetParam().pane(opened.library->session()));
    pane->show();
    // Created after the pane is shown, so that just the saves made by typing and leaving the field
    // are counted.
    QSignalSpy saves(library().moc().get(), &tavrel::model::ManagedObjectContext::didSave);
    const QString typed = QStringLiteral("Krause Medien");
    type(GetParam().field(*pane), typed);

    EXPECT_EQ(GetParam().stored(library()), typed);
    // The text has 13 characters: a field that saved at every key would give 13 here, and one that
    // saved at each of the signals sent by type() would give more than 1.
    EXPECT_EQ(saves.count(), 1);
    // Every save is written as a transaction file of its own, off the main
    // thread: wait for as many as there were saves.
    const auto written = [&] { return librarytest::transactionFileCount(root) - filesBefore; };
    // Waits for at least as many files as saves, so that a surplus file ends the wait and is then
    // reported by the exact comparison below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return written() >= int(saves.count()); }, 10000));
    EXPECT_EQ(written(), 1);
    // The title belongs to this device's own record, so the peer would not show it as its own.
    if (!GetParam().shared)
        return;
    librarytest::Device peer(QStringLiteral("typed-peer"));
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] { return GetParam().stored(*other.library) == typed; }));
}

// Each row casts the widget to the class its pane function creates. The two have to name the same
// class, since static_cast checks nothing at run time. The BIC field takes the same text as the
// names and stores it as typed, so it does not refuse a text that is no BIC.
INSTANTIATE_TEST_SUITE_P(
    Fields, TypedSettingText,
    ::testing::Values(
        TypedText{"debtor_name", [](QWidget &pane) { return static_cast<SepaSettingsPane &>(pane).nameField(); },
                  [](const auto &session) { return new SepaSettingsPane(session); },
                  [](tavrel::library::KVTavrelLibrary &library) { return library.settingsShare()->sSepaDebitorName(); }, true},
        TypedText{"debtor_bic", [](QWidget &pane) { return static_cast<SepaSettingsPane &>(pane).bicField(); },
                  [](const auto &session) { return new SepaSettingsPane(session); },
                  [](tavrel::library::KVTavrelLibrary &library) { return library.settingsShare()->sSepaDebitorBIC(); }, true},
        TypedText{"device_title", [](QWidget &pane) { return static_cast<GeneralSettingsPane &>(pane).deviceTitleField(); },
                  [](const auto &session) { return new GeneralSettingsPane(session); },
                  [](tavrel::library::KVTavrelLibrary &library) { return library.settingsLocal()->title(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
