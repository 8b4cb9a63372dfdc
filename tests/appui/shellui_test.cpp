// The shell's widgets in this process, over a real library: the commands of
// a library window's menus.
#include "app/appdelegate.h"
#include "app/crashreporter.h"
#include "app/crashreportsender.h"
#include "app/dbusservice.h"
#include "app/ui/shellhooks.h"
#include "app/ui/shellwindows.h"
#include "app/updatecheck.h"
#include "create/ui/passwordstrengthmeter.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/qzlibrarycreateview.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/ui/importpanel.h"
#include "import/ui/observedfolderspane.h"
#include "import/ui/scannerwindow.h"
#include "library/ui/tavrelwindow.h"

#include "foundation/qzbundle.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "settings/defaulttemplates.h"
#include "settings/ui/appsettingswindow.h"
#include "settings/ui/generalsections.h"
#include "settings/ui/librarysettingspanes.h"
#include "settings/ui/librarysettingsview.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"
#include "model/records/settingsschema.h"
#include "import/ui/observedfolderspane.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include "shellinprocess.h"
#include "support/libraryfixture.h"
#include "support/previousgeneration.h"
#include "support/appdoubles.h"

#include "shellinprocess.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "support/recordingurlopener.h"
#include "support/reportinbox.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>

#include <QCoreApplication>
#include <QEvent>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

using namespace shelltest;

// The links opened since the opener had opened `from` of them.
QStringList openedSince(const RecordingURLOpener &links, qsizetype from)
{
    QStringList out;
    for (qsizetype i = from; i < links.opened().size(); ++i)
        out << links.opened()[i].toString(QUrl::FullyEncoded);
    return out;
}

using namespace tavrel::app;

// The browser engine's helper processes started by this process.
int browserEngineHelpers()
{
    int helpers = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        helpers += rest.size() > 1 && rest[1] == self && line.mid(line.indexOf(QLatin1Char('(')) + 1).startsWith(QLatin1String("QtWebEngine"));
    }
    return helpers;
}


} // namespace

// Nothing but the shell opens the import queue of a library it shows: a
// file handed to the running program must not wait for a screen that
// never comes.
TEST(ShellImports, AFileHandedToTheRunningShellBecomesADocument)
{
    ShellInProcess shell(QStringLiteral("shellhanded"));
    const auto library = shell.openLibrary(QStringLiteral("handed-lib"));
    ASSERT_TRUE(library);
    const QString folder = testsupport::freshDir(QStringLiteral("shellhanded-in"));
    const QString file = folder + QStringLiteral("/handed.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file));
    shell.delegate.openFiles({file});
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
}

// The engine's start (its helper process forked and waited for) would
// otherwise hold the main thread right after the library said it is
// ready, when its list first shows the dashboard: whatever the user or a
// script asks first waited for it.
TEST(ShellLibraryWindow, TheBrowserEngineStartsWhileTheLibraryOpens)
{
    ShellInProcess shell(QStringLiteral("enginestart"));
    ASSERT_EQ(browserEngineHelpers(), 0);
    std::optional<int> helpersAtReady;
    QObject::connect(&shell.delegate.libraryController(), &KVLibraryController::documentReady,
                     [&] { helpersAtReady = browserEngineHelpers(); });
    ASSERT_TRUE(shell.openLibrary(QStringLiteral("enginestart-lib")));
    ASSERT_TRUE(helpersAtReady.has_value());
    EXPECT_GE(*helpersAtReady, 1) << "the engine was not started when the library became ready";
}

// The program stops being the active one (another window takes the focus):
// a change not yet saved is saved then, and only then.
TEST(ShellActivation, LeavingTheProgramSavesTheLibrary)
{
    ShellInProcess shell(QStringLiteral("resignactive"));
    const auto library = shell.openLibrary(QStringLiteral("resignactive-lib"));
    ASSERT_TRUE(library);
    struct Step
    {
        Qt::ApplicationState state;
        bool saved;
    };
    const Step steps[] = {
        {Qt::ApplicationActive, false},
        {Qt::ApplicationInactive, true},
        {Qt::ApplicationHidden, false}, // not active before: nothing is left
    };
    // The library's own runs save its context whenever they like, so what a
    // state change asked for is told by the save request it posted.
    int saveRequests = 0;
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const auto observer = center.addObserver(tavrel::foundation::qz_shouldSaveDocument,
                                             tavrel::foundation::QzNotificationQueue::main,
                                             [&](const tavrel::foundation::QzNotification &) { ++saveRequests; });
    for (const Step &step : steps) {
        SCOPED_TRACE(int(step.state));
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(library->moc().get());
        doc->setTitle(QStringLiteral("Unsaved"));
        ASSERT_TRUE(library->moc()->hasChanges());
        const int before = saveRequests;
        emit qApp->applicationStateChanged(step.state);
        if (step.saved) {
            EXPECT_TRUE(testsupport::spinUntil([&] { return saveRequests == before + 1; }, 10000));
            EXPECT_TRUE(testsupport::spinUntil([&] { return !library->moc()->hasChanges(); }, 10000));
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(saveRequests, before);
        }
    }
    center.removeObserver(observer);
}

// A folder the user hands in is offered as a tracked folder before its
// files are imported; "Never ask again" silences the offer for good.
struct TrackedFolderRow
{
    const char *name;
    bool track;
    bool neverAgain;
};

class ShellTrackedFolderOffer : public ::testing::TestWithParam<TrackedFolderRow> {};

TEST_P(ShellTrackedFolderOffer, AsksThenImportsTheFolder)
{
    const TrackedFolderRow &row = GetParam();
    ShellInProcess shell(QStringLiteral("trackoffer-") + QString::fromLatin1(row.name));
    const auto library = shell.openLibrary(QStringLiteral("trackoffer-lib"));
    ASSERT_TRUE(library);
    const QString folder = testsupport::freshDir(QStringLiteral("trackoffer-in-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/a.pdf")));

    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("trackedFolderOffer"))
            return;
        ++asked;
        EXPECT_TRUE(box->informativeText().contains(folder)) << box->informativeText().toStdString();
        box->checkBox()->setChecked(row.neverAgain);
        EXPECT_TRUE(box->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) +
                                     QStringLiteral("/app-tracked-folder-offer-%1.png").arg(QString::fromLatin1(row.name))));
        const QString button = row.track ? QStringLiteral("Add Tracker") : QStringLiteral("Skip");
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
    });
    answer.start(50);
    shell.delegate.openFiles({folder});
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(library->modules()->observedFolderCount(), row.track ? 1 : 0);
    EXPECT_EQ(shell.defaults.boolForKey(QStringLiteral("ObservedFolderReminderOff")), row.neverAgain);

    // Handed in again: asked again unless the user said never.
    shell.delegate.openFiles({folder});
    testsupport::spinUntil([&] { return asked == 2; }, 3000);
    EXPECT_EQ(asked, row.neverAgain ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, ShellTrackedFolderOffer,
                         ::testing::Values(TrackedFolderRow{"addTracker", true, false},
                                           TrackedFolderRow{"skipNeverAgain", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The Help menu's update checks always answer the user: a newer version,
// none, or why no check could be made; a beta check reads the beta feed.
struct UpdateMenuRow
{
    const char *name;
    const char *command;
    const char *feedKey; // "" sets no feed
    int feedStatus;
    const char *feedVersion; // "" is the running version
    const char *message;     // %1 is the version the feed names
};

class ShellUpdateMenu : public ::testing::TestWithParam<UpdateMenuRow> {};

TEST_P(ShellUpdateMenu, ACheckTheUserAskedForAlwaysAnswers)
{
    const UpdateMenuRow &row = GetParam();
    ReportInbox feed(true);
    // The checker uses the process's TLS trust, as the product does: the
    // feed's authority is trusted for the length of the test.
    struct Trusted
    {
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        explicit Trusted(const QSslConfiguration &trusting) { QSslConfiguration::setDefaultConfiguration(trusting); }
        ~Trusted() { QSslConfiguration::setDefaultConfiguration(before); }
    } trusted(feed.trusting());
    const QByteArray version = *row.feedVersion ? QByteArray(row.feedVersion) : tavrel::foundation::versionString().toUtf8();
    feed.answerFeedWith(row.feedStatus, version);
    ShellInProcess shell(QStringLiteral("updatemenu-") + QString::fromLatin1(row.name));
    if (*row.feedKey)
        shell.defaults.setValue(QString::fromLatin1(row.feedKey), feed.address("https"));
    UpdateChecker updates(shell.defaults);
    shell.shell.useUpdateChecker(updates);
    const auto library = shell.openLibrary(QStringLiteral("updatemenu-lib"));
    ASSERT_TRUE(library);
    const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(windows.size(), 1);
    QAction *command = menuCommand(*windows.first(), QStringLiteral("&Help"), QString::fromUtf8(row.command));
    ASSERT_TRUE(command);
    const std::size_t alertsBefore = shell.alerts->records().size();
    command->trigger();
    EXPECT_TRUE(testsupport::spinUntil([&] { return shell.alerts->records().size() > alertsBefore; }, 30000));
    ASSERT_EQ(shell.alerts->records().size(), alertsBefore + 1);
    EXPECT_EQ(shell.alerts->records().back().message, QString::fromUtf8(row.message).arg(QString::fromUtf8(version)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellUpdateMenu,
    ::testing::Values(UpdateMenuRow{"noFeed", "Check for &Updates…", "", 200, "99.0", "Tavrel cannot look for updates."},
                      UpdateMenuRow{"failingFeed", "Check for &Updates…", "SUFeedURL", 500, "99.0", "The update check failed."},
                      UpdateMenuRow{"current", "Check for &Updates…", "SUFeedURL", 200, "", "You're up to date!"},
                      UpdateMenuRow{"newer", "Check for &Updates…", "SUFeedURL", 200, "99.0", "Tavrel %1 is available."},
                      UpdateMenuRow{"betaWithoutItsFeed", "Check for &Beta Updates…", "SUFeedURL", 200, "99.0",
                                    "Tavrel cannot look for updates."},
                      UpdateMenuRow{"beta", "Check for &Beta Updates…", "SUBetaFeedURL", 200, "99.0", "Tavrel %1 is available."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShellMenus, ImportFromScannerShowsOneScannerWindowThatImportsIntoTheOpenLibrary)
{
    testsupport::useSaneTestBackend();

    ShellInProcess shell(QStringLiteral("shellmenus"));
    const auto library = shell.openLibrary(QStringLiteral("scanner-lib"));
    ASSERT_TRUE(library);
    const auto libraryWindows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(libraryWindows.size(), 1);
    QAction *command = menuCommand(*libraryWindows.first(), QStringLiteral("&File"), QStringLiteral("Import from &Scanner…"));
    ASSERT_TRUE(command);
    // The menu as the user finds it, left in the build folder to be looked at.
    const QString picture = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-file-menu.png");
    QMenu *fileMenu = command->associatedObjects().isEmpty() ? nullptr : qobject_cast<QMenu *>(command->associatedObjects().first());
    ASSERT_TRUE(fileMenu);
    fileMenu->adjustSize();
    EXPECT_TRUE(fileMenu->grab().save(picture, "PNG"));

    // Chosen again, the command brings the same window back.
    command->trigger();
    command->trigger();
    const auto scanners = visibleWindows<tavrel::import::ScannerWindow>();
    ASSERT_EQ(scanners.size(), 1);
    tavrel::import::ScannerWindow &scanner = *scanners.first();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isSearching(); }, 20000));
    if (scanner.deviceNames().isEmpty())
        GTEST_SKIP() << "SANE's test backend cannot be loaded here: " << scanner.statusText().toStdString();

    ASSERT_TRUE(scanner.selectDevice(scanner.deviceNames().first()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isReadingOptions(); }, 20000));
    scanner.findChild<QComboBox *>()->setCurrentIndex(0); // the lowest resolution
    scanner.scan();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isBusy(); }, 60000));
    EXPECT_EQ(scanner.pageCount(), 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 120000))
        << scanner.statusText().toStdString();
}

