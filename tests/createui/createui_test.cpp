/*
 * Drives the creation form and its dialog as a user would and checks what they show, write and
 * open. The form and the model are bound both ways: tests change one side and read the other,
 * often after the form is already built or visible. The dialog adds the place to write to, refuses
 * bad passwords and places with a message, and hands a finished library's URL to an opener that
 * the tests replace with a recording list. Questions to the user go to a scripted presenter, so an
 * answer must be queued before the step that asks. Fixtures set a fixed locale, language and
 * appearance, since the expected texts and colours depend on them.
 */
#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "uikit/apphelplabel.h"
#include "create/ui/createformrows.h"
#include "create/ui/newlibrarycommands.h"
#include "create/ui/passwordstrengthmeter.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/qzlibrarycreateview.h"

#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "library/librarysession.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

using namespace tavrel::create;
using namespace tavrel::create::ui;

const QString kPassword = QStringLiteral("correct horse battery staple");

class CreateUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two locales are set on purpose: the default one decides the currency and rates a new
        // model starts with, while the string tables make the panel speak the English that the
        // tests compare against.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
    }
    void TearDown() override
    {
        // A refused panel stays open, and DialogFixture only watches its dialog without owning it.
        // Whatever is still open is deleted here so that it cannot reach into the next test.
        if (QzLibraryCreateDialog *dialog = QzLibraryCreateDialog::current())
            delete dialog;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
};

// Uses isVisibleTo, which tells whether the row would be visible once the form is, so the answer
// does not depend on the form's own window being shown. A name that is not found counts as not
// shown.
bool rowShown(QWidget *form, const char *name)
{
    QWidget *widget = form->findChild<QWidget *>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(form);
}

QString grabTo(QWidget &widget, const QString &file)
{
    widget.show();
    QCoreApplication::processEvents();
    // The meter's bar grows in an animation: shoot it once it stands.
    const auto meters = widget.findChildren<tavrel::create::ui::PasswordStrengthMeter *>();
    // A widget without meters passes at once, since all_of is true for an empty list. The checks
    // here are EXPECT because ASSERT cannot be used in a function that returns a value; the path
    // is returned even after a failure.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return std::all_of(meters.begin(), meters.end(),
                               [](const auto *meter) { return meter->shownStrength() == meter->strength(); });
        },
        5000));
    // Pictures land beside the test program, and a later run overwrites those of the same name, so
    // each caller needs its own file name.
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + file;
    EXPECT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
    return path;
}

// One state of the form with the object names of controls that must and must not be visible.
// Controls named in neither list are not checked, so a new row of the form has to be added to the
// lists it concerns.
struct ModeRow
{
    const char *name;
    StateCreateMode mode;
    bool stripHistory;
    bool encryption;
    std::vector<const char *> shown;
    std::vector<const char *> hidden;
};

class CreateFormModeTest : public CreateUiTest, public ::testing::WithParamInterface<ModeRow>
{
};

TEST_P(CreateFormModeTest, ShowsExactlyTheRowsOfItsMode)
{
    const ModeRow &row = GetParam();
    StateCreate state;
    state.setMode(row.mode);
    // The mode and the history choice are set before the form is built, but encryption only after
    // it is shown. The rows thus cover both the initial layout and a form that has to rearrange
    // itself while visible.
    state.setStripHistory(row.stripHistory);
    QzLibraryCreateView form(state, idleURLOpener());
    form.show();
    state.setUseEncryption(row.encryption);
    for (const char *name : row.shown)
        EXPECT_TRUE(rowShown(&form, name)) << name;
    for (const char *name : row.hidden)
        EXPECT_FALSE(rowShown(&form, name)) << name;
}

