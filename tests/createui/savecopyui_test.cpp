/*
 * Drives the panel for saving a copy of a library, and the progress window that follows it,
 * through their real widgets. The shared fixture sets language and appearance, which are global to
 * the process, and gives the panel an opener that only records URLs. Refusal rows type a forbidden
 * place and compare the library's files before and after. Copy rows fill in the panel, confirm,
 * spin the event loop until the opener is called, then open the result on a second device. The
 * remaining tests show the progress window alone and check its colours and its texts. Several
 * tests also save screenshots beside the test binary.
 */
#include "../create/copyfixture.h"

#include "create/newlibrary.h"
#include "create/ui/passwordstrengthmeter.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/qzlibrarycreateview.h"
#include "create/ui/savecopycommands.h"

#include "support/recordingurlopener.h"

#include "storage/syncinfofile.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using namespace copytest;
using tavrel::create::ui::QzLibraryCreateDialog;

// Searches the top-level widgets by object name, since the tests that run a copy hold no pointer
// to its progress window. A window that exists but is hidden doesn't count.
bool copyProgressShown()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("copyProgress") && window->isVisible())
            return true;
    return false;
}

class SaveCopyPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts, such as the proposed name ending in " Copy", are English, so the
        // table can't be left to the machine's locale.
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
    }
    void TearDown() override
    {
        // A refused confirmation leaves the panel open. It is deleted here so that the next test
        // doesn't start with this one's panel as the current one.
        if (QzLibraryCreateDialog *dialog = QzLibraryCreateDialog::current())
            delete dialog;
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
    }
    // Shared rather than a plain member, because the opener may be called from the event loop long
    // after it was handed over. The lambda's own reference keeps the list alive for as long as the
    // opener exists.
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    // The shell's opener, counting what it was handed.
    tavrel::create::QzLibraryOpener opener() const
    {
        return [urls = opened](const QUrl &url) { urls->append(url); };
    }
};

struct PlaceRow
{
    // Becomes both the test's name suffix and part of the source library's name, so it must be
    // unique in the suite and hold only characters GoogleTest accepts.
    const char *name;
    // Folder and name typed into the panel, from the library's root.
    std::function<std::pair<QString, QString>(const QString &root)> place;
    // GoogleTest finds this through the argument's type and prints the row's name in messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const PlaceRow &r, std::ostream *os) { *os << r.name; }
};

class SaveCopyPanelRefusal : public SaveCopyPanelTest, public ::testing::WithParamInterface<PlaceRow>
{
};