// The two scanner commands: the window of the other mode is closed and made
// anew; in file mode the window offers the file type and folder, and each
// page passes through a file there, which is gone once the page is imported.
TEST(ShellMenus, ImportFromScannerWithFileModeScansThroughAFile)
{
    testsupport::useSaneTestBackend();

    ShellInProcess shell(QStringLiteral("scannermodes"));
    const auto library = shell.openLibrary(QStringLiteral("scannermodes-lib"));
    ASSERT_TRUE(library);
    const auto libraryWindows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(libraryWindows.size(), 1);
    QAction *plain = menuCommand(*libraryWindows.first(), QStringLiteral("&File"), QStringLiteral("Import from &Scanner…"));
    QAction *fileMode =
        menuCommand(*libraryWindows.first(), QStringLiteral("&File"), QStringLiteral("Import from Scanner with File &Mode…"));
    ASSERT_TRUE(plain && fileMode);

    struct Step
    {
        QAction *command;
        bool fileMode;
        bool sameWindow; // as after the step before
    };
    const Step steps[] = {{plain, false, false}, {fileMode, true, false}, {fileMode, true, true}};
    QPointer<tavrel::import::ScannerWindow> previous;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command->text().toStdString());
        step.command->trigger();
        const auto scanners = visibleWindows<tavrel::import::ScannerWindow>();
        ASSERT_EQ(scanners.size(), 1);
        EXPECT_EQ(scanners.first() == previous.data(), step.sameWindow);
        EXPECT_EQ(scanners.first()->fileMode(), step.fileMode);
        // The choice stands on the pane of the selected scanner.
        EXPECT_EQ(!scanners.first()->findChild<QComboBox *>(QStringLiteral("fileType"))->parentWidget()->isHidden(),
                  step.fileMode);
        EXPECT_EQ(shell.defaults.boolForKey(QStringLiteral("ScannerShowFileType")), step.fileMode);
        previous = scanners.first();
    }
    ASSERT_TRUE(previous);
    tavrel::import::ScannerWindow &scanner = *previous;
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isSearching(); }, 20000));
    if (scanner.deviceNames().isEmpty())
        GTEST_SKIP() << "SANE's test backend cannot be loaded here: " << scanner.statusText().toStdString();
    ASSERT_TRUE(scanner.selectDevice(scanner.deviceNames().first()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isReadingOptions(); }, 20000));
    const QString folder = testsupport::freshDir(QStringLiteral("scannermodes-files"));
    scanner.setFileFolder(folder);
    scanner.findChild<QComboBox *>(QStringLiteral("fileType"))->setCurrentIndex(1); // JPEG
    scanner.findChild<QComboBox *>()->setCurrentIndex(0);                            // the lowest resolution
    EXPECT_TRUE(scanner.grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-scanner-file-mode.png")));
    scanner.scan();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !scanner.isBusy(); }, 60000));
    EXPECT_EQ(scanner.pageCount(), 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 120000))
        << scanner.statusText().toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// The Help menu's web pages come from their settings, with their fixed