// Encryption alone brings in the two password fields, the meter and the warning. In duplicate
// mode, stripping the history swaps one option for another: repairMode disappears and
// stripOriginal takes its place.
INSTANTIATE_TEST_SUITE_P(
    Modes, CreateFormModeTest,
    ::testing::Values(
        ModeRow{"create", StateCreateMode::create, false, false, {"storageKind", "currency", "taxRateEditor", "useEncryption"},
                {"fakeCount", "stripHistory", "repairMode", "openAfter", "password", "passwordConfirm",
                 "passwordStrengthMeter", "passwordWarning"}},
        ModeRow{"create_sealed", StateCreateMode::create, false, true,
                {"password", "passwordConfirm", "passwordStrengthMeter", "passwordWarning"}, {}},
        ModeRow{"fake", StateCreateMode::fake, false, false, {"storageKind", "currency", "taxRateEditor", "fakeCount",
                                                              "useEncryption"}, {"stripHistory", "password"}},
        ModeRow{"migrate", StateCreateMode::migrate, false, false, {"storageKind", "useEncryption"},
                {"currency", "taxRateEditor", "fakeCount", "stripHistory", "password"}},
        ModeRow{"duplicate", StateCreateMode::duplicate, false, false,
                {"storageKind", "stripHistory", "repairMode", "openAfter", "useEncryption"},
                {"stripOriginal", "currency", "taxRateEditor"}},
        ModeRow{"duplicate_stripped", StateCreateMode::duplicate, true, false, {"stripHistory", "stripOriginal", "openAfter"},
                {"repairMode"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A value the model takes after the form is built but before it is shown
// (a caller filling in its choices) shows in the control it belongs to.
struct ModelValueRow
{
    const char *name;
    StateCreateMode mode;
    const char *control;
    // Changes the model after the form exists; the predicate below then reads the control that
    // should have followed.
    std::function<void(StateCreate &)> set;
    std::function<bool(QWidget *)> shows;
    // Found by gtest through argument-dependent lookup. It prints the row's name where gtest would
    // otherwise dump the bytes of the struct, whose std::function members have no printable form.
    friend void PrintTo(const ModelValueRow &row, std::ostream *os) { *os << row.name; }
};

class CreateFormModelValueTest : public CreateUiTest, public ::testing::WithParamInterface<ModelValueRow>
{
};

// The cast result is used unchecked, so a row may pair this predicate, or its opposite below, only
// with a control that is a QCheckBox.
bool checked(QWidget *control) { return qobject_cast<QCheckBox *>(control)->isChecked(); }
bool unchecked(QWidget *control) { return !checked(control); }

TEST_P(CreateFormModelValueTest, ControlShowsTheValueSetBeforeTheFormIsShown)
{
    const ModelValueRow &row = GetParam();
    StateCreate state;
    state.setMode(row.mode);
    QzLibraryCreateView form(state, idleURLOpener());
    // This has to stay between building the form and grabTo, which shows it. Earlier, the form
    // would simply read the value when it is built; later, the change would reach a visible form.
    row.set(state);
    const QString png = grabTo(form, QStringLiteral("create-form-value-%1.png").arg(QString::fromLatin1(row.name)));
    QWidget *control = form.findChild<QWidget *>(QString::fromLatin1(row.control));
    ASSERT_NE(control, nullptr) << row.control;
    EXPECT_TRUE(row.shows(control)) << png.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CreateFormModelValueTest,
    ::testing::Values(
        ModelValueRow{"openAfter", StateCreateMode::duplicate, "openAfter", [](StateCreate &s) { s.setOpenAfter(true); },
                      checked},
        ModelValueRow{"openAfter_off", StateCreateMode::duplicate, "openAfter",
                      [](StateCreate &s) {
                          // The model starts with this choice off, so switching it off directly
                          // would change nothing. Going on and off again shows that the control
                          // also follows back.
                          s.setOpenAfter(true);
                          s.setOpenAfter(false);
                      },
                      unchecked},
        ModelValueRow{"stripHistory", StateCreateMode::duplicate, "stripHistory",
                      [](StateCreate &s) { s.setStripHistory(true); }, checked},
        ModelValueRow{"stripOriginal", StateCreateMode::duplicate, "stripOriginal",
                      [](StateCreate &s) {
                          // The stripOriginal row belongs to a copy without history, so that
                          // choice is made first to bring the control into the form.
                          s.setStripHistory(true);
                          s.setStripOriginal(true);
                      },
                      checked},
        ModelValueRow{"repairMode", StateCreateMode::duplicate, "repairMode", [](StateCreate &s) { s.setRepairMode(true); },
                      checked},
        ModelValueRow{"useEncryption", StateCreateMode::duplicate, "useEncryption",
                      [](StateCreate &s) { s.setUseEncryption(true); }, checked},
        ModelValueRow{"isPackage", StateCreateMode::create, "storageKind",
                      [](StateCreate &s) { s.setIsPackage(false); },
                      [](QWidget *c) { return qobject_cast<QComboBox *>(c)->currentIndex() == 1; }},
        ModelValueRow{"currency", StateCreateMode::create, "currency", [](StateCreate &s) { s.setCurrency("CHF"); },
                      [](QWidget *c) { return qobject_cast<QComboBox *>(c)->currentText() == QStringLiteral("CHF"); }},
        ModelValueRow{"currency_unlisted", StateCreateMode::create, "currency",
                      [](StateCreate &s) { s.setCurrency("QQQ"); },
                      [](QWidget *c) { return qobject_cast<QComboBox *>(c)->currentText() == QStringLiteral("QQQ"); }},
        ModelValueRow{"fakeCount", StateCreateMode::fake, "fakeCount", [](StateCreate &s) { s.setFakeCount(1234); },
                      [](QWidget *c) { return qobject_cast<QSpinBox *>(c)->value() == 1234; }},
        ModelValueRow{"password", StateCreateMode::create, "password",
                      [](StateCreate &s) {
                          // The password field is part of the form only while encryption is on.
                          s.setUseEncryption(true);
                          s.setPassword(kPassword);
                      },
                      [](QWidget *c) { return qobject_cast<QLineEdit *>(c)->text() == kPassword; }}),
    [](const auto &info) { return std::string(info.param.name); });

// A typed text and how it should be read. An empty key means the text is refused, and the rate is
// then not looked at.
struct RateRow
{
    const char *name;
    const char *typed;
    std::optional<const char *> key;
    double rate;
};

class TaxRateInputTest : public ::testing::TestWithParam<RateRow>
{
};

TEST_P(TaxRateInputTest, TypedRatesAreReadAsTheFormReadsThem)
{
    const RateRow &row = GetParam();
    const auto parsed = qzParseTaxRateInput(QString::fromUtf8(row.typed));
    // Stops the test when only one side has a value, so the row's key can be dereferenced below
    // without a further check.
    ASSERT_EQ(parsed.has_value(), row.key.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->first, QString::fromLatin1(*row.key));
        // The key is rounded for display but the rate keeps what was typed: 12.34567 gives the key
        // 12.3457 and still the value 12.34567.
        EXPECT_DOUBLE_EQ(parsed->second, row.rate);
    }
}

// Rates must be above 0 and at most 100: 100 itself is accepted, while 0, -5 and 100.5 are
// refused. A comma and a point both separate the fraction, and a percent sign is dropped, but one
// on its own is no rate.
INSTANTIATE_TEST_SUITE_P(Rows, TaxRateInputTest,
                         ::testing::Values(RateRow{"whole", "19", "19", 19}, RateRow{"comma", "19,5", "19.5", 19.5},
                                           RateRow{"point", "19.5", "19.5", 19.5},
                                           RateRow{"percent_sign", "7%", "7", 7},
                                           RateRow{"four_fraction_digits_in_the_key", "12.34567", "12.3457", 12.34567},
                                           RateRow{"hundred", "100", "100", 100},
                                           RateRow{"zero", "0", std::nullopt, 0},
                                           RateRow{"negative", "-5", std::nullopt, 0},
                                           RateRow{"above_hundred", "100.5", std::nullopt, 0},
                                           RateRow{"letters", "abc", std::nullopt, 0},
                                           RateRow{"percent_alone", "%", std::nullopt, 0},
                                           RateRow{"empty", "", std::nullopt, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateUiTest, TaxRateEditorAddsReplacesAndRemovesRates)
{
    StateCreate state;
    // The German default locale has already filled in 19 and 7; they are cleared so that the
    // counts below include only typed rates.
    state.setTaxRates({});
    TaxRateEditor editor(state);
    editor.show();
    editor.input()->setText(QStringLiteral("19,5"));
    QTest::keyClick(editor.input(), Qt::Key_Return);
    EXPECT_TRUE(editor.input()->text().isEmpty());
    // Written with a point this time, the rate yields the same key, 19.5, as the comma form above.
    // It replaces that entry, so together with 0.5 there are two rates and not three.
    editor.input()->setText(QStringLiteral("19.5"));
    editor.addTypedRate();
    editor.input()->setText(QStringLiteral("0.5"));
    editor.addTypedRate();
    ASSERT_EQ(state.taxRates().size(), 2u);
    // Refused text stays for correction.
    editor.input()->setText(QStringLiteral("100.5"));
    editor.addTypedRate();
    EXPECT_EQ(editor.input()->text(), QStringLiteral("100.5"));
    EXPECT_EQ(state.taxRates().size(), 2u);
    // Runs pending events before the chips are collected, so that any update still waiting in the
    // queue has been applied.
    QCoreApplication::processEvents();
    QStringList shown;
    for (QWidget *chip : editor.findChildren<QWidget *>(QStringLiteral("taxRateChip")))
        if (QLabel *label = chip->findChild<QLabel *>())
            shown << label->text();
    // The chips follow the order of the keys, and a thin space stands between number and percent
    // sign.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0.5\u2009%"), QStringLiteral("19.5\u2009%")}));
    QList<QToolButton *> removes = editor.findChildren<QToolButton *>(QStringLiteral("removeTaxRate"));
    ASSERT_EQ(removes.size(), 2);
    // The first button belongs to the first chip, 0.5, so 19.5 must be the one that remains.
    removes.first()->click();
    EXPECT_EQ(state.taxRates().size(), 1u);
    EXPECT_EQ(state.taxRates().begin()->first, QStringLiteral("19.5"));
}

struct BandRow
{
    const char *name;
    double strength;
    StrengthBand band;
};

class StrengthBandTest : public ::testing::TestWithParam<BandRow>
{
};

TEST_P(StrengthBandTest, BandsFollowTheStrength)
{
    EXPECT_EQ(qzStrengthBand(GetParam().strength), GetParam().band);
}

// The step from weak to fair is held closest: 0.2 is still weak and 0.25 is already fair. The
// upper bands are probed at values inside them, 0.6 for good and 0.8 for strong.
INSTANTIATE_TEST_SUITE_P(Rows, StrengthBandTest,
                         ::testing::Values(BandRow{"empty", 0.0, StrengthBand::weak}, BandRow{"fifth", 0.2, StrengthBand::weak},
                                           BandRow{"quarter", 0.25, StrengthBand::fair},
                                           BandRow{"below_half", 0.4499, StrengthBand::fair},
                                           BandRow{"good", 0.6, StrengthBand::good},
                                           BandRow{"strong", 0.8, StrengthBand::strong},
                                           BandRow{"full", 1.0, StrengthBand::strong},
                                           BandRow{"outside", -1.0, StrengthBand::strong}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateUiTest, MeterShowsTheMismatchInsteadOfTheWordOnlyWhenBothFieldsDiffer)
{
    StateCreate state;
    QzLibraryCreateView form(state, idleURLOpener());
    form.show();
    state.setUseEncryption(true);
    form.passwordField()->setText(kPassword);
    // The confirmation is still empty here. That is not yet a mismatch, so the meter goes on
    // naming the strength instead of complaining before the user has typed the second field.
    EXPECT_EQ(form.meter()->caption(), qzStrengthWord(StrengthBand::strong));
    form.confirmField()->setText(QStringLiteral("correct"));
    EXPECT_EQ(form.meter()->caption(), QStringLiteral("The passwords do not match."));
    EXPECT_EQ(form.meter()->captionColor(), qzStrengthColor(StrengthBand::weak));
    form.confirmField()->setText(kPassword);
    EXPECT_EQ(form.meter()->caption(), qzStrengthWord(StrengthBand::strong));
}

TEST_F(CreateUiTest, SwitchingEncryptionOnFocusesThePasswordField)
{
    StateCreate state;
    QzLibraryCreateView form(state, idleURLOpener());
    form.show();
    // A widget gets keyboard focus only in an active window, and activation may arrive later
    // through the event loop. Without the wait the focus check below could fail for reasons
    // unrelated to the form.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(testsupport::spinUntil([&] { return form.isActiveWindow(); }, 3000));
    // Clicks the box instead of setting the model, so the path from control to model is covered as
    // well.
    form.findChild<QCheckBox *>(QStringLiteral("useEncryption"))->click();
    EXPECT_TRUE(state.useEncryption());
    EXPECT_TRUE(testsupport::spinUntil([&] { return form.passwordField()->hasFocus(); }, 3000));
}

TEST_F(CreateUiTest, HelpLabelsLinkToTheirSectionOfTheHelp)
{
    const testsupport::ProductSite site;
    StateCreate state;
    QzLibraryCreateView form(state, idleURLOpener());
    // Each anchor serves twice: it is the tail of the label's object name and the fragment of its
    // link. Renaming a section of the help means changing it here too.
    for (const char *anchor : {"folder", "setcurrency", "settaxrates", "encrypt"}) {
        auto *label = form.findChild<tavrel::uikit::AppHelpLabel *>(QStringLiteral("help-") + QString::fromLatin1(anchor));
        ASSERT_TRUE(label) << anchor;
        EXPECT_TRUE(label->url().toString().endsWith(QStringLiteral("/help#") + QString::fromLatin1(anchor)));
    }
}

TEST_F(CreateUiTest, ClickingAHelpLabelOpensItsSectionAndHoveringLightsItUp)
{
    const testsupport::ProductSite site;
    const RecordingURLOpener links;
    tavrel::uikit::AppHelpLabel label(QStringLiteral("Seal with a password"), QStringLiteral("encrypt"), links);
    label.show();
    EXPECT_FALSE(label.isHovering());
    // The enter and leave events are sent straight to the label, so the result does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.isHovering());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.isHovering());
    QTest::mouseClick(&label, Qt::LeftButton);
    const QList<QUrl> &opened = links.opened();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), label.url());
    EXPECT_TRUE(opened.first().toString().endsWith(QStringLiteral("/help#encrypt")));
}

// Opens a panel whose target is a fresh folder and records the URLs it wants opened. It does not
// own the dialog, which may close itself during a test or outlive this object.
struct DialogFixture
{
    // The panel asks its questions through the test's alerts; openPlace is
    // where the library the user works in lives, as the shell hands it.
    DialogFixture(const QString &name, std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts, bool folder = false,
                  QzLibraryCreateDialog::OpenPlace openPlace = {})
        : root(testsupport::freshDir(name))
    {
        // The callback holds its own share of the list, so it stays valid even when the dialog
        // outlives the fixture.
        dialog = qzLibraryCreateNewDocument(folder, [opened = opened](const QUrl &url) { opened->append(url); }, idleURLOpener(),
                                            std::move(alerts), std::move(openPlace));
        // Points the panel at the fresh folder at once, so that a confirmed panel writes nowhere
        // else and an empty folder proves that nothing was written.
        dialog->folderField()->setText(root);
    }
    QString root;
    // Created before the constructor body runs, which is why the callback there can already copy
    // it.
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    // Becomes null when the dialog is destroyed; tests wait for that as the sign that the panel
    // has closed.
    QPointer<QzLibraryCreateDialog> dialog;
};

TEST_F(CreateUiTest, PanelProposesTheNameOfItsKindAndFollowsTheKind)
{
    DialogFixture fixture(QStringLiteral("panel-names"), alerts);
    EXPECT_EQ(fixture.dialog->nameField()->text(), QStringLiteral("Tavrel Library.tavrelhub"));
    fixture.dialog->nameField()->setText(QStringLiteral("Books 2026.tavrelhub"));
    // Index 0 is the package and index 1 the plain folder. Changing the kind only swaps the
    // extension and keeps the typed name: "Books 2026.tavrelhub" becomes "Books 2026" and returns
    // to its first form when the kind is switched back.
    fixture.dialog->form()->findChild<QComboBox *>(QStringLiteral("storageKind"))->setCurrentIndex(1);
    EXPECT_FALSE(fixture.dialog->state().isPackage());
    EXPECT_EQ(fixture.dialog->nameField()->text(), QStringLiteral("Books 2026"));
    fixture.dialog->form()->findChild<QComboBox *>(QStringLiteral("storageKind"))->setCurrentIndex(0);
    EXPECT_EQ(fixture.dialog->nameField()->text(), QStringLiteral("Books 2026.tavrelhub"));
    fixture.dialog->nameField()->setText(QStringLiteral("Books"));
    // A package name typed without its extension stays as typed in the field, but the path
    // receives it.
    EXPECT_EQ(fixture.dialog->chosenPath(), fixture.root + QStringLiteral("/Books.tavrelhub"));
    DialogFixture folder(QStringLiteral("panel-names-folder"), alerts, true);
    EXPECT_EQ(folder.dialog->nameField()->text(), QStringLiteral("Tavrel Library Folder"));
    // A new opening closed the first panel without running its creator.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !fixture.dialog; }));
    EXPECT_TRUE(QDir(fixture.root).isEmpty());
}

// Two password entries and the exact message the panel must show for them.
struct RefusalRow
{
    const char *name;
    const char *password;
    const char *confirm;
    const char *message;
};

class CreatePanelRefusalTest : public CreateUiTest, public ::testing::WithParamInterface<RefusalRow>
{
};

TEST_P(CreatePanelRefusalTest, StaysOpenAndWritesNothingWhileThePasswordIsRefused)
{
    const RefusalRow &row = GetParam();
    DialogFixture fixture(QStringLiteral("refusal-") + QString::fromLatin1(row.name), alerts);
    fixture.dialog->state().setUseEncryption(true);
    fixture.dialog->form()->passwordField()->setText(QString::fromUtf8(row.password));
    fixture.dialog->form()->confirmField()->setText(QString::fromUtf8(row.confirm));
    fixture.dialog->confirmButton()->click();
    // Has to come first and end the test on failure: if the panel had closed, the pointer would be
    // null and the next line would dereference it.
    ASSERT_TRUE(fixture.dialog);
    EXPECT_TRUE(fixture.dialog->isVisible());
    EXPECT_EQ(fixture.dialog->problemText(), QString::fromUtf8(row.message));
    EXPECT_TRUE(QDir(fixture.root).isEmpty());
    EXPECT_TRUE(fixture.opened->isEmpty());
}

// Each row breaks a single rule. The mismatching entries differ in their last letter and are both
// long enough, while the short ones agree with each other, so the message cannot come from the
// other check.
INSTANTIATE_TEST_SUITE_P(
    Rows, CreatePanelRefusalTest,
    ::testing::Values(RefusalRow{"empty", "", "", "Enter a password to seal the library."},
                      RefusalRow{"mismatch", "correct horse battery", "correct horse batterx", "The passwords do not match."},
                      RefusalRow{"short", "Ab1!xy", "Ab1!xy", "The password must have at least 10 characters."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateUiTest, ConfirmingWritesTheSealedLibraryAndOpensIt)
{
    DialogFixture fixture(QStringLiteral("panel-sealed"), alerts);
    fixture.dialog->nameField()->setText(QStringLiteral("Books.tavrelhub"));
    fixture.dialog->state().setUseEncryption(true);
    fixture.dialog->form()->passwordField()->setText(kPassword);
    fixture.dialog->form()->confirmField()->setText(kPassword);
    fixture.dialog->confirmButton()->click();
    const QString path = fixture.root + QStringLiteral("/Books.tavrelhub");
    // Read without waiting, so creating the library and handing it to the opener must be finished
    // when the click returns. Only the dialog's own disappearance may take until later, as the
    // wait at the end allows.
    EXPECT_EQ(*fixture.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // Reads the library's info file back from disk, which proves that the seal was written and not
    // merely chosen in the panel.
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(path));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->encryption);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !fixture.dialog; }));
}

TEST_F(CreateUiTest, AnItemAtThePlaceGoesToTheTrashOnlyAfterTheUserAgreed)
{
    DialogFixture fixture(QStringLiteral("panel-replace"), alerts, true);
    const QString path = fixture.root + QStringLiteral("/Books");
    QDir().mkpath(path);
    QFile old(path + QStringLiteral("/old.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    fixture.dialog->nameField()->setText(QStringLiteral("Books"));

    // The answer is queued before tryFinish because the question is put and answered inside that
    // call. After a refusal the same panel must still be usable for the second attempt below.
    alerts->queueAnswer(false);
    EXPECT_FALSE(fixture.dialog->tryFinish());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/old.txt")));
    EXPECT_TRUE(fixture.opened->isEmpty());

    alerts->queueAnswer(true);
    EXPECT_TRUE(fixture.dialog->tryFinish());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("/old.txt")));
    // The new library stands at the same path as the old folder, so the old content has to be gone
    // before the new content is written.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/info.json")));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash/files");
    bool inTrash = false;
    // Looks for the old file inside every trashed folder instead of expecting one called "Books",
    // since the Trash can give an item another name when that one is taken.
    for (const QString &entry : QDir(trash).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        inTrash = inTrash || QFile::exists(trash + QLatin1Char('/') + entry + QStringLiteral("/old.txt"));
    EXPECT_TRUE(inTrash);
    EXPECT_EQ(fixture.opened->size(), 1);
}

TEST_F(CreateUiTest, CancellingWritesNothingAndOpensNothing)
{
    DialogFixture fixture(QStringLiteral("panel-cancel"), alerts);
    QPushButton *cancel = nullptr;
    // The cancel button is found by exclusion: it is neither the confirm button nor the folder
    // chooser. Another push button in the dialog would have to be excluded here too, because the
    // last match wins.
    for (QPushButton *button : fixture.dialog->findChildren<QPushButton *>())
        if (button != fixture.dialog->confirmButton() && button->objectName() != QLatin1String("chooseFolder"))
            cancel = button;
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !fixture.dialog; }));
    EXPECT_TRUE(QDir(fixture.root).isEmpty());
    EXPECT_TRUE(fixture.opened->isEmpty());
}

