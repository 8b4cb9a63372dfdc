/*
 * Builds the settings sections and the log view on a real library and compares what their widgets
 * show with what the settings record or the user log holds. Most tests follow one path: put the
 * locale and the stored values in place, construct the view, act on a widget, then read both
 * sides. The default locale and the string tables are shared by the whole process, so tests that
 * change them affect whatever runs next unless they are put back. The currency, document kind and
 * log tests share one fixture, the reference number tests have their own with a template renderer,
 * and the two verify tests with log lines to wait for open a library together with its import.
 */
#include "settings/ui/generalsections.h"
#include "settings/ui/logsettingsview.h"

#include "settings/templatetokens.h"

#include "support/importfixture.h"
#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/libraryassets.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "uikit/localization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>

using namespace tavrel::settings::ui;

namespace {

class SettingsSections : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        // The base opens the library, so it has to run before library() is asked for its settings
        // record.
        FreshLibraryTest::SetUp();
        settings = library().settingsShare();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null record.
        ASSERT_TRUE(settings);
    }
    // The default locale belongs to the process: without this a German case would leave its number
    // and currency formats to the next test.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    tavrel::model::SettingsSchema *settings = nullptr;
};

// One case of the currency choice: an empty stored code means that the locale has to decide.
struct Currency
{
    // Becomes the suffix of the test's name, so it has to be unique in its list and hold just
    // letters, digits and underscores.
    const char *name;
    const char *stored;
    const char *locale;
    const char *shown;
};

class ShownCurrency : public SettingsSections, public ::testing::WithParamInterface<Currency>
{
};

TEST_P(ShownCurrency, IsTheStoredCodeElseTheLocalesElseUSD)
{
    // Set before the view is built, because the view has nothing else here to take the locale's
    // currency from.
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    settings->setSCurrency(QString::fromLatin1(GetParam().stored));
    CurrencySettingsView view(opened.library->session());
    EXPECT_EQ(view.shownCurrency(), QString::fromLatin1(GetParam().shown));
}