// paths and queries; an address that is no https page is not offered. The
// debug commands follow "Debug" each time the menu opens.
TEST(ShellMenus, TheHelpMenuLinksToTheWebPagesOfItsSettings)
{
    ShellInProcess shell(QStringLiteral("weblinks"));
    struct Row
    {
        const char *title;
        const char *setting;
        const char *value;
        const char *opened; // null: not offered
    };
    const Row rows[] = {
        {"Tavrel Help", "ProductSiteURL", "https://tavrel.example/", "https://tavrel.example/help?ref=tavrelhub"},
        {"Newsletter", "MakerSiteURL", "https://maker.example/base", "https://maker.example/base/newsletter?ref=tavrelhub"},
        {"Videos", "VideoSiteURL", "https://video.example", "https://video.example/c/tavrel/videos"},
        {"Tavrel on Mastodon", "MastodonProfileURL", "https://social.example/@tavrel", "https://social.example/@tavrel"},
        {"Quorbel", "QuorbelSiteURL", "https://quorbel.example", "https://quorbel.example/?ref=tavrelhub"},
        {"Tavrel on Facebook", "FacebookPageURL", "http://facebook.example/tavrel", nullptr},
        {"Flattra", "FlattraSiteURL", "file:///etc/passwd", nullptr},
        {"Tavrel on Short Messages", "ShortMessageProfileURL", "https://user:secret@short.example/tavrel", nullptr},
    };
    for (const Row &row : rows)
        shell.defaults.setValue(QString::fromLatin1(row.setting), QString::fromLatin1(row.value));
    const auto &links = static_cast<const RecordingURLOpener &>(*shell.services.urlOpener);
    const auto library = shell.openLibrary(QStringLiteral("weblinks-lib"));
    ASSERT_TRUE(library);
    const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(windows.size(), 1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        QAction *link = menuCommand(*windows.first(), QStringLiteral("&Help"), QString::fromLatin1(row.title));
        ASSERT_EQ(link != nullptr, row.opened != nullptr);
        if (!link)
            continue;
        const qsizetype before = links.opened().size();
        link->trigger();
        EXPECT_EQ(openedSince(links, before), QStringList{QString::fromLatin1(row.opened)});
    }

    QAction *crash = menuCommand(*windows.first(), QStringLiteral("&Help"), QStringLiteral("Crash"));
    ASSERT_TRUE(crash);
    QMenu *help = qobject_cast<QMenu *>(crash->associatedObjects().value(0));
    ASSERT_TRUE(help);
    for (const bool debug : {false, true}) {
        shell.defaults.setValue(QStringLiteral("Debug"), debug);
        emit help->aboutToShow();
        EXPECT_EQ(crash->isVisible(), debug);
        EXPECT_EQ(crash->isEnabled(), debug);
    }
    shell.defaults.setValue(QStringLiteral("Debug"), false);
    emit help->aboutToShow();
    help->adjustSize();
    EXPECT_TRUE(help->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-help-menu.png"), "PNG"));
}

// What the last runs reported is asked about report by report while the
// user has not chosen for all of them; the same problem is asked about once.
// "OK with comment" sends and opens the support form, "OK" sends, "Cancel"
// removes the report. A choice for all of them asks nothing.
struct ReportConsentRow
{
    const char *name;
    const char *stored; // "" unset, else "true" or "false"
    const char *button; // the answer clicked; "" when nothing is asked
    bool sent;
    bool kept;
    bool supportForm;
};

class ShellReportConsent : public ::testing::TestWithParam<ReportConsentRow> {};

TEST_P(ShellReportConsent, EachReportLeavesOnlyWithTheUsersYes)
{
    const ReportConsentRow &row = GetParam();
    ShellInProcess shell(QStringLiteral("consent-") + QString::fromLatin1(row.name));
    const auto library = shell.openLibrary(QStringLiteral("consent-lib"));
    ASSERT_TRUE(library);
    ReportInbox inbox(true);
    shell.defaults.setValue(QStringLiteral("CrashReportAddress"), inbox.address("https"));
    if (*row.stored)
        shell.defaults.setValue(QStringLiteral("CrashReportConsent"), QByteArray(row.stored) == "true");
    const QString folder = shell.home + QStringLiteral("/crash-reports");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList reports;
    for (const char *stamp : {"20260101-120000-000", "20260101-120500-000"}) {
        reports << folder + QStringLiteral("/%1.crash").arg(QLatin1String(stamp));
        QFile file(reports.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Tavrel\nReason: uncaught exception\n");
    }
    // Set up as at start.
    tavrel::app::CrashReporter reporter(folder, shell.defaults);
    reporter.install();
    tavrel::app::CrashReportSender sender(reporter);
    sender.setSslConfiguration(inbox.trusting());
    shell.shell.reviewCrashReports(sender);

    const auto consentBox = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget);
                box && box->isVisible() && box->objectName() == QLatin1String("crashReportConsent"))
                return box;
        return static_cast<QMessageBox *>(nullptr);
    };
    if (*row.button) {
        ASSERT_TRUE(testsupport::spinUntil([&] { return consentBox() != nullptr; }, 10000));
        QMessageBox *box = consentBox();
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("uncaught exception")));
        EXPECT_TRUE(box->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-report-consent.png"), "PNG"));
        auto *answer = box->findChild<QPushButton *>(QString::fromLatin1(row.button));
        ASSERT_TRUE(answer);
        QTest::mouseClick(answer, Qt::LeftButton);
        // The second report holds the same problem: it is not asked about.
        EXPECT_FALSE(testsupport::spinUntil([&] { return consentBox() != nullptr; }, 300));
    } else {
        EXPECT_FALSE(testsupport::spinUntil([&] { return consentBox() != nullptr; }, 300));
    }
    if (row.sent) {
        EXPECT_TRUE(testsupport::spinUntil([&] { return inbox.bodies().size() == 2; }, 30000));
    }
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return QFileInfo::exists(reports[0]) == row.kept && QFileInfo::exists(reports[1]) == row.kept; }, 30000));
    EXPECT_EQ(inbox.bodies().size(), row.sent ? 2 : 0);
    const auto supportShown = [&] {
        for (const auto &record : shell.alerts->records())
            if (record.message.startsWith(QStringLiteral("The support attachments are in")))
                return true;
        return false;
    };
    EXPECT_EQ(testsupport::spinUntil(supportShown, row.supportForm ? 10000 : 300), row.supportForm);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShellReportConsent,
                         ::testing::Values(ReportConsentRow{"okWithComment", "", "okWithComment", true, false, true},
                                           ReportConsentRow{"ok", "", "ok", true, false, false},
                                           ReportConsentRow{"cancel", "", "cancel", false, false, false},
                                           ReportConsentRow{"alwaysSend", "true", "", true, false, false},
                                           ReportConsentRow{"neverSend", "false", "", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The Help menu's test error is an error line like any other: the crash
// reporter makes it an error event (a report of where it came from, never
// its text), and no alert stands in its place.
TEST(ShellMenus, TheTestErrorCommandLogsAnErrorLineThatBecomesAnErrorEvent)
{
    ShellInProcess shell(QStringLiteral("testerror"));
    const QString reports = shell.home + QStringLiteral("/crash-reports");
    const auto library = shell.openLibrary(QStringLiteral("testerror-lib"));
    ASSERT_TRUE(library);
    const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(windows.size(), 1);
    // Set up as at start, once the library is open: no other error line
    // takes the event's turn.
    tavrel::app::CrashReporter reporter(reports, shell.defaults);
    reporter.install();
    testsupport::LogCapture log;
    QAction *error = menuCommand(*windows.first(), QStringLiteral("&Help"), QStringLiteral("Error"));
    ASSERT_TRUE(error);
    shell.defaults.setValue(QStringLiteral("Debug"), true);
    emit qobject_cast<QMenu *>(error->associatedObjects().value(0))->aboutToShow();
    ASSERT_TRUE(error->isEnabled());
    error->trigger();

    QString line;
    for (const auto &each : log.lines())
        if (each.level == 0x01 && each.message.startsWith(QStringLiteral("This is a test error: ")))
            line = each.message;
    ASSERT_FALSE(line.isEmpty());
    EXPECT_FALSE(QUuid::fromString(line.mid(int(qstrlen("This is a test error: ")))).isNull()) << line.toStdString();
    const QStringList events = QDir(reports).entryList({QStringLiteral("*.error")}, QDir::Files);
    ASSERT_EQ(events.size(), 1);
    QFile event(reports + QLatin1Char('/') + events.first());
    ASSERT_TRUE(event.open(QIODevice::ReadOnly));
    const QByteArray text = event.readAll();
    EXPECT_TRUE(text.contains("shellmenus.cpp:")) << text.toStdString();
    EXPECT_FALSE(text.contains("This is a test error")) << text.toStdString();
    EXPECT_TRUE(shell.alerts->records().empty());
}

// The About window: one per run, shown again at each call; its version
// button copies version and build; its links open the privacy policy and
// the terms of service of the product's site, and stay hidden without one.
TEST(ShellMenus, TheAboutWindowShowsTheVersionAndLinksToTheSite)
{
    struct Row
    {
        const char *name;
        const char *site; // null: no setting
        const char *privacy;
        const char *terms;
    };
    const Row rows[] = {
        {"withSite", "https://tavrel.example/", "https://tavrel.example/privacy", "https://tavrel.example/license"},
        {"withoutSite", nullptr, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShellInProcess shell(QStringLiteral("about-") + QString::fromLatin1(row.name));
        if (row.site)
            shell.defaults.setValue(QStringLiteral("ProductSiteURL"), QString::fromLatin1(row.site));
        const auto &links = static_cast<const RecordingURLOpener &>(*shell.services.urlOpener);
        const auto library = shell.openLibrary(QStringLiteral("about-lib"));
        ASSERT_TRUE(library);
        const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
        ASSERT_EQ(windows.size(), 1);
        QAction *about = menuCommand(*windows.first(), QStringLiteral("&Help"), QStringLiteral("&About Tavrel"));
        ASSERT_TRUE(about);
        about->trigger();
        about->trigger();
        const auto shown = visibleWindows<tavrel::app::ui::AboutWindow>();
        ASSERT_EQ(shown.size(), 1);
        tavrel::app::ui::AboutWindow &window = *shown.first();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("About"));
        EXPECT_GE(window.width(), 400);
        EXPECT_EQ(window.minimumSize(), window.maximumSize()); // not resizable
        EXPECT_FALSE(window.findChild<QLabel *>(QStringLiteral("aboutIcon"))->pixmap().isNull());

        auto *version = window.findChild<QPushButton *>(QStringLiteral("aboutVersion"));
        ASSERT_TRUE(version);
        const QString build = QStringLiteral(TAVREL_VERSION);
        EXPECT_TRUE(version->text().startsWith(QStringLiteral("Version ") + build + QStringLiteral(" ("))) << version->text().toStdString();
        version->click();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Version ") + build + QLatin1Char('+')))
            << QGuiApplication::clipboard()->text().toStdString();

        for (const auto &[button, page] : {std::pair{"aboutPrivacy", row.privacy}, std::pair{"aboutTerms", row.terms}}) {
            auto *link = window.findChild<QPushButton *>(QString::fromLatin1(button));
            ASSERT_TRUE(link);
            EXPECT_EQ(link->isVisibleTo(&window), page != nullptr) << button;
            if (!page)
                continue;
            const qsizetype before = links.opened().size();
            link->click();
            EXPECT_EQ(openedSince(links, before), QStringList{QString::fromLatin1(page)});
        }
        EXPECT_TRUE(window.grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) +
                                       QStringLiteral("/app-about-%1.png").arg(QString::fromLatin1(row.name))));
    }
}

