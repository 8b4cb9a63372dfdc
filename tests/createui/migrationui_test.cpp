/*
 * Drives the migration question and the panel that follows it, from a freshly written old-format
 * library to the opened copy. Each test writes a library into a fresh folder, calls
 * migrationTavrel1 and checks what comes back: null after a refusal, a dialog after consent.
 * Answers come from a scripted presenter and must be queued before the call, except in the button
 * test, where a timer clicks a real message box. Folder digests taken before and after show that
 * the old library stays untouched. String tables and appearance outlive a single test, so tests
 * that change them put them back.
 */
#include "create/newlibrary.h"
#include "create/ui/migrationprompt.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/qzlibrarycreateview.h"

#include "foundation/qzalert.h"
#include "storage/syncinfofile.h"
#include "uikit/alertpresenter.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include "support/libraryfixture.h"
#include "common/testsupport.h"
#include "support/previousgeneration.h"
#include "support/recordingurlopener.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace tavrel::create;
using namespace tavrel::create::ui;

// Digest of the files below root, hidden ones included. Full paths go in along with the contents,
// so a rename, an added file or a changed byte alters the result, and only digests of the same
// root can be compared. Empty folders don't count. If root were moved away, no file would be found
// and the digest would be that of empty input, which differs from the one taken before.
QByteArray folderHash(const QString &root)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order; without sorting, two runs over the same files could give
    // different digests.
    files.sort();
    for (const QString &path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        hash.addData(path.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

// Writes a minimal old library, one category, one document and a currency setting, and returns its
// path. The name matters to the panel test, which passes one with the current extension.
QString writeOldLibrary(const QString &base, const QString &name = QStringLiteral("Books 2019.tavrel"))
{
    const QString path = base + QLatin1Char('/') + name;
    previousgeneration::PreviousLibraryWriter old(path);
    old.insert(QStringLiteral("CategoryEntity"), {{"uid", "cat-1"}, {"title", "Office"}, {"index", 0}});
    old.insert(QStringLiteral("DocumentEntity"), {{"uid", "doc-1"}, {"title", "Chair"}, {"index", 0}});
    old.settings({{"KVDefaultCurrency", "CHF"}});
    return path;
}

class MigrationPromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        // The lambda holds its own shared pointer to the list, so a late open request still has a
        // valid list to append to.
        environment.open = [opened = opened](const QUrl &url) { opened->append(url); };
        environment.alerts = alerts;
    }
    void TearDown() override
    {
        // A test that stops early at a failed ASSERT leaves its panel behind; deleting it here
        // keeps current() from showing it to the next test.
        if (QzLibraryCreateDialog *dialog = QzLibraryCreateDialog::current())
            delete dialog;
    }
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    // What the shell hands the prompt: its opener, counting what it was
    // handed, and the person answering.
    tavrel::create::MigrationEnvironment environment;
};

TEST_F(MigrationPromptTest, DecliningChangesNothing)
{
    const QString base = testsupport::freshDir(QStringLiteral("migrate-ui-decline"));
    const QString oldPath = writeOldLibrary(base);
    // Hashes the whole base folder, not just the library, so a new file beside it would be noticed
    // too.
    const QByteArray before = folderHash(base);
    alerts->queueAnswer(false);
    EXPECT_EQ(migrationTavrel1(QUrl::fromLocalFile(oldPath), idleURLOpener(), {}, environment), nullptr);
    // ASSERT rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(alerts->records().front().message, QStringLiteral("Migrate old library?"));
    EXPECT_EQ(QzLibraryCreateDialog::current(), nullptr);
    EXPECT_EQ(folderHash(base), before);
}

// The question speaks the user's language.
TEST_F(MigrationPromptTest, AsksInGerman)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::German, QLocale::Germany));
    const QString base = testsupport::freshDir(QStringLiteral("migrate-ui-german"));
    const QString oldPath = writeOldLibrary(base);
    alerts->queueAnswer(false);
    migrationTavrel1(QUrl::fromLocalFile(oldPath), idleURLOpener(), {}, environment);
    // English returns before the first ASSERT, since a failing ASSERT leaves the function and
    // would skip it.
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(alerts->records().front().message, QStringLiteral("Alte Bibliothek übernehmen?"));
    ASSERT_TRUE(alerts->records().front().informativeText);
    EXPECT_TRUE(alerts->records().front().informativeText->startsWith(QStringLiteral("Eine Bibliothek im alten Format")));
}