// A folder and item name typed into the panel, and whether that place must be refused because of
// the open library.
struct OpenPlaceRow
{
    const char *name;
    const char *folder; // below the test's folder; the open library is "Work/Open.tavrelhub"
    const char *itemName;
    bool refused;
};

class CreatePanelOpenLibraryTest : public CreateUiTest, public ::testing::WithParamInterface<OpenPlaceRow>
{
};

// Replacing the place moves what is there to the Trash: never the open
// library, nor the folder it lies in, and nothing is written inside it.
TEST_P(CreatePanelOpenLibraryTest, RefusesPlacesThatHoldOrLieInTheOpenLibraryBeforeAnythingMoves)
{
    const OpenPlaceRow &row = GetParam();
    const QString root = testsupport::freshDir(QStringLiteral("openplace-") + QString::fromLatin1(row.name));
    QDir().mkpath(root + QStringLiteral("/Work"));
    const QString open = root + QStringLiteral("/Work/Open.tavrelhub");
    QDir().mkpath(open);
    {
        // Creates a real library for the test to open; an empty result means success. The model is
        // needed only for this step and ends with the block.
        tavrel::create::StateCreate state;
        ASSERT_EQ(tavrel::create::createNewLibrary(open, state, {}, *alerts), std::nullopt);
    }
    librarytest::Device device(QStringLiteral("openplace-") + QString::fromLatin1(row.name));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, open);
    ASSERT_TRUE(opened.library && opened.library->isReady());

    // The place is asked of the session each time the panel calls this, not fixed when the panel
    // opens. A session without a file URL gives no place.
    DialogFixture fixture(QStringLiteral("openplace-panel-") + QString::fromLatin1(row.name), alerts, true,
                          [session = opened.library->session()]() -> std::optional<QString> {
                              const std::optional<QUrl> place = session->fileUrl();
                              return place ? std::optional<QString>(place->toLocalFile()) : std::nullopt;
                          });
    fixture.dialog->folderField()->setText(root + QLatin1Char('/') + QString::fromLatin1(row.folder));
    fixture.dialog->nameField()->setText(QString::fromLatin1(row.itemName));
    // Agreeing to a replacement, were it asked.
    alerts->queueAnswer(true);
    EXPECT_EQ(fixture.dialog->tryFinish(), !row.refused);
    // Holds for every row: accepted or not, the open library must still be where it was.
    EXPECT_TRUE(QFile::exists(open + QStringLiteral("/info.json")));
    // The two sides must agree: a refused place opens nothing, an accepted one opens the new
    // library.
    EXPECT_EQ(fixture.opened->isEmpty(), row.refused);
    if (row.refused) {
        EXPECT_FALSE(fixture.dialog->problemText().isEmpty());
    }
}