namespace {

struct ViewModeEntry
{
    const char *name;
    const char *command;
    int mode;
};

class ShellViewMenu : public ::testing::TestWithParam<ViewModeEntry> {};

} // namespace

// The window's view menu reaches the library's main view: the chosen mode
// is kept and checked the next time the menu opens.
TEST_P(ShellViewMenu, SwitchesTheDocumentListsMode)
{
    const ViewModeEntry &row = GetParam();
    ShellInProcess shell(QStringLiteral("shellviewmenu"));
    shell.defaults.setValue(QStringLiteral("ViewMode"), 1 - row.mode);
    const auto library = shell.openLibrary(QStringLiteral("viewmenu-lib"));
    ASSERT_TRUE(library);
    const auto libraryWindows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(libraryWindows.size(), 1);
    QAction *command = menuCommand(*libraryWindows.first(), QStringLiteral("&View"), QString::fromUtf8(row.command));
    ASSERT_TRUE(command);
    auto *menu = qobject_cast<QMenu *>(command->associatedObjects().value(0));
    ASSERT_TRUE(menu);
    // The entries wait for the main view, which comes once the library has loaded.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        emit menu->aboutToShow();
        return command->isEnabled();
    }, 20000));
    EXPECT_FALSE(command->isChecked());
    command->trigger();
    EXPECT_EQ(shell.defaults.integerForKey(QStringLiteral("ViewMode")), row.mode);
    emit menu->aboutToShow();
    for (QAction *entry : menu->actions())
        EXPECT_EQ(entry->isChecked(), entry == command) << entry->text().toStdString();
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-view-menu-%1.png").arg(QString::fromLatin1(row.name)), "PNG"));
}