// "stored" pairs CHF with a locale whose own currency is EUR, so it passes only if the stored code
// wins. The C locale has no currency of its own and so reaches the last fallback, USD.
INSTANTIATE_TEST_SUITE_P(Codes, ShownCurrency,
                         ::testing::Values(Currency{"stored", "CHF", "de_DE", "CHF"}, Currency{"german", "", "de_DE", "EUR"},
                                           Currency{"american", "", "en_US", "USD"}, Currency{"none", "", "C", "USD"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Doctype
{
    const char *name;
    const char *stored;
    // The row of the picker: 0 is the expense, 1 the income, 2 the document.
    int shown;
};

class DefaultDoctype : public SettingsSections, public ::testing::WithParamInterface<Doctype>
{
};

TEST_P(DefaultDoctype, ShowsTheStoredKindAndExpenseForAnyOther)
{
    settings->setSDefaultDoctype(QString::fromLatin1(GetParam().stored));
    DoctypeViewSettingsView view(opened.library->session());
    EXPECT_EQ(view.picker()->currentIndex(), GetParam().shown);
    // Showing a fallback must not write it: an unknown identifier shows row 0 but is still in the
    // record after the view was built.
    EXPECT_EQ(settings->sDefaultDoctype(), QString::fromLatin1(GetParam().stored));
}

// Row 0 is expected three times, for no identifier, for the expense's own and for one that matches
// no kind, so the index alone does not tell these apart.
INSTANTIATE_TEST_SUITE_P(Kinds, DefaultDoctype,
                         ::testing::Values(Doctype{"none", "", 0}, Doctype{"expense", "10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5", 0},
                                           Doctype{"income", "00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5", 1},
                                           Doctype{"document", "d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5", 2},
                                           Doctype{"otherType", "0123456789abcdef0123456789abcdef", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsSections, PickingTheExpenseWritesItsIdentifier)
{
    // Starts from the document kind, so that choosing row 0 is a real change and the identifier
    // found at the end can't be the one stored before.
    settings->setSDefaultDoctype(QStringLiteral("d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
    DoctypeViewSettingsView view(opened.library->session());
    view.picker()->setCurrentIndex(0);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test sends
    // the signal itself.
    emit view.picker()->activated(0);
    EXPECT_EQ(settings->sDefaultDoctype(), QStringLiteral("10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
}

// The reference numbers as the program renders them.
class ReferenceSection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This fixture opens its library by hand, because the renderer has to be on the device
        // before openLibrary is given it.
        device = std::make_unique<librarytest::Device>(QStringLiteral("reference-section"));
        // Turns a stored template and a map of values into text. The map is wrapped as a token
        // subject, so that a token such as the counter finds its value by key.
        device->renderer = [](const QString &stored, const QVariantMap &values) {
            return tavrel::settings::qzStringForObject(tavrel::settings::MapTokenSubject(values), stored);
        };
        opened = librarytest::openLibrary(*device, librarytest::makeLibraryFolder(QStringLiteral("reference-section-lib")));
        ASSERT_TRUE(opened.library && opened.library->isReady());
        settings = opened.library->settingsShare();
        // The tests compare with English token names such as {Current Date}, so the tables are
        // installed here whatever an earlier test left behind.
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Declared before the library that is opened on it: members are destroyed in reverse order, so
    // the device outlives the library.
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    tavrel::model::SettingsSchema *settings = nullptr;
};

TEST_F(ReferenceSection, ResetGivesTheDefaultTemplateAndThePreviewItsNextNumber)
{
    // With no template there is nothing to render, so the preview has to show its "none" text
    // although a counter is set.
    settings->setSTemplateReference(QString());
    settings->setSReferenceCounter(1042);
    ReferenceSettingsView view(opened.library->session());
    EXPECT_EQ(view.nextNumber()->text(), tavrel::uikit::localizedText(QStringLiteral("s.referenceNextNone")));
    view.resetButton()->click();
    EXPECT_EQ(settings->sTemplateReference(), tavrel::settings::qzDefaultTemplateReference());
    // The field shows a token as its localized name in braces, here {Counter}, while the record
    // holds the serialized template.
    EXPECT_EQ(view.templateField()->text(), QStringLiteral("{%1}").arg(tavrel::uikit::localizedText(QStringLiteral("Counter"))));
    EXPECT_TRUE(view.nextNumber()->text().contains(QStringLiteral("1042")));
    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("1042"));
}

TEST_F(ReferenceSection, ThePaletteOffersTheCounterThenTodayAndAddsWhatIsClicked)
{
    const tavrel::settings::QzTemplate samples = ReferenceSettingsView::referenceSamples();
    // Fatal, since the next lines index both elements. std::get throws if an element is plain text
    // and not a token.
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(std::get<tavrel::settings::QzTemplateToken>(samples[0]).key, QStringLiteral("counter"));
    EXPECT_EQ(std::get<tavrel::settings::QzTemplateToken>(samples[1]).key, QStringLiteral("today"));
    // A template of one plain text part and no token, so the 7 seen later can come only from the
    // button.
    settings->setSTemplateReference(tavrel::settings::qzTemplateSerialize({QStringLiteral("R-")}));
    settings->setSReferenceCounter(7);
    ReferenceSettingsView view(opened.library->session());
    ASSERT_EQ(view.sampleButtons().size(), 2);
    view.sampleButtons().first()->click();
    // The click adds a space between the existing text and the token: "R-" and counter 7 give "R-
    // 7", not "R-7".
    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("R- 7"));
    EXPECT_TRUE(view.nextNumber()->text().contains(QStringLiteral("R- 7")));
}

TEST_F(ReferenceSection, ATypedTemplateKeepsItsTokens)
{
    settings->setSTemplateReference(tavrel::settings::qzDefaultTemplateReference());
    settings->setSReferenceCounter(12);
    ReferenceSettingsView view(opened.library->session());
    // Makes the field read INV-{Counter}. Were the braces then stored as plain text, the number
    // would come out as INV-{Counter} and not as INV-12.
    view.templateField()->setText(QStringLiteral("INV-") + view.templateField()->text());
    // setText does not emit editingFinished, the signal that stands for leaving the field.
    emit view.templateField()->editingFinished();
    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("INV-12"));
}

TEST_F(ReferenceSection, TextTypedBeforeASampleClickIsKept)
{
    settings->setSTemplateReference(tavrel::settings::qzDefaultTemplateReference());
    settings->setSReferenceCounter(12);
    ReferenceSettingsView view(opened.library->session());
    view.resize(600, 200);
    view.show();
    view.activateWindow();
    // Keyboard focus needs an active window. Without the wait the focus check further down could
    // fail for reasons outside the view.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QLineEdit *field = view.templateField();
    QTest::mouseClick(field, Qt::LeftButton);
    // The click may have put the cursor anywhere in the text, so it is moved to the start before
    // the prefix is typed.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("INV-"));
    // The sample buttons take no focus: the field is not left before the click.
    QTest::mouseClick(view.sampleButtons().last(), Qt::LeftButton);
    const QString next = opened.library->nextReferenceNumber();
    // The part after "INV-12 " is today's date, so the test compares just the beginning.
    EXPECT_TRUE(next.startsWith(QStringLiteral("INV-12 "))) << next.toStdString();
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("INV-{"))) << field->text().toStdString();
    // The field shows the token clicked, and leaving it keeps the token.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->text().endsWith(QStringLiteral(" {Current Date}"))) << field->text().toStdString();
    // Leaving the field reads its text again, so the date token has to survive the way from its
    // shown name back to a token.
    emit field->editingFinished();
    // The same number a second time also shows that asking for the next number does not use it up.
    EXPECT_EQ(opened.library->nextReferenceNumber(), next);
    // Leaves a picture beside the test program. The test fails if it can't be written there.
    ASSERT_TRUE(view.grab().toImage().save(QCoreApplication::applicationDirPath() + QStringLiteral("/reference-typed.png")));
}

// The log tab.
class LogTab : public SettingsSections
{
protected:
    tavrel::foundation::UserLogStore &log() { return library().userLog(); }
    // Uses the filter's value as the row, so the picker's rows have to stay in the order of the
    // enum. No activated signal is sent, so the view has to react to the index change itself.
    static void choose(LogSettingsView &view, UserLogFilter filter) { view.filterPicker()->setCurrentIndex(int(filter)); }
};

TEST_F(LogTab, AnEmptyLogSaysSoAndCannotBeCleared)
{
    log().clear();
    LogSettingsView view(opened.library->session());
    // The view is not shown here, so isVisible would be false for every child. isHidden tells
    // whether the label itself was hidden.
    EXPECT_FALSE(view.emptyText()->isHidden());
    EXPECT_FALSE(view.clearButton()->isEnabled());
}

TEST_F(LogTab, AFilterHidingEveryLineSaysSoAndClearingStillTakesThemAll)
{
    log().clear();
    log().info(QStringLiteral("imported one"));
    log().warn(QStringLiteral("one duplicate"));
    LogSettingsView view(opened.library->session());
    // The log holds an info and a warning line, so this filter leaves the list empty while there
    // is still something to clear.
    choose(view, UserLogFilter::errorOnly);
    EXPECT_FALSE(view.emptyText()->isHidden());
    EXPECT_TRUE(view.clearButton()->isEnabled());
    choose(view, UserLogFilter::warnAndError);
    ASSERT_EQ(view.list()->count(), 1);
    // A row begins with its time stamp, so only its end can be compared with the message.
    EXPECT_TRUE(view.list()->item(0)->text().endsWith(QStringLiteral("one duplicate")));
    choose(view, UserLogFilter::errorOnly);
    // Clicked while the filter hides both lines: clearing works on the log, not on the rows shown.
    view.clearButton()->click();
    EXPECT_TRUE(log().entries().empty());
    EXPECT_FALSE(log().hasWarningsOrErrors());
    choose(view, UserLogFilter::all);
    EXPECT_EQ(view.list()->count(), 0);
}

// A view that stays open while the log changes lists what a view opened
// afresh lists, line for line and stamp for stamp, whatever the filter.
TEST_F(LogTab, AnOpenViewListsWhatAFreshViewLists)
{
    using tavrel::foundation::UserLogStore;
    struct Step
    {
        std::function<void(UserLogStore &)> change;
        // With no value the open view keeps the filter of the step before.
        std::optional<UserLogFilter> filter;
    };
    // The steps include an identical message twice in a row, lines added while the filter hides
    // them, and a clear followed by a new line. At step 3 an info line arrives and then the filter
    // narrows. At step 5 one arrives while hidden and choosing "all" has to bring it in.
    const std::vector<Step> steps{
        {[](UserLogStore &l) { l.info(QStringLiteral("imported a.pdf")); }, std::nullopt},
        {[](UserLogStore &l) { l.info(QStringLiteral("imported b.pdf")); }, std::nullopt},
        {[](UserLogStore &l) { l.warn(QStringLiteral("c.pdf is a duplicate")); }, std::nullopt},
        {[](UserLogStore &l) { l.info(QStringLiteral("imported b.pdf")); }, UserLogFilter::warnAndError},
        {[](UserLogStore &l) { l.error(QStringLiteral("d.pdf could not be read")); }, std::nullopt},
        {[](UserLogStore &l) { l.info(QStringLiteral("imported e.pdf")); }, UserLogFilter::all},
        {[](UserLogStore &l) { l.info(QStringLiteral("imported e.pdf")); }, std::nullopt},
        {[](UserLogStore &l) { l.clear(); }, std::nullopt},
        {[](UserLogStore &l) { l.warn(QStringLiteral("f.pdf is a duplicate")); }, std::nullopt},
    };
    // Joins row text and tooltip, so a row that differs in just its tooltip counts as a
    // difference.
    const auto texts = [](const LogSettingsView &view) {
        QStringList shown;
        for (int row = 0; row < view.list()->count(); ++row)
            shown << view.list()->item(row)->text() + QLatin1Char('|') + view.list()->item(row)->toolTip();
        return shown;
    };
    log().clear();
    LogSettingsView open(opened.library->session());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The change comes before the filter, and the test runs no event loop in between, so the
        // open view has to be up to date by the time it is compared.
        steps[i].change(log());
        if (steps[i].filter)
            choose(open, *steps[i].filter);
        // Built after the change, this view reads the log from scratch and serves as the expected
        // result.
        LogSettingsView fresh(opened.library->session());
        choose(fresh, open.selectedFilter());
        EXPECT_EQ(texts(open), texts(fresh)) << "after step " << i;
        EXPECT_EQ(open.emptyText()->isHidden(), fresh.emptyText()->isHidden()) << "after step " << i;
    }
}

// Verifying runs on the import queue of a library opened with its import.
TEST(LogTabVerify, AddsTheReportLinesOnceTheCheckHasRun)
{
    using namespace importtest;
    ImportInstallation installation(QStringLiteral("log-verify"), makeImportLibrary(QStringLiteral("log-verify-lib"), LibraryKind::plain),
                                    LibraryKind::plain);
    ASSERT_TRUE(installation.opened.library && installation.opened.library->isReady());
    installation.library().userLog().clear();
    LogSettingsView view(installation.opened.library->session());
    view.verifyButton()->click();
    const auto listed = [&](const QString &line) {
        for (int row = 0; row < view.list()->count(); ++row)
            if (view.list()->item(row)->text().contains(line))
                return true;
        return false;
    };
    // The check runs after the click has returned, so the test has to spin. It waits for "Found"
    // and reads "Checked" without waiting, so that line has to be listed by then.
    EXPECT_TRUE(testsupport::spinUntil([&] { return listed(QStringLiteral("Verify: Found")); }, 30000));
    EXPECT_TRUE(listed(QStringLiteral("Verify: Checked")));
}

// The check's detail lines (here on a stored file no document names) are
// written in English and read in the window's language, every one of them.
TEST(LogTabVerify, EveryLineOfTheCheckIsGermanInTheGermanWindow)
{
    using namespace importtest;
    const QLocale locale(QLocale::German, QLocale::Germany);
    QLocale::setDefault(locale);
    tavrel::uikit::installStringTables(locale);
    // A failing ASSERT returns from the test at once, and there is no fixture to clean up, so a
    // guard restores the English state. Declared before the installation and the view, it runs
    // after both are gone.
    const auto english = qScopeGuard([] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    });
    ImportInstallation installation(QStringLiteral("log-verify-de"),
                                    makeImportLibrary(QStringLiteral("log-verify-de-lib"), LibraryKind::plain), LibraryKind::plain);
    ASSERT_TRUE(installation.opened.library && installation.opened.library->isReady());
    // Stores a file that no document refers to, on a thread of its own. get() waits for the
    // result, so the file is there before the check starts and the captured references stay valid.
    const std::optional<QString> orphan = std::async(std::launch::async, [&] {
        return installation.library().assets()->store("%PDF-1.4 nobody's", QStringLiteral("stray.pdf"),
                                                      QStringLiteral("application/pdf"), std::nullopt);
    }).get();
    ASSERT_TRUE(orphan);
    installation.library().userLog().clear();
    LogSettingsView view(installation.opened.library->session());
    view.resize(820, 700);
    view.show();
    QApplication::processEvents();
    QTest::mouseClick(view.verifyButton(), Qt::LeftButton);
    const auto shown = [&] {
        QStringList texts;
        for (int row = 0; row < view.list()->count(); ++row)
            texts << view.list()->item(row)->text();
        return texts;
    };
    // Waits for the line that reports the end of the check, since the comparisons below need the
    // complete list.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return shown().join(u'\n').contains(QStringLiteral("Prüfung: Die Prüfung der Bibliothek ist abgeschlossen"));
    }, 30000)) << shown().join(u'\n').toStdString();
    ASSERT_TRUE(view.grab().toImage().save(QCoreApplication::applicationDirPath() + QStringLiteral("/log-verify-de.png")));
    const auto entries = installation.library().userLog().entries();
    const QStringList texts = shown();
    // The loop pairs row i with entry i, which makes sense only if no entry is filtered out.
    ASSERT_EQ(texts.size(), qsizetype(entries.size()));
    // The log keeps the English message and the row shows its translation. A row that still ends
    // with the entry's message was not translated. A message that reads alike in both languages
    // would fail here too.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_FALSE(texts[qsizetype(i)].endsWith(entries[i].message)) << "shown in English: " << entries[i].message.toStdString();
    const QString all = texts.join(u'\n');
    // Exactly one orphan is counted, the stray file stored above, so the library must start
    // without others.
    EXPECT_TRUE(all.contains(QStringLiteral("Prüfung: \u26A0\uFE0F 1 verwaiste Datei(en)"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("  Verwaist: "))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Prüfung: \u274C Die Prüfung der Bibliothek hat Probleme gefunden"))) << all.toStdString();
}

struct Filter
{
    const char *raw;
    // No value means that the text names no filter.
    std::optional<UserLogFilter> filter;
};

class FilterRawValue : public ::testing::TestWithParam<Filter>
{
};

TEST_P(FilterRawValue, NamesExactlyTheThreeFilters)
{
    EXPECT_EQ(userLogFilterFromRawValue(QString::fromLatin1(GetParam().raw)), GetParam().filter);
    if (GetParam().filter) {
        // For a valid name the way back has to give the same text, so the two functions stay
        // inverse to each other.
        EXPECT_EQ(userLogFilterRawValue(*GetParam().filter), QString::fromLatin1(GetParam().raw));
    }
}

// "All" and "error" show that case matters and that part of a name is not enough. Without a name
// generator the cases are numbered 0 to 5 in this order.
INSTANTIATE_TEST_SUITE_P(Raw, FilterRawValue,
                         ::testing::Values(Filter{"all", UserLogFilter::all}, Filter{"warnAndError", UserLogFilter::warnAndError},
                                           Filter{"errorOnly", UserLogFilter::errorOnly}, Filter{"All", std::nullopt},
                                           Filter{"error", std::nullopt}, Filter{"", std::nullopt}));

TEST(LogTimeStamps, ShowTheDateOncePerDayOfTheList)
{
    const QLocale locale(QLocale::German, QLocale::Germany);
    const QDateTime evening(QDate(2026, 3, 9), QTime(22, 10, 5));
    std::vector<tavrel::foundation::UserLogEntry> entries(4);
    entries[0].date = evening;
    entries[1].date = evening.addSecs(60);
    entries[2].date = evening.addSecs(120);
    // Two hours after 22:10:05 is 00:10:05 on the next day. This is the one entry after the first
    // that needs its date.
    entries[3].date = evening.addSecs(2 * 3600);
    // A stamp depends on the entry before it: the date appears on the first line and again where
    // the day changes, so the entries have to be passed in list order.
    const QStringList stamps = userLogTimeStamps(entries, locale);
    ASSERT_EQ(stamps.size(), 4);
    EXPECT_EQ(stamps[0], QStringLiteral("09.03.26 22:10:05"));
    EXPECT_EQ(stamps[1], QStringLiteral("22:11:05"));
    EXPECT_EQ(stamps[2], QStringLiteral("22:12:05"));
    EXPECT_EQ(stamps[3], QStringLiteral("10.03.26 00:10:05"));
}

} // namespace

namespace {

TEST_F(LogTab, VerifyingALibraryWithoutItsImportDoesNothing)
{
    log().clear();
    LogSettingsView view(opened.library->session());
    view.verifyButton()->click();
    // The condition is never true, so this runs for its full time and gives work started by the
    // click a chance to reach the log.
    testsupport::spinUntil([] { return false; }, 300);
    // Other lines are allowed, just none that begins with "Verify".
    for (const auto &entry : log().entries())
        EXPECT_FALSE(entry.message.startsWith(QStringLiteral("Verify"))) << entry.message.toStdString();
}

} // namespace