// The folder and name are joined below the test's root, so "." with "Work" names the folder around
// the open library. "Work/../Work" reaches the library by a detour, which a plain comparison of
// path texts would miss. The last row is a neighbour in the same folder and must pass, so refusing
// everything near the library would fail too.
INSTANTIATE_TEST_SUITE_P(
    Rows, CreatePanelOpenLibraryTest,
    ::testing::Values(OpenPlaceRow{"the_open_library", "Work", "Open.tavrelhub", true},
                      OpenPlaceRow{"inside_it", "Work/Open.tavrelhub", "Nested", true},
                      OpenPlaceRow{"the_folder_around_it", ".", "Work", true},
                      OpenPlaceRow{"through_a_dotted_path", "Work/../Work", "Open.tavrelhub", true},
                      OpenPlaceRow{"beside_it", "Work", "Other", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateUiTest, CreatorsMayRefuseAPlace)
{
    QzLibraryCreateDialog::Options options;
    options.mode = StateCreateMode::duplicate;
    // A returned text refuses the place and is shown to the user as the reason.
    options.placeCheck = [](const QString &) { return std::optional<QString>(QStringLiteral("Not onto itself.")); };
    bool completed = false;
    QPointer<QzLibraryCreateDialog> dialog =
        QzLibraryCreateDialog::open(options, [&](const QString &, std::shared_ptr<StateCreate>) { completed = true; },
                                    idleURLOpener(), alerts);
    dialog->folderField()->setText(testsupport::freshDir(QStringLiteral("refused-place")));
    EXPECT_FALSE(dialog->tryFinish());
    EXPECT_EQ(dialog->problemText(), QStringLiteral("Not onto itself."));
    // The completion callback must not run for a refused place, since it is where the caller
    // starts its work.
    EXPECT_FALSE(completed);
}

struct ShotRow
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    bool sealed;
};

class CreatePanelShotTest : public CreateUiTest, public ::testing::WithParamInterface<ShotRow>
{
};

TEST_P(CreatePanelShotTest, GrabsThePanel)
{
    const ShotRow &row = GetParam();
    tavrel::uikit::applyAppearance(row.appearance);
    DialogFixture fixture(QStringLiteral("shot-") + QString::fromLatin1(row.name), alerts);
    // A fixed folder replaces the fresh one so that the picture does not change with the location
    // of the test's directory. Nothing is written to it, because the panel is never confirmed.
    fixture.dialog->folderField()->setText(QStringLiteral("/home/anna/Documents"));
    if (row.sealed) {
        fixture.dialog->state().setUseEncryption(true);
        fixture.dialog->form()->passwordField()->setText(QStringLiteral("Tr0ub4dor&3x"));
        fixture.dialog->form()->confirmField()->setText(QStringLiteral("Tr0ub4dor&3x"));
    }
    const QString path = grabTo(*fixture.dialog, QStringLiteral("create-panel-%1.png").arg(QString::fromLatin1(row.name)));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // Samples a point four pixels from the left and bottom edges, where the panel's background is
    // expected. Lightness runs from 0 to 255, and the gap between the limits 100 and 180 leaves
    // room for changes of shade without confusing the two appearances.
    const QColor background = shot.pixelColor(4, shot.height() - 4);
    if (row.appearance == tavrel::uikit::Appearance::dark)
        EXPECT_LT(background.lightness(), 100);
    else
        EXPECT_GT(background.lightness(), 180);
    // The appearance applies to the whole process. If the test ends early at the check above, the
    // next fixture's SetUp sets it to light anyway.
    tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
}

INSTANTIATE_TEST_SUITE_P(Shots, CreatePanelShotTest,
                         ::testing::Values(ShotRow{"plain-light", tavrel::uikit::Appearance::light, false},
                                           ShotRow{"plain-dark", tavrel::uikit::Appearance::dark, false},
                                           ShotRow{"sealed-light", tavrel::uikit::Appearance::light, true},
                                           ShotRow{"sealed-dark", tavrel::uikit::Appearance::dark, true}),
                         [](const auto &info) {
                             // The row names use hyphens because they become part of file names,
                             // but gtest accepts only letters, digits and underscores in a test
                             // name: "plain-light" becomes "plain_light".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