INSTANTIATE_TEST_SUITE_P(Entries, ShellViewMenu,
                         ::testing::Values(ViewModeEntry{"table", "As &Table", 1}, ViewModeEntry{"list", "As &List", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Leave { escape, quitShortcut, close };

} // namespace

class ShellFirstLaunch : public ::testing::TestWithParam<Leave> {};

// The first-launch window ends the program as Quit does in a library window.
TEST_P(ShellFirstLaunch, QuitsTheApplication)
{
    ShellInProcess shell(QStringLiteral("shellfirstquit"));
    int quits = 0;
    shell.shell.quit = [&quits] { ++quits; };
    tavrel::app::ui::FirstLaunchWindow *window = shownFirstLaunchWindow(shell);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    switch (GetParam()) {
    case Leave::escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case Leave::quitShortcut:
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
        break;
    case Leave::close:
        window->close();
        break;
    }
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellFirstLaunch, ::testing::Values(Leave::escape, Leave::quitShortcut, Leave::close),
                         [](const auto &info) {
                             switch (info.param) {
                             case Leave::escape:
                                 return std::string("Escape");
                             case Leave::quitShortcut:
                                 return std::string("QuitShortcut");
                             case Leave::close:
                                 return std::string("Close");
                             }
                             return std::string();
                         });

// The Open panel of the first-launch window starts in the user's documents
// folder, wherever the program was started.
TEST(ShellFirstLaunchPanel, StartsInTheDocumentsFolder)
{
    ShellInProcess shell(QStringLiteral("shellfirstpanel"));
    const QString before = QDir::currentPath();
    const QString working = testsupport::freshDir(QStringLiteral("shellfirstpanel-cwd"));
    ASSERT_TRUE(QDir::setCurrent(working));
    const QByteArray home = qgetenv("HOME");
    const QString user = testsupport::freshDir(QStringLiteral("shellfirstpanel-user"));
    ASSERT_TRUE(QDir(user).mkpath(QStringLiteral("Documents")));
    qputenv("HOME", QFile::encodeName(user));
    tavrel::app::ui::FirstLaunchWindow *window = shownFirstLaunchWindow(shell);
    ASSERT_TRUE(window);
    QString shownFolder;
    // The panel runs its own loop: it is read and cancelled from inside it.
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                shownFolder = dialog->directory().absolutePath();
                dialog->reject();
            }
        }
    });
    probe.start();
    QPushButton *open = window->findChild<QPushButton *>(QStringLiteral("openLibraryButton"));
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    probe.stop();
    QDir::setCurrent(before);
    qputenv("HOME", home);
    EXPECT_EQ(QDir::cleanPath(shownFolder), QDir::cleanPath(user + QStringLiteral("/Documents")));
}

namespace {

// source → translation of one string table in the source tree.
QHash<QString, QString> stringTable(const QString &language)
{
    QHash<QString, QString> table;
    QFile file(QString::fromUtf8(TAVREL_SOURCE_DIR) + QStringLiteral("/resources/translations/tavrel_%1.ts").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source")
            source = xml.readElementText();
        else if (xml.name() == u"translation")
            table.insert(source, xml.readElementText());
    }
    return table;
}

// What a user reads in a window: its title, labels, buttons, tool tips and
// the commands of its menus.
QStringList visibleTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        texts << widget->toolTip();
    }
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        texts << menu->title();
        for (QAction *action : menu->actions())
            texts << action->text();
    }
    texts.removeAll(QString());
    return texts;
}

enum class ShellWindow { firstLaunch, libraryMenus, scanner, observedFolders, importPanel };

struct WindowInLanguage
{
    const char *name;
    ShellWindow window;
    QLocale::Language language;
    QStringList expected;
};

} // namespace

class ShellTexts : public ::testing::TestWithParam<WindowInLanguage> {};