// The question's first button says what it leads to, in the user's
// language; clicking it brings up the panel for the new library.
TEST_F(MigrationPromptTest, TheFirstButtonSaysItMigratesAndAsksForAPlace)
{
    const struct
    {
        QLocale locale;
        const char *button;
        const char *png;
    } rows[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "Migrate and choose new location", "migration-prompt-en.png"},
                {QLocale(QLocale::German, QLocale::Germany), "Übernehmen und neuen Ort wählen", "migration-prompt-de.png"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.png);
        tavrel::uikit::installStringTables(row.locale);
        const QString base = testsupport::freshDir(QStringLiteral("migrate-ui-button"));
        const QString oldPath = writeOldLibrary(base);
        // Replaces the scripted presenter with real message boxes, so the actual button texts can
        // be read.
        environment.alerts = std::make_shared<tavrel::uikit::QzMessageBoxAlertPresenter>();
        QStringList buttons;
        bool clicked = false;
        QTimer poll;
        // The call below blocks while the modal box is up, so the box can only be handled from
        // this timer, which fires inside the box's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks before the box appears do nothing, and neither do those after it has been
            // dealt with.
            if (!box || clicked)
                return;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->adjustSize();
            EXPECT_TRUE(box->grab().save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(row.png)));
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QString::fromUtf8(row.button)) {
                    // Set before the click, so a tick arriving while the click is handled doesn't
                    // start over.
                    clicked = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            // With no matching button the box is dismissed, so the test fails on its expectations
            // instead of hanging.
            if (!clicked)
                box->reject();
            clicked = true;
        });
        poll.start(20);
        QPointer<QzLibraryCreateDialog> dialog = migrationTavrel1(QUrl::fromLocalFile(oldPath), idleURLOpener(), {}, environment);
        poll.stop();
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(row.button))) << buttons.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(dialog);
        // The panel must go before the next language's round; deleting null is harmless if none
        // came.
        delete dialog.data();
    }
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The panel proposes the old name beside the old library, refuses the old
// library itself as the place (an old package with the current extension
// would otherwise go to the Trash), and migrates into the place chosen.
TEST_F(MigrationPromptTest, PanelRefusesTheOldPlaceAndMigratesIntoTheChosenOne)
{
    const QString base = testsupport::freshDir(QStringLiteral("migrate-ui-panel"));
    const QString oldPath = writeOldLibrary(base, QStringLiteral("Books 2019.tavrelhub"));
    // Only the old library is hashed here, because the new one will appear in base.
    const QByteArray oldBefore = folderHash(oldPath);
    alerts->queueAnswer(true);
    QPointer<QzLibraryCreateDialog> dialog = migrationTavrel1(QUrl::fromLocalFile(oldPath), idleURLOpener(), {}, environment);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->state().mode(), StateCreateMode::migrate);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Books 2019.tavrelhub"));
    EXPECT_EQ(QDir::cleanPath(dialog->folderField()->text()), QDir::cleanPath(base));
    // The panel says what it does, in the words of the string table.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save a Copy"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Save Copy"));

    dialog->show();
    for (const auto &[appearance, file] : {std::pair{tavrel::uikit::Appearance::light, "create-panel-migrate-light.png"},
                                           std::pair{tavrel::uikit::Appearance::dark, "create-panel-migrate-dark.png"}}) {
        tavrel::uikit::applyAppearance(appearance);
        // Lets pending style and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QString png = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(file);
        EXPECT_TRUE(dialog->grab().toImage().save(png)) << file;
    }
    tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);

    alerts->queueAnswer(true); // would agree to the Trash, were it asked
    // Name and folder are still as proposed, so the target is the old library's own path,
    // base/Books 2019.tavrelhub.
    EXPECT_FALSE(dialog->tryFinish());
    EXPECT_FALSE(dialog->problemText().isEmpty());
    EXPECT_EQ(folderHash(oldPath), oldBefore);
    EXPECT_TRUE(QFileInfo::exists(oldPath + QStringLiteral("/Database.sqlite")));

    // Only the name changes; the folder stays base, which gives base/Books 2019 new.tavrelhub.
    dialog->nameField()->setText(QStringLiteral("Books 2019 new.tavrelhub"));
    EXPECT_TRUE(dialog->tryFinish());
    const QString newPath = base + QStringLiteral("/Books 2019 new.tavrelhub");
    // The open request may arrive after tryFinish returns, so events are spun until the list has
    // an entry; front() relies on that.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opened->isEmpty(); }));
    EXPECT_EQ(opened->front(), QUrl::fromLocalFile(newPath));
    EXPECT_TRUE(tavrel::storage::readInfoFile(std::optional<QString>(newPath)));
    EXPECT_EQ(folderHash(oldPath), oldBefore);
}

} // namespace