// Confirming the library's own place (or one inside it or holding it) is
// refused in the panel, and nothing of the library goes to the Trash.
TEST_P(SaveCopyPanelRefusal, KeepsTheLibraryInPlace)
{
    SourceLibrary source(QStringLiteral("panel-refuse-") + QString::fromLatin1(GetParam().name), false, true);
    // Taken before the panel exists, so that anything the panel itself adds, moves or removes
    // below the root shows up as a difference.
    const QStringList before = filesBelow(source.root);
    QPointer<QzLibraryCreateDialog> dialog = tavrel::create::ui::qzSaveCopyAs(source.opened.library->session(), true, opener(), idleURLOpener(), {});
    ASSERT_TRUE(dialog);
    const auto [folder, name] = GetParam().place(source.root);
    dialog->folderField()->setText(folder);
    dialog->nameField()->setText(name);
    EXPECT_FALSE(dialog->tryFinish());
    EXPECT_FALSE(dialog->problemText().isEmpty());
    // Joined into one string each, so a failure prints the two listings whole.
    EXPECT_EQ(filesBelow(source.root).join(QLatin1Char(' ')), before.join(QLatin1Char(' ')));
    EXPECT_TRUE(opened->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    SaveCopy, SaveCopyPanelRefusal,
    ::testing::Values(
        PlaceRow{"TheLibrary",
                 [](const QString &root) {
                     // For a root of /tmp/a/Lib this gives the folder /tmp/a and the name Lib,
                     // which together are the library itself.
                     return std::pair(QFileInfo(root).absolutePath(), QFileInfo(root).fileName());
                 }},
        PlaceRow{"InsideTheLibrary",
                 [](const QString &root) { return std::pair(root, QStringLiteral("Copy")); }},
        PlaceRow{"TheFolderHoldingIt",
                 [](const QString &root) {
                     // One level higher: for /tmp/a/Lib the parent is /tmp/a, so the row gives the
                     // folder /tmp and the name a. A copy there would replace the folder that
                     // holds the library.
                     const QFileInfo parent(QFileInfo(root).absolutePath());
                     return std::pair(parent.absolutePath(), parent.fileName());
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

struct PanelCopyRow
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    bool stripHistory;
    friend void PrintTo(const PanelCopyRow &r, std::ostream *os) { *os << r.name; }
};

class SaveCopyPanelCopies : public SaveCopyPanelTest, public ::testing::WithParamInterface<PanelCopyRow>
{
};

// The package command proposes "<library> Copy"; a sealed copy under a new
// password, full or stripped, is written in the background and opened.
TEST_P(SaveCopyPanelCopies, WritesTheSealedCopyAndOpensIt)
{
    const PanelCopyRow &row = GetParam();
    // Set before the panel is built and shown, so the screenshot has the row's colours. TearDown
    // goes back to light.
    tavrel::uikit::applyAppearance(row.appearance);
    SourceLibrary source(QStringLiteral("panel-copy-") + QString::fromLatin1(row.name), true, true);
    QPointer<QzLibraryCreateDialog> dialog = tavrel::create::ui::qzSaveCopyAs(source.opened.library->session(), false, opener(), idleURLOpener(), {});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(),
              QFileInfo(source.root).fileName() + QStringLiteral(" Copy.tavrelhub"));
    EXPECT_EQ(dialog->state().mode(), tavrel::create::StateCreateMode::duplicate);
    // Encryption starts switched off, so the sealed copy checked at the end results from the
    // choice made below.
    EXPECT_FALSE(dialog->state().useEncryption());
    const QString folder = testsupport::freshDir(QStringLiteral("panel-copy-target"));
    dialog->folderField()->setText(folder);
    dialog->state().setStripHistory(row.stripHistory);
    dialog->state().setOpenAfter(true);
    dialog->state().setUseEncryption(true);
    dialog->form()->passwordField()->setText(kCopyPassword);
    dialog->form()->confirmField()->setText(kCopyPassword);

    dialog->show();
    // The meter's bar grows to its value in an animation: shoot it once it stands.
    auto *meter = dialog->form()->findChild<tavrel::create::ui::PasswordStrengthMeter *>();
    ASSERT_TRUE(meter);
    // Strength must be above zero as well as equal to the shown value: before the password is
    // rated both could be 0, and equality alone would end the wait at once.
    ASSERT_TRUE(testsupport::spinUntil([&] { return meter->strength() > 0 && meter->shownStrength() == meter->strength(); }, 5000));
    const QString shot = QCoreApplication::applicationDirPath()
                         + QStringLiteral("/create-savecopy-%1.png").arg(QString::fromLatin1(row.name));
    EXPECT_TRUE(dialog->grab().toImage().save(shot));

    // Read before confirming, because the panel need not outlive a successful finish. The path is
    // needed later for the opened URL and for reading the copy.
    const QString target = dialog->chosenPath();
    // The streamed problem text is evaluated only when the assertion fails, which is when the
    // panel has stayed open.
    ASSERT_TRUE(dialog->tryFinish()) << dialog->problemText().toStdString();
    // The copy runs in the background with its progress shown until it ends.
    EXPECT_TRUE(copyProgressShown());
    // The opener's call is the signal that the copy is complete. The wait spins the event loop,
    // since a blocking one would keep the finished work from being reported.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opened->isEmpty(); }, 60000));
    // Waited for separately, as the window may close a little after the opener was called.
    EXPECT_TRUE(testsupport::spinUntil([] { return !copyProgressShown(); }, 10000));
    EXPECT_EQ(opened->first(), QUrl::fromLocalFile(target));
    // Reads the copy's info file directly, so the encryption is confirmed before any password
    // comes into play.
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(target));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->encryption.has_value());

    Device reader(QStringLiteral("panel-copy-reader"));
    // A separate device with only the copy's password: the copy must open by itself, without
    // anything the source's device holds.
    OpenedLibrary copy = openLibrary(reader, target, {kCopyPassword});
    ASSERT_TRUE(copy.library && copy.library->isReady());
    // Looked up by the source's receipt, so the document must keep its identity in the copy as
    // well as its title.
    EXPECT_EQ(documentOf(*copy.library, source.receipt)->title(), QStringLiteral("Receipt 7"));
    EXPECT_TRUE(librarytest::verifyLibrary(*copy.library).passed());
}

INSTANTIATE_TEST_SUITE_P(SaveCopy, SaveCopyPanelCopies,
                         ::testing::Values(PanelCopyRow{"full_light", tavrel::uikit::Appearance::light, false},
                                           PanelCopyRow{"stripped_dark", tavrel::uikit::Appearance::dark, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class CopyProgressShot : public SaveCopyPanelTest, public ::testing::WithParamInterface<tavrel::uikit::Appearance>
{
};

// The progress window half-way through a copy.
TEST_P(CopyProgressShot, GrabsTheProgressWindow)
{
    tavrel::uikit::applyAppearance(GetParam());
    QPointer<QProgressDialog> progress = tavrel::create::ui::qzShowCopyProgress(QStringLiteral("/home/anna/Books Copy.tavrelhub"));
    // The maximum is raised first: at QProgressDialog's default maximum of 100, a value of 100
    // would count as finished and reset the dialog. With 250 the bar stands at 40 percent.
    progress->setMaximum(250);
    progress->setValue(100);
    ASSERT_TRUE(testsupport::spinUntil([&] { return progress->isVisible(); }, 5000));
    const bool dark = GetParam() == tavrel::uikit::Appearance::dark;
    const QString shot = QCoreApplication::applicationDirPath()
                         + QStringLiteral("/create-copy-progress-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = progress->grab().toImage();
    EXPECT_TRUE(image.save(shot));
    // Samples the window's background near the bottom left corner. Lightness runs from 0 to 255,
    // and being below 100 must agree with the appearance, so one comparison serves both rows.
    EXPECT_EQ(image.pixelColor(4, image.height() - 4).lightness() < 100, dark);
    progress->close();
    // The QPointer turns null only when the window is destroyed, so this checks that closing
    // deletes it and doesn't merely hide it.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !progress; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(SaveCopy, CopyProgressShot,
                         ::testing::Values(tavrel::uikit::Appearance::light, tavrel::uikit::Appearance::dark),
                         [](const auto &info) {
                             return info.param == tavrel::uikit::Appearance::dark ? "dark" : "light";
                         });

struct ProgressTextRow
{
    const char *name;
    QLocale::Language language;
    QString title;
    QString label;
    friend void PrintTo(const ProgressTextRow &row, std::ostream *os) { *os << row.name; }
};

class CopyProgressTexts : public SaveCopyPanelTest, public ::testing::WithParamInterface<ProgressTextRow>
{
};

// The progress window speaks the user's language like the panel before it.
TEST_P(CopyProgressTexts, ComeFromTheStringTable)
{
    const ProgressTextRow &row = GetParam();
    // Installed before the window is created, so that its title and label are looked up in the
    // row's language.
    tavrel::uikit::installStringTables(QLocale(row.language));
    // The keys are the English texts themselves. Checking that the table has an entry catches a
    // missing one even in the English row, where a fallback to the key would look right.
    EXPECT_TRUE(tavrel::uikit::localizedString(QStringLiteral("Saving a Copy")));
    EXPECT_TRUE(tavrel::uikit::localizedString(QStringLiteral("Copying the library to “%1”…")));
    QPointer<QProgressDialog> progress = tavrel::create::ui::qzShowCopyProgress(QStringLiteral("/home/anna/Books Copy.tavrelhub"));
    // Lets pending show and layout events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QString shot =
        QCoreApplication::applicationDirPath() + QStringLiteral("/create-copy-progress-%1.png").arg(QString::fromLatin1(row.name));
    EXPECT_TRUE(progress->grab().toImage().save(shot));
    EXPECT_EQ(progress->windowTitle(), row.title);
    // The label names only the last part of the path, so the folder must not appear in it.
    EXPECT_EQ(progress->labelText(), row.label);
    progress->close();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !progress; }, 5000));
    // The string table outlives the fixture, so English is put back for whatever test runs next.
    // The checks above are all EXPECT, so a failed one still reaches this line.
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
}

INSTANTIATE_TEST_SUITE_P(
    SaveCopy, CopyProgressTexts,
    ::testing::Values(ProgressTextRow{"english", QLocale::English, QStringLiteral("Saving a Copy"),
                                      QStringLiteral("Copying the library to “Books Copy.tavrelhub”…")},
                      ProgressTextRow{"german", QLocale::German, QStringLiteral("Kopie wird gespeichert"),
                                      QStringLiteral("Die Bibliothek wird nach „Books Copy.tavrelhub“ kopiert…")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