// The shell's windows speak the user's language: the texts they show come
// from the string table of that language, none stays in English.
TEST_P(ShellTexts, ComeFromTheTableOfTheLanguage)
{
    const WindowInLanguage &row = GetParam();
    testsupport::useSaneTestBackend();
    ShellInProcess shell(QStringLiteral("shelltexts"));
    const QString language = tavrel::uikit::installStringTables(QLocale(row.language));
    QWidget *window = nullptr;
    std::unique_ptr<QWidget> owned;
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    switch (row.window) {
    case ShellWindow::firstLaunch:
        window = shownFirstLaunchWindow(shell);
        break;
    case ShellWindow::libraryMenus:
        library = shell.openLibrary(QStringLiteral("texts-lib"));
        ASSERT_TRUE(library);
        window = visibleWindows<tavrel::library::ui::KVTavrelWindow>().value(0);
        break;
    case ShellWindow::scanner:
        shell.shell.doImportFromScanner();
        window = visibleWindows<tavrel::import::ScannerWindow>().value(0);
        break;
    case ShellWindow::observedFolders:
        library = shell.openLibrary(QStringLiteral("texts-pane-lib"));
        ASSERT_TRUE(library);
        owned = std::make_unique<tavrel::import::ObservedFoldersPane>(library->session(), [] { return nullptr; });
        window = owned.get();
        break;
    case ShellWindow::importPanel:
        owned = std::make_unique<tavrel::import::ui::ImportPanel>();
        window = owned.get();
        break;
    }
    ASSERT_TRUE(window);
    const QStringList texts = visibleTexts(window);
    for (const QString &text : row.expected)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " not in " << texts.join(QLatin1Char('|')).toStdString();
    if (language != QLatin1String("en")) {
        // An English text that the table of the language translates
        // otherwise must not be shown.
        const QHash<QString, QString> english = stringTable(QStringLiteral("en"));
        const QHash<QString, QString> translated = stringTable(language);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            if (translated.value(it.key()) != it.value()) {
                EXPECT_FALSE(texts.contains(it.value())) << it.value().toStdString() << " shown untranslated";
            }
        }
    }
    if (row.window == ShellWindow::firstLaunch) {
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-first-launch-%1.png").arg(language)));
    }
    if (row.window == ShellWindow::importPanel) {
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-import-panel-%1.png").arg(language)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShellTexts,
    ::testing::Values(
        WindowInLanguage{"FirstLaunchEnglish", ShellWindow::firstLaunch, QLocale::English,
                         {QStringLiteral("Welcome to Tavrel"), QStringLiteral("Open Library…")}},
        WindowInLanguage{"FirstLaunchGerman", ShellWindow::firstLaunch, QLocale::German,
                         {QStringLiteral("Willkommen bei Tavrel"), QStringLiteral("Bibliothek öffnen…")}},
        WindowInLanguage{"MenusEnglish", ShellWindow::libraryMenus, QLocale::English,
                         {QStringLiteral("&File"), QStringLiteral("Import from &Scanner…"), QStringLiteral("&Quit"), QStringLiteral("&Paste"),
                          QStringLiteral("As &Table")}},
        WindowInLanguage{"MenusGerman", ShellWindow::libraryMenus, QLocale::German,
                         {QStringLiteral("&Datei"), QStringLiteral("Vom &Scanner importieren…"), QStringLiteral("&Beenden"),
                          QStringLiteral("&Hilfe"), QStringLiteral("Über &Tavrel"), QStringLiteral("&Bearbeiten"),
                          QStringLiteral("&Einfügen"), QStringLiteral("&Ansicht"), QStringLiteral("Als &Liste"),
                          QStringLiteral("Als &Tabelle")}},
        WindowInLanguage{"ScannerGerman", ShellWindow::scanner, QLocale::German,
                         {QStringLiteral("Vom Scanner importieren"), QStringLiteral("Scannen"), QStringLiteral("Anhalten"),
                          QStringLiteral("Farbe")}},
        WindowInLanguage{"ObservedFoldersGerman", ShellWindow::observedFolders, QLocale::German,
                         {QStringLiteral("Dateien, die auf diesem Computer in diese Ordner gesichert werden, werden in die "
                                         "Bibliothek importiert."),
                          QStringLiteral("Ordner hinzufügen"), QStringLiteral("Ordner entfernen")}},
        WindowInLanguage{"ImportPanelEnglish", ShellWindow::importPanel, QLocale::English,
                         {QStringLiteral("Import"), QStringLiteral("Cancel"), QStringLiteral("Enclosing Folder")}},
        WindowInLanguage{"ImportPanelGerman", ShellWindow::importPanel, QLocale::German,
                         {QStringLiteral("Importieren"), QStringLiteral("Abbrechen"), QStringLiteral("Übergeordneter Ordner")}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class GermanView { about, scannerFileMode, trackedFolderOffer, helpMenu };

struct GermanGrab
{
    const char *name;
    GermanView view;
    QStringList expected; // texts the view shows in German
};

class ShellGermanGrabs : public ::testing::TestWithParam<GermanGrab>
{
protected:
    void TearDown() override { tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

// The About window, the scanner in file mode, the offer to track a folder
// and the Help menu as a user of the German table sees them, grabbed to
// app-<view>-de.png.
TEST_P(ShellGermanGrabs, ShowTheGermanTexts)
{
    const GermanGrab &row = GetParam();
    testsupport::useSaneTestBackend();
    ShellInProcess shell(QStringLiteral("german-") + QString::fromLatin1(row.name));
    shell.defaults.setValue(QStringLiteral("ProductSiteURL"), QStringLiteral("https://tavrel.example/"));
    ASSERT_EQ(tavrel::uikit::installStringTables(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("de"));
    const auto library = shell.openLibrary(QStringLiteral("german-lib-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(library);
    const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(windows.size(), 1);
    const QString png = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-%1-de.png").arg(QString::fromLatin1(row.name));
    QStringList texts;
    switch (row.view) {
    case GermanView::about: {
        QAction *about = menuCommand(*windows.first(), QStringLiteral("&Hilfe"), QStringLiteral("Über &Tavrel"));
        ASSERT_TRUE(about);
        about->trigger();
        const auto shown = visibleWindows<tavrel::app::ui::AboutWindow>();
        ASSERT_EQ(shown.size(), 1);
        texts = visibleTexts(shown.first());
        EXPECT_TRUE(shown.first()->grab().save(png));
        break;
    }
    case GermanView::scannerFileMode: {
        QAction *fileMode = menuCommand(*windows.first(), QStringLiteral("&Datei"),
                                        QStringLiteral("Vom Scanner über eine &Datei importieren…"));
        ASSERT_TRUE(fileMode);
        fileMode->trigger();
        const auto scanners = visibleWindows<tavrel::import::ScannerWindow>();
        ASSERT_EQ(scanners.size(), 1);
        ASSERT_TRUE(scanners.first()->fileMode());
        testsupport::spinUntil([&] { return !scanners.first()->isSearching(); }, 20000);
        if (!scanners.first()->deviceNames().isEmpty())
            scanners.first()->selectDevice(scanners.first()->deviceNames().first());
        testsupport::spinUntil([&] { return !scanners.first()->isReadingOptions(); }, 20000);
        QCoreApplication::processEvents();
        texts = visibleTexts(scanners.first());
        EXPECT_TRUE(scanners.first()->grab().save(png));
        break;
    }
    case GermanView::trackedFolderOffer: {
        const QString folder = testsupport::freshDir(QStringLiteral("german-offer-in"));
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/a.pdf")));
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("trackedFolderOffer") || !texts.isEmpty())
                return;
            texts = visibleTexts(box) << box->text() << box->informativeText() << box->checkBox()->text();
            EXPECT_TRUE(box->grab().save(png));
            box->reject();
        });
        answer.start(50);
        shell.delegate.openFiles({folder});
        ASSERT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
        break;
    }
    case GermanView::helpMenu: {
        QAction *about = menuCommand(*windows.first(), QStringLiteral("&Hilfe"), QStringLiteral("Über &Tavrel"));
        ASSERT_TRUE(about);
        QMenu *help = qobject_cast<QMenu *>(about->associatedObjects().value(0));
        ASSERT_TRUE(help);
        emit help->aboutToShow();
        help->adjustSize();
        for (QAction *action : help->actions())
            texts << action->text();
        EXPECT_TRUE(help->grab().save(png, "PNG"));
        break;
    }
    }
    for (const QString &text : row.expected)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " not in " << texts.join(QLatin1Char('|')).toStdString();
    const QHash<QString, QString> english = stringTable(QStringLiteral("en"));
    const QHash<QString, QString> german = stringTable(QStringLiteral("de"));
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (german.value(it.key()) != it.value()) {
            EXPECT_FALSE(texts.contains(it.value())) << it.value().toStdString() << " shown untranslated";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, ShellGermanGrabs,
    ::testing::Values(
        GermanGrab{"about", GermanView::about,
                   {QStringLiteral("Datenschutzerklärung"), QStringLiteral("Nutzungsbedingungen"), QStringLiteral("Version kopieren")}},
        GermanGrab{"scanner-file-mode", GermanView::scannerFileMode,
                   {QStringLiteral("Vom Scanner importieren"), QStringLiteral("Scannen"), QStringLiteral("Dateityp:")}},
        GermanGrab{"tracked-folder-offer", GermanView::trackedFolderOffer,
                   {QStringLiteral("Beobachten"), QStringLiteral("Überspringen"), QStringLiteral("Nicht mehr fragen")}},
        GermanGrab{"help-menu", GermanView::helpMenu,
                   {QStringLiteral("&Protokolldatei anzeigen"), QStringLiteral("Nach &Updates suchen…"), QStringLiteral("Über &Tavrel")}}),
    [](const auto &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Opening a library of the previous generation through the shell asks
// whether to migrate it and, on consent, shows the create panel for the new
// library; the old one is never opened.
TEST(ShellMigration, OpeningAnOldLibraryAsksAndShowsThePanel)
{
    ShellInProcess shell(QStringLiteral("shellmigrate"));
    const QString base = testsupport::freshDir(QStringLiteral("shellmigrate-old"));
    const QString oldPath = base + QStringLiteral("/Books 2019.tavrel");
    {
        previousgeneration::PreviousLibraryWriter old(oldPath);
        old.insert(QStringLiteral("CategoryEntity"), {{"uid", "cat-1"}, {"title", "Office"}, {"index", 0}});
    }
    const auto alerts = shell.alerts;
    alerts->queueAnswer(true);
    KVLibraryController &controller = shell.delegate.libraryController();
    controller.openDocument(QUrl::fromLocalFile(oldPath), true, {});
    ASSERT_TRUE(testsupport::spinUntil([] { return tavrel::create::ui::QzLibraryCreateDialog::current() != nullptr; }, 10000));
    EXPECT_FALSE(controller.hasDocument());
    ASSERT_FALSE(alerts->records().empty());
    EXPECT_EQ(alerts->records().front().message, QStringLiteral("Migrate old library?"));
    tavrel::create::ui::QzLibraryCreateDialog *panel = tavrel::create::ui::QzLibraryCreateDialog::current();
    EXPECT_EQ(panel->state().mode(), tavrel::create::StateCreateMode::migrate);
    EXPECT_EQ(panel->nameField()->text(), QStringLiteral("Books 2019.tavrelhub"));
    delete panel;
}
struct DeclinedMigration
{
    const char *name;
    bool libraryWasOpen;
    friend void PrintTo(const DeclinedMigration &row, std::ostream *os) { *os << row.name; }
};

class ShellMigrationDeclined : public ::testing::TestWithParam<DeclinedMigration> {};

// Cancel to the migration question is the user's answer, not a failure: no
// error follows it, and what was on the screen before comes back (the open
// library, or the first-launch window).
TEST_P(ShellMigrationDeclined, ShowsNoErrorAndBringsBackWhatWasShown)
{
    const DeclinedMigration &row = GetParam();
    ShellInProcess shell(QStringLiteral("shellmigratecancel-") + QString::fromLatin1(row.name));
    KVLibraryController &controller = shell.delegate.libraryController();
    std::optional<QUrl> previous;
    if (row.libraryWasOpen) {
        const auto library = shell.openLibrary(QStringLiteral("shellmigratecancel-open"));
        ASSERT_TRUE(library);
        previous = library->fileUrl();
    }
    const QString oldPath =
        testsupport::freshDir(QStringLiteral("shellmigratecancel-old-") + QString::fromLatin1(row.name)) + QStringLiteral("/Books 2019.tavrel");
    {
        previousgeneration::PreviousLibraryWriter old(oldPath);
        old.insert(QStringLiteral("CategoryEntity"), {{"uid", "cat-1"}, {"title", "Office"}, {"index", 0}});
    }
    const auto alerts = shell.alerts;
    alerts->queueAnswer(false);
    shell.delegate.openDocumentAtUrl(QUrl::fromLocalFile(oldPath));
    QWidget *shown = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        if (controller.currentlyOpening() > 0 || controller.queuedOpenings() > 0)
            return false;
        if (row.libraryWasOpen) {
            if (!controller.hasDocument() || !controller.currentDocument()->isReady()
                || controller.currentDocument()->fileUrl() != previous)
                return false;
            shown = visibleWindows<tavrel::library::ui::KVTavrelWindow>().value(0);
        } else {
            shown = visibleWindows<tavrel::app::ui::FirstLaunchWindow>().value(0);
        }
        return shown != nullptr;
    }, 20000));
    QCoreApplication::processEvents();
    const QString shot = QCoreApplication::applicationDirPath()
                         + QStringLiteral("/shell-migration-declined-%1.png").arg(QString::fromLatin1(row.name));
    EXPECT_TRUE(shown->grab().toImage().save(shot));
    EXPECT_EQ(tavrel::create::ui::QzLibraryCreateDialog::current(), nullptr);
    const auto records = alerts->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);
    EXPECT_EQ(records.front().message, QStringLiteral("Migrate old library?"));
}

INSTANTIATE_TEST_SUITE_P(Places, ShellMigrationDeclined,
                         ::testing::Values(DeclinedMigration{"first_launch", false},
                                           DeclinedMigration{"library_open", true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct NewLibraryCommand
{
    const char *name;
    const char *command;
    bool isPackage;
    const char *proposed;
};

} // namespace

class ShellNewLibrary : public ::testing::TestWithParam<NewLibraryCommand> {};

// The File menu's two commands open the create panel for their kind, and
// what it creates opens in a window of its own.
TEST_P(ShellNewLibrary, CommandsOfTheFileMenuCreateAndOpenALibrary)
{
    const NewLibraryCommand &row = GetParam();
    ShellInProcess shell(QStringLiteral("shellnew-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(shell.openLibrary(QStringLiteral("shellnew-first-") + QString::fromLatin1(row.name)));
    const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_EQ(windows.size(), 1);
    QAction *command = menuCommand(*windows.first(), QStringLiteral("&File"), QString::fromUtf8(row.command));
    ASSERT_TRUE(command);
    command->trigger();
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = shownCreatePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->state().isPackage(), row.isPackage);
    EXPECT_EQ(panel->nameField()->text(), QString::fromUtf8(row.proposed));
    const QString folder = testsupport::freshDir(QStringLiteral("shellnew-place-") + QString::fromLatin1(row.name));
    panel->folderField()->setText(folder);
    panel->confirmButton()->click();
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(row.proposed);
    KVLibraryController &controller = shell.delegate.libraryController();
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto library = controller.currentDocument();
        return library && library->isReady() && library->fileUrl() && library->fileUrl()->toLocalFile() == path;
    }, 30000));
    EXPECT_EQ(visibleWindows<tavrel::library::ui::KVTavrelWindow>().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, ShellNewLibrary,
                         ::testing::Values(NewLibraryCommand{"package", "&New Library…", true, "Tavrel Library.tavrelhub"},
                                           NewLibraryCommand{"folder", "New Library &Folder…", false, "Tavrel Library Folder"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FirstLaunchShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
};

class ShellFirstLaunchCreate : public ::testing::TestWithParam<FirstLaunchShot> {};

// From the first-launch window: the offers, then the panel for a sealed
// library with its meter, then the library's window; each grabbed.
TEST_P(ShellFirstLaunchCreate, CreatesASealedLibraryFromTheFirstLaunchWindow)
{
    const FirstLaunchShot &row = GetParam();
    tavrel::uikit::applyAppearance(row.appearance);
    ShellInProcess shell(QStringLiteral("shellfirstcreate-") + QString::fromLatin1(row.name));
    tavrel::app::ui::FirstLaunchWindow *window = shownFirstLaunchWindow(shell);
    ASSERT_TRUE(window);
    auto *create = window->findChild<QPushButton *>(QStringLiteral("createLibraryButton"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("createDemoLibraryButton")));
    const QString grabs = QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/');
    EXPECT_TRUE(window->grab().save(grabs + QStringLiteral("app-first-launch-offers-%1.png").arg(QString::fromLatin1(row.name))));

    create->click();
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = shownCreatePanel();
    ASSERT_TRUE(panel);
    const QString folder = testsupport::freshDir(QStringLiteral("shellfirstcreate-place-") + QString::fromLatin1(row.name));
    panel->folderField()->setText(folder);
    panel->nameField()->setText(QStringLiteral("Sealed.tavrelhub"));
    panel->form()->findChild<QCheckBox *>(QStringLiteral("useEncryption"))->click();
    panel->form()->passwordField()->setText(QStringLiteral("correct horse battery staple"));
    panel->form()->confirmField()->setText(QStringLiteral("correct horse battery staple"));
    // The meter's bar grows to its value in an animation.
    auto *meter = panel->form()->findChild<tavrel::create::ui::PasswordStrengthMeter *>();
    ASSERT_TRUE(meter);
    ASSERT_TRUE(testsupport::spinUntil([&] { return meter->strength() > 0 && meter->shownStrength() == meter->strength(); }, 5000));
    EXPECT_TRUE(panel->grab().save(grabs + QStringLiteral("app-create-panel-sealed-%1.png").arg(QString::fromLatin1(row.name))));
    panel->confirmButton()->click();

    // The password was typed a moment ago: the new library opens without
    // asking for it again.
    const QString path = folder + QStringLiteral("/Sealed.tavrelhub");
    KVLibraryController &controller = shell.delegate.libraryController();
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto library = controller.currentDocument();
        return library && library->isReady() && library->fileUrl() && library->fileUrl()->toLocalFile() == path;
    }, 30000));
    for (auto *library : visibleWindows<tavrel::library::ui::KVTavrelWindow>())
        for (QLineEdit *field : library->findChildren<QLineEdit *>())
            EXPECT_FALSE(field->echoMode() == QLineEdit::Password && field->isVisible());
    EXPECT_FALSE(window->isVisible());
    tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ShellFirstLaunchCreate,
                         ::testing::Values(FirstLaunchShot{"light", tavrel::uikit::Appearance::light},
                                           FirstLaunchShot{"dark", tavrel::uikit::Appearance::dark}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct SettingsShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    QLocale::Language language;
};

class ShellLibrarySettings : public ::testing::TestWithParam<SettingsShot>
{
protected:
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

} // namespace

// The sidebar's settings node shows the settings screen the shell composes,
// its observed-folders tab holding the observed-folders pane, and what is
// typed there reaches the library's settings.
TEST_P(ShellLibrarySettings, TheSettingsNodeShowsTheScreenWithItsObservedFolders)
{
    ShellInProcess shell(QStringLiteral("shellsettings-") + QString::fromLatin1(GetParam().name));
    // After the shell, which installs the table of the system's language.
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    const auto library = shell.openLibrary(QStringLiteral("settings-lib"));
    ASSERT_TRUE(library);
    tavrel::sidebar::ui::KVMainViewController *main = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        for (auto *window : visibleWindows<tavrel::library::ui::KVTavrelWindow>())
            main = window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
        return main && main->treeController();
    }, 20000));
    tavrel::settings::ui::LibrarySettingsView *view = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        // The tree takes a selection once its nodes are built.
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("settings"));
        view = main->window()->findChild<tavrel::settings::ui::LibrarySettingsView *>();
        return view && view->isVisible();
    }, 20000));
    EXPECT_TRUE(view->findChild<tavrel::import::ObservedFoldersPane *>());

    auto *general = view->findChild<tavrel::settings::ui::GeneralSettingsPane *>();
    ASSERT_TRUE(general);
    general->referenceCounterField()->setText(QStringLiteral("77"));
    emit general->referenceCounterField()->editingFinished();
    EXPECT_EQ(library->settingsShare()->sReferenceCounter(), 77);

    view->selectTab(tavrel::settings::ui::LibrarySettingsTab::observedFolders);
    main->window()->resize(1100, 760);
    QApplication::processEvents();
    EXPECT_TRUE(main->window()->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR)
                                            + QStringLiteral("/app-library-settings-folders-%1.png").arg(QString::fromLatin1(GetParam().name)),
                                            "PNG"));
}

INSTANTIATE_TEST_SUITE_P(Shots, ShellLibrarySettings,
                         ::testing::Values(SettingsShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           SettingsShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           SettingsShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           SettingsShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

using shelltest::shownMainView;
using shelltest::shownSettings;

// The File menu's settings command shows the application settings, made
// once: choosing it again shows the same window.
TEST(ShellMenus, TheSettingsCommandShowsTheApplicationSettingsOnce)
{
    ShellInProcess shell(QStringLiteral("shellappsettings"));
    ASSERT_TRUE(shell.openLibrary(QStringLiteral("appsettings-lib")));
    QMainWindow *window = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
        window = windows.isEmpty() ? nullptr : windows.first();
        return window != nullptr;
    }, 20000));
    QAction *command = menuCommand(*window, QStringLiteral("&File"), QStringLiteral("&Settings…"));
    ASSERT_TRUE(command);
    // Ctrl+, as everywhere, and the platform's own keys beside it.
    EXPECT_TRUE(command->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    for (const QKeySequence &platform : QKeySequence::keyBindings(QKeySequence::Preferences))
        EXPECT_TRUE(command->shortcuts().contains(platform)) << platform.toString().toStdString();
    command->trigger();
    tavrel::settings::ui::AppSettingsWindow *settings = shell.shell.settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->paneIdentifiers(), (QStringList{QStringLiteral("general"), QStringLiteral("ocr")}));
    // What the recognition data on this computer offers.
    EXPECT_TRUE(settings->ocr()->languages().contains(QStringLiteral("de-DE")));
    settings->close();
    command->trigger();
    EXPECT_EQ(shell.shell.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
    settings->general()->cleanupSwitch()->click();
    EXPECT_TRUE(shell.defaults.boolForKey(QStringLiteral("TempFolderCleanup")));
}

// A folder added on the observed-folders tab is observed at once: a file
// put into it becomes a document.
TEST(ShellLibrarySettingsFolders, AFolderAddedOnTheTabImportsWhatIsPutIntoIt)
{
    ShellInProcess shell(QStringLiteral("shellsettings-folder"));
    const auto library = shell.openLibrary(QStringLiteral("settings-folder-lib"));
    ASSERT_TRUE(library);
    tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
    ASSERT_TRUE(main);
    tavrel::settings::ui::LibrarySettingsView *view = shownSettings(*main);
    ASSERT_TRUE(view);
    view->selectTab(tavrel::settings::ui::LibrarySettingsTab::observedFolders);
    auto *pane = view->findChild<tavrel::import::ObservedFoldersPane *>();
    ASSERT_TRUE(pane);
    const QString folder = testsupport::freshDir(QStringLiteral("settings-folder-in"));
    pane->setFolderChooser([folder](QWidget *) { return std::optional<QUrl>(QUrl::fromLocalFile(folder)); });
    pane->addButton()->click();
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->modules()->observedFolderCount() == 1; }, 10000));
    EXPECT_EQ(pane->list()->count(), 1);
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/dropped.pdf")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
}

// The reference section shows the number the next confirmed document gets,
// and the one after it once a document was confirmed in the list.
TEST(ShellLibrarySettingsReference, ShowsTheNextNumberAndMovesOnWhenADocumentIsConfirmed)
{
    ShellInProcess shell(QStringLiteral("shellsettings-reference"));
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto library = shell.openLibrary(QStringLiteral("settings-reference-lib"));
    ASSERT_TRUE(library);
    tavrel::model::SettingsSchema *settings = library->settingsShare();
    settings->setSTemplateReference(tavrel::settings::qzDefaultTemplateReference());
    settings->setSReferenceCounter(500);
    settings->setSShowReference(true);
    ASSERT_TRUE(library->moc()->qzSaveAndHandleError());
    const QString uid = librarytest::addDocument(*library, QStringLiteral("Fuel"));
    tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
    ASSERT_TRUE(main);
    tavrel::settings::ui::LibrarySettingsView *view = shownSettings(*main);
    ASSERT_TRUE(view);
    auto *reference = view->findChild<tavrel::settings::ui::ReferenceSettingsView *>();
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->nextNumber()->text().contains(QStringLiteral("500"))) << reference->nextNumber()->text().toStdString();

    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                   QStringLiteral("all"));
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        for (auto *shown : main->window()->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
            if (shown->isVisibleTo(main->window()))
                list = shown;
        return list != nullptr;
    }, 20000));
    list->selectDocumentByUID(uid);
    list->performMenuAction(QStringLiteral("doConfirm:"));
    auto *doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uid);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name(), QStringLiteral("500"));
    view = shownSettings(*main);
    ASSERT_TRUE(view);
    reference = view->findChild<tavrel::settings::ui::ReferenceSettingsView *>();
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->nextNumber()->text().contains(QStringLiteral("501"))) << reference->nextNumber()->text().toStdString();
}
