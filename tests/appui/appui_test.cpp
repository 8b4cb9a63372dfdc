// The real application, started headless under a session bus of its own:
// it opens the library handed on the command line, shows its window (grabbed
// to a PNG), answers the scripting commands, takes over what a second start
// hands it, and closes in order when it quits.
#include "support/libraryfixture.h"
#include "appsession.h"
#include "xscreen.h"
#include "common/smalldisk.h"

#include "app/reminders.h"
#include "foundation/userdefaults.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "storage/assetinfo.h"
#include "storage/qzfileio.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"
#include "support/previousgeneration.h"
#include "support/reportinbox.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <plist/plist.h>

#include <algorithm>
#include <csignal>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using appuitest::kInterface;
using appuitest::kPath;
using appuitest::kService;

// The application has ended on its own: the libraries closed before the
// termination completed, and the temporary copies are gone.
void expectClosedInOrder(AppSession &session)
{
    EXPECT_EQ(session.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.app.exitCode(), 0);
    const QString log = session.logText();
    const qsizetype closed = log.lastIndexOf(QStringLiteral("closeAllDocumentsSynchronously: All documents closed"));
    const qsizetype done = log.lastIndexOf(QStringLiteral("Termination process completed"));
    EXPECT_GE(closed, 0);
    EXPECT_GT(done, closed);
    EXPECT_FALSE(QFileInfo::exists(session.home + QStringLiteral("/xdg_data_home/Tavrel/tmp")));
}

// The application has ended on its own with no library open: the
// termination ran to its end and the temporary copies are gone.
void expectEndedWithoutLibrary(AppSession &session)
{
    EXPECT_EQ(session.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.app.exitCode(), 0);
    EXPECT_TRUE(session.logText().contains(QStringLiteral("Termination process completed")));
    EXPECT_FALSE(QFileInfo::exists(session.home + QStringLiteral("/xdg_data_home/Tavrel/tmp")));
}

// A library with two documents, one starred, saved by another installation.
QString libraryWithDocuments(const QString &name, const QString &password = {})
{
    librarytest::LibrarySpec spec;
    if (!password.isEmpty())
        spec.password = password;
    const QString root = librarytest::makeLibraryFolder(name, spec);
    librarytest::Device device(name + QStringLiteral("-maker"));
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(device, root, password.isEmpty() ? QStringList{} : QStringList{password});
    if (!opened.library || !opened.library->isReady())
        return {};
    librarytest::addDocument(*opened.library, QStringLiteral("Office chairs"));
    const QString starred = librarytest::addDocument(*opened.library, QStringLiteral("Train tickets"));
    tavrel::model::DocumentSchema::qzGetRecord(opened.library->moc().get(), starred)->setStar(true);
    opened.library->saveDocument();
    opened.library->close();
    return root;
}

} // namespace

TEST(AppUi, OpensTheLibraryOnTheCommandLineScriptsItAndQuitsInOrder)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-lib"));
    ASSERT_FALSE(root.isEmpty());
    const QString second = librarytest::makeLibraryFolder(QStringLiteral("appui-second"));
    AppSession session(QStringLiteral("appui-main"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";

    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }))
        << QJsonDocument(session.status()).toJson().toStdString();

    // Every hook of the lower layers is in place: the services are handed
    // down at construction, so the running program answers with no hook
    // left to install, and none missing.
    const QVariant states = session.call(QStringLiteral("HookStates"));
    ASSERT_TRUE(states.isValid());
    const QStringList hooks = states.toStringList();
    for (const QString &hook : hooks) {
        EXPECT_TRUE(hook.endsWith(QLatin1String("=set"))) << hook.toStdString();
    }

    const QString png = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-library.png");
    QFile::remove(png);
    ASSERT_TRUE(session.call(QStringLiteral("Grab"), {png}).toBool());
    const QImage grabbed(png);
    EXPECT_GT(grabbed.width(), 400);
    EXPECT_GT(grabbed.height(), 300);

    // The command-line client reaches the running instance.
    const auto [jsonCode, json] = session.run({QStringLiteral("export")});
    ASSERT_EQ(jsonCode, 0) << json.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(answer.value(QStringLiteral("type")).toString(), QStringLiteral("documents"));
    EXPECT_EQ(answer.value(QStringLiteral("items")).toArray().size(), 2);
    EXPECT_TRUE(json.contains("Office chairs"));

    const QString plistFile = session.home + QStringLiteral("/starred.plist");
    const auto [plistCode, plistText] =
        session.run({QStringLiteral("export"), QStringLiteral("--mark"), QStringLiteral("--format"), QStringLiteral("plist"),
                     QStringLiteral("--file"), plistFile});
    ASSERT_EQ(plistCode, 0) << plistText.toStdString();
    QFile written(plistFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray plistBytes = written.readAll();
    plist_t plistRoot = nullptr;
    plist_from_memory(plistBytes.constData(), static_cast<uint32_t>(plistBytes.size()), &plistRoot);
    ASSERT_TRUE(plistRoot);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(plistRoot, "items")), 1u);
    plist_free(plistRoot);
    EXPECT_TRUE(plistBytes.contains("Train tickets"));
    EXPECT_FALSE(plistBytes.contains("Office chairs"));

    // A name that is no record kind never reaches the store; neither does
    // an attribute that is no document date. An answer that cannot be
    // written is refused as well.
    const std::pair<QStringList, QByteArray> refusals[] = {
        {{QStringLiteral("export"), QStringLiteral("--kind"), QStringLiteral("x' OR 1=1")}, "Unknown record kind"},
        {{QStringLiteral("export"), QStringLiteral("--date-type"), QStringLiteral("title")}, "Unknown date attribute"},
        {{QStringLiteral("export"), QStringLiteral("--file"), session.home + QStringLiteral("/missing/out.json")}, ""},
    };
    for (const auto &[arguments, reason] : refusals)
        session.expectRefused(arguments, reason);
    EXPECT_FALSE(QFileInfo::exists(session.home + QStringLiteral("/missing")));

    // The import answers once its batch has been closed, with what it did.
    const auto [importCode, imported] = session.run({QStringLiteral("import"), QStringLiteral("--type"),
                                                     QStringLiteral("json"), QStringLiteral("[]")});
    const QJsonObject outcome = QJsonDocument::fromJson(imported).object();
    EXPECT_TRUE(outcome.contains(QStringLiteral("imported"))) << imported.toStdString();
    EXPECT_EQ(importCode, 0) << imported.toStdString();
    const auto [missingCode, missing] = session.run({QStringLiteral("import"), QStringLiteral("--type"),
                                                     QStringLiteral("path"), session.home + QStringLiteral("/none.pdf")});
    EXPECT_EQ(missingCode, 1);
    EXPECT_TRUE(missing.contains("File does not exist at path")) << missing.toStdString();

    // A second start hands its library over and ends at once.
    const auto [secondCode, secondOut] = session.run({second}, 30000);
    EXPECT_EQ(secondCode, 0);
    EXPECT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, second); }));

    // Closing the last window leaves the application running without one; a
    // start with nothing to hand over brings the library back in its window.
    ASSERT_TRUE(session.call(QStringLiteral("CloseWindow")).toBool());
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("library")).toString().isEmpty(); }));
    const QString reopened = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-reopened.png");
    QFile::remove(reopened);
    EXPECT_FALSE(session.call(QStringLiteral("Grab"), {reopened}).toBool());
    EXPECT_EQ(session.run({}, 30000).first, 0);
    EXPECT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, second); }));
    ASSERT_TRUE(session.call(QStringLiteral("Grab"), {reopened}).toBool());
    EXPECT_GT(QImage(reopened).width(), 400);

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
    // Debug lines stay out of the file unless "Debug" is on.
    EXPECT_FALSE(session.logText().contains(QStringLiteral("Request "))) << "debug line in the log file";
}

class AppUiSignal : public ::testing::TestWithParam<int> {};

// Logout, shutdown, kill and Ctrl-C close the libraries as Quit does.
TEST_P(AppUiSignal, ClosesInOrderAsQuitDoes)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-signal-lib"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-signal"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    ASSERT_TRUE(QFileInfo::exists(session.home + QStringLiteral("/xdg_data_home/Tavrel/tmp")));

    ASSERT_EQ(::kill(static_cast<pid_t>(session.app.processId()), GetParam()), 0);
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
    EXPECT_TRUE(session.logText().contains(QString::fromLatin1(sigabbrev_np(GetParam())) + QStringLiteral(" received")));
}

INSTANTIATE_TEST_SUITE_P(Signals, AppUiSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// The started program shows the library's sidebar beside the documents of
// the selected node, and shows the same node again after a restart.
TEST(AppUi, ShowsTheSidebarAndTheSelectedNodesDocuments)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-sidebar"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-sidebar"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    for (int start = 0; start < 2; ++start) {
        session.start({root});
        ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
        const auto shows = [&](const QStringList &wanted) {
            const QStringList texts = session.windowTexts();
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString &t) { return texts.contains(t); });
        };
        const QStringList wanted{QStringLiteral("All"), QStringLiteral("Unconfirmed"), QStringLiteral("Starred"),
                                 QStringLiteral("Trash"), QStringLiteral("Office chairs"), QStringLiteral("Train tickets")};
        EXPECT_TRUE(testsupport::spinUntil([&] { return shows(wanted); }, 60000))
            << session.windowTexts().join(QLatin1Char('|')).toStdString();
        // The placeholder stands only where there is nothing to list.
        EXPECT_FALSE(session.windowTexts().contains(QStringLiteral("No Documents")));
        EXPECT_TRUE(session.grab(QStringLiteral("app-sidebar-%1.png").arg(start)));
        session.call(QStringLiteral("Quit"));
        ASSERT_TRUE(session.app.waitForFinished(60000));
    }
}

// The filing reminders come also while the program is not running: each
// start plans them as a timer of the user's service manager, whose service
// runs the program's "remind" command; that command shows the reminder unless
// the running program shows it itself. Switched off, the timer goes.
struct ReminderTimerRow
{
    const char *name;
    bool active;
};

class AppUiReminderTimer : public ::testing::TestWithParam<ReminderTimerRow> {};

TEST_P(AppUiReminderTimer, IsPlannedWithTheUsersServiceManagerAndRunsTheRemindCommand)
{
    const ReminderTimerRow &row = GetParam();
    AppSession session(QStringLiteral("appui-reminders-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    appuitest::FakeNotifications notifications(session.connection());
    appuitest::FakeServiceManager manager(session.connection());
    ASSERT_TRUE(notifications.registered() && manager.registered());
    const QString units = session.home + QStringLiteral("/xdg_config_home/systemd/user");
    const QString timer = units + QStringLiteral("/tavrel-reminder.timer");
    const QString service = units + QStringLiteral("/tavrel-reminder.service");
    const QString enabled = units + QStringLiteral("/timers.target.wants/tavrel-reminder.timer");
    {
        tavrel::foundation::QzUserDefaults defaults(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"));
        defaults.setValue(QStringLiteral("ReminderActive"), row.active);
        defaults.setValue(QStringLiteral("ReminderPeriod"), 1);
    }
    if (!row.active) {
        // Planned by an earlier start.
        ASSERT_TRUE(QDir().mkpath(units + QStringLiteral("/timers.target.wants")));
        for (const QString &path : {timer, service}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("../tavrel-reminder.timer"), enabled));
    }
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    const QStringList expectedCalls = row.active
                                          ? QStringList{QStringLiteral("Reload"), QStringLiteral("RestartUnit tavrel-reminder.timer")}
                                          : QStringList{QStringLiteral("StopUnit tavrel-reminder.timer"), QStringLiteral("Reload")};
    ASSERT_TRUE(testsupport::spinUntil([&] { return manager.calls().size() >= expectedCalls.size(); }, 30000))
        << manager.calls().join(u',').toStdString();
    EXPECT_EQ(manager.calls(), expectedCalls);
    EXPECT_EQ(QFileInfo::exists(timer), row.active);
    EXPECT_EQ(QFileInfo::exists(service), row.active);
    EXPECT_EQ(QFileInfo(enabled).isSymLink(), row.active);
    if (row.active) {
        QFile timerFile(timer);
        ASSERT_TRUE(timerFile.open(QIODevice::ReadOnly));
        QStringList planned;
        for (const QByteArray &line : timerFile.readAll().split('\n'))
            if (line.startsWith("OnCalendar="))
                planned << QString::fromUtf8(line.mid(11));
        QStringList expected;
        for (const QDateTime &date : tavrel::app::reminderDates(QDateTime::currentDateTime(), 1, false))
            expected << date.toString(QStringLiteral("yyyy-MM-dd HH:mm:00"));
        EXPECT_EQ(planned, expected);
        EXPECT_EQ(QFileInfo(enabled).symLinkTarget(), QFileInfo(timer).absoluteFilePath());
        QFile serviceFile(service);
        ASSERT_TRUE(serviceFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(serviceFile.readAll().contains("ExecStart=\"" + QByteArray(TAVREL_APP_BINARY) + "\" remind\n"));
    }

    // Run with the test's loop turning: the fake services answer from it.
    const auto remind = [&] {
        QProcess command;
        command.setProcessEnvironment(session.env);
        command.start(QString::fromUtf8(TAVREL_APP_BINARY), {QStringLiteral("remind")});
        if (!testsupport::spinUntil([&] { return command.state() == QProcess::NotRunning; }, 60000))
            return -1;
        return command.exitCode();
    };
    // While the program runs, it shows the reminder itself.
    EXPECT_EQ(remind(), 0);
    EXPECT_TRUE(notifications.shown().isEmpty());
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    // What the timer runs once the program has ended.
    EXPECT_EQ(remind(), 0);
    EXPECT_EQ(notifications.shown().size(), row.active ? 1 : 0);
    if (row.active) {
        EXPECT_EQ(notifications.shown().first().summary, QStringLiteral("Tavrel"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AppUiReminderTimer,
                         ::testing::Values(ReminderTimerRow{"active", true}, ReminderTimerRow{"switchedOff", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A click on the notification of a scripted import brings the library back
// when its window was closed; clicks that are not the notification
// service's own, or on a notification this program did not send, do nothing.
TEST(AppUi, AClickOnAnImportNotificationOpensTheLibrary)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("appui-notification"));
    AppSession session(QStringLiteral("appui-notification"));
    ASSERT_TRUE(session.busRunning());
    appuitest::FakeNotifications notifications(session.connection());
    ASSERT_TRUE(notifications.registered());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    QProcess client;
    client.setProcessEnvironment(session.env);
    client.start(QString::fromUtf8(TAVREL_APP_BINARY),
                 {QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"),
                  testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"))});
    ASSERT_TRUE(testsupport::spinUntil([&] { return client.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardOutput().toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return notifications.shown().size() == 1; }, 10000));
    const appuitest::FakeNotifications::Shown shown = notifications.shown().first();
    EXPECT_TRUE(shown.actions.contains(QStringLiteral("default")));

    ASSERT_TRUE(session.call(QStringLiteral("CloseWindow")).toBool());
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("library")).toString().isEmpty(); }));
    QDBusConnection other = QDBusConnection::connectToBus(session.address, QStringLiteral("appui-notification-other"));
    struct Click
    {
        const char *what;
        bool fromService;
        uint id;
    };
    const Click clicks[] = {
        {"claimed by another program", false, shown.id},
        {"on a notification of another program", true, shown.id + 100},
        {"on the import's notification", true, shown.id},
    };
    for (const Click &click : clicks) {
        if (click.fromService)
            notifications.click(click.id, QStringLiteral("default"));
        else
            appuitest::FakeNotifications::click(other, click.id, QStringLiteral("default"));
    }
    EXPECT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const QString shot = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-notification-reopened.png");
    QFile::remove(shot);
    EXPECT_TRUE(session.call(QStringLiteral("Grab"), {shot}).toBool());
    // Only the last click was answered: the clicks arrive in their order.
    EXPECT_EQ(session.logText().count(QStringLiteral("Notification response: ")), 1) << session.logText().toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("appui-notification-other"));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

TEST(AppUi, WithDebugOnTheLogFileKeepsDebugLines)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-debug-lib"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-debug"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    tavrel::foundation::QzUserDefaults(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"))
        .setValue(QStringLiteral("Debug"), true);
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_EQ(session.run({QStringLiteral("export")}).first, 0);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_TRUE(session.logText().contains(QStringLiteral("Request ")));
}

namespace {
QJsonArray exportedItems(AppSession &session);
} // namespace

TEST(AppUi, WithoutALibraryTheFirstLaunchWindowShows)
{
    AppSession session(QStringLiteral("appui-first"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    const QString png = QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-first-launch.png");
    QFile::remove(png);
    EXPECT_TRUE(session.call(QStringLiteral("Grab"), {png}).toBool());
    EXPECT_FALSE(QImage(png).isNull());
    session.expectRefused({QStringLiteral("export")}, "No library is open.");
    session.expectRefused({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("json"), QStringLiteral("[]")},
                          "No library is open.");
    // The refusal went to the script alone: no alert waits for somebody to
    // close it (without a screen the program logs what it would show).
    EXPECT_FALSE(session.logText().contains(QStringLiteral("alert (no screen)"))) << session.logText().toStdString();
    EXPECT_FALSE(session.status().value(QStringLiteral("modal")).toBool());
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
    EXPECT_EQ(session.app.exitCode(), 0);
}

// A file handed to a program with no library waits for the library the
// user then opens, and becomes a document there.
TEST(AppUi, AFileHandedWithoutALibraryGoesIntoTheLibraryOpenedNext)
{
    AppSession session(QStringLiteral("appui-waiting"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.setLocale(QStringLiteral("en_US.UTF-8"));
    const QString root = libraryWithDocuments(QStringLiteral("appui-waiting-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));

    const QString pdf = session.home + QStringLiteral("/Waiting invoice.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), pdf));
    EXPECT_EQ(session.run({pdf}, 30000).first, 0);
    EXPECT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    // The window asking for a library says that the file waits for it.
    const QString waiting =
        QStringLiteral("“Waiting invoice.pdf” waits to be imported: it goes into the library you create or open here.");
    EXPECT_TRUE(testsupport::spinUntil([&] { return session.windowTexts().contains(waiting); }, 30000))
        << session.windowTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(session.grab(QStringLiteral("app-first-launch-waiting.png")));

    EXPECT_EQ(session.run({root}, 30000).first, 0);
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            for (const QJsonValue &item : exportedItems(session)) {
                if (item.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Waiting invoice.pdf"))
                    return true;
            }
            return false;
        },
        120000));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// Files named in the shell's folder by a name with a colon, as a mail
// program saves a reply's attachment, are files, not links of a scheme
// "AW" or "Re": the first start imports one, a second start the other.
TEST(AppUi, AFileNameWithAColonHandedOnTheCommandLineIsImported)
{
    AppSession session(QStringLiteral("appui-colon"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    const QString root = libraryWithDocuments(QStringLiteral("appui-colon-lib"));
    ASSERT_FALSE(root.isEmpty());
    const struct
    {
        const char *name;
        bool firstStart;
    } rows[] = {{"AW:Rechnung.pdf", true}, {"Re:Angebot 2024.pdf", false}};
    session.workingDirectory = testsupport::freshDir(QStringLiteral("appui-colon-files"));
    for (const auto &row : rows)
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")),
                                session.workingDirectory + QLatin1Char('/') + QString::fromUtf8(row.name)));
    const auto imported = [&](const QString &title) {
        return testsupport::spinUntil(
            [&] {
                for (const QJsonValue &item : exportedItems(session))
                    if (item.toObject().value(QStringLiteral("title")).toString() == title)
                        return true;
                return false;
            },
            120000);
    };
    for (const auto &row : rows) {
        const QString name = QString::fromUtf8(row.name);
        SCOPED_TRACE(row.name);
        if (row.firstStart) {
            session.start({root, name});
            ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
        } else {
            EXPECT_EQ(session.run({name}, 30000).first, 0);
        }
        EXPECT_TRUE(imported(name));
    }
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// A command-line client that the session bus turns away, as it turns away
// every other user than the one it runs for, says so: it cannot tell
// whether the program runs, and must not say it does not.
TEST(AppUi, AClientTheSessionBusTurnsAwaySaysSo)
{
    const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    if (QProcess::execute(QStringLiteral("setpriv"), asNobody + QStringList{QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "running a client as another user needs root and setpriv";
    AppSession session(QStringLiteral("appui-otheruser"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    const QString root = libraryWithDocuments(QStringLiteral("appui-otheruser-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    for (const QStringList &command : {QStringList{QStringLiteral("export")},
                                       QStringList{QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("json"),
                                                   QStringLiteral("[]")}}) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        QProcess client;
        client.setProcessEnvironment(session.env);
        client.start(QStringLiteral("setpriv"), asNobody + QStringList{session.program} + command);
        ASSERT_TRUE(client.waitForFinished(60000));
        const QByteArray err = client.readAllStandardError();
        EXPECT_NE(client.exitCode(), 0);
        EXPECT_TRUE(client.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(err.contains("Tavrel is not running.")) << err.toStdString();
        EXPECT_TRUE(err.contains("The session bus turned this program away")) << err.toStdString();
    }
    // Its own user's client still reaches it.
    EXPECT_EQ(session.run({QStringLiteral("export")}).first, 0);
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

namespace {

// A mail message that carries the given PDF as its one attachment.
QByteArray mailWithPdf(const QByteArray &pdf, const QString &fileName)
{
    QByteArray mail = "From: Supplier <billing@example.com>\r\n"
                      "To: Office <office@example.com>\r\n"
                      "Subject: Your invoice\r\n"
                      "Date: Tue, 01 Dec 2026 10:00:00 +0100\r\n"
                      "Message-ID: <invoice-42@example.com>\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                      "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease find the invoice attached.\r\n"
                      "--b1\r\nContent-Type: application/pdf; name=\"" + fileName.toUtf8() + "\"\r\n"
                      "Content-Disposition: attachment; filename=\"" + fileName.toUtf8() + "\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = pdf.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        mail += encoded.mid(at, 76) + "\r\n";
    mail += "--b1--\r\n";
    return mail;
}

QJsonArray exportedItems(AppSession &session)
{
    const auto [code, json] = session.run({QStringLiteral("export")});
    if (code != 0)
        return {};
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray();
}

bool hasDocument(const QJsonArray &items, const QString &title, const QString &gross)
{
    for (const QJsonValue &item : items) {
        const QJsonObject doc = item.toObject();
        if (doc.value(QStringLiteral("title")).toString() == title
            && doc.value(QStringLiteral("amounts")).toObject().value(QStringLiteral("gross")).toString() == gross)
            return true;
    }
    return false;
}

} // namespace

TEST(AppUi, ImportsAPdfAndAMailFromTheCommandLineAndKeepsThemAcrossAStart)
{
    AppSession session(QStringLiteral("appui-import"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const QString root = libraryWithDocuments(QStringLiteral("appui-import-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    QFile sample(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray pdf = sample.readAll();
    const QString pdfPath = session.home + QStringLiteral("/Rechnung 4711.pdf");
    const QString mailPath = session.home + QStringLiteral("/invoice.eml");
    for (const auto &[path, bytes] : {std::pair{pdfPath, pdf}, std::pair{mailPath, mailWithPdf(pdf, QStringLiteral("mailed-invoice.pdf"))}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    for (const auto &[type, value] : {std::pair{QStringLiteral("path"), pdfPath}, std::pair{QStringLiteral("mail"), mailPath}}) {
        const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), type, value}, 120000);
        ASSERT_EQ(code, 0) << type.toStdString() << ": " << answer.toStdString();
        const QJsonObject outcome = QJsonDocument::fromJson(answer).object();
        EXPECT_EQ(outcome.value(QStringLiteral("imported")).toInt(), 1) << answer.toStdString();
        EXPECT_TRUE(outcome.value(QStringLiteral("errors")).toArray().isEmpty()) << answer.toStdString();
    }

    const QJsonArray items = exportedItems(session);
    ASSERT_EQ(items.size(), 4) << QJsonDocument(items).toJson().toStdString();
    // The values recognised on the way in, as stored on the documents.
    EXPECT_TRUE(hasDocument(items, QStringLiteral("Rechnung 4711.pdf"), QStringLiteral("4213.81")))
        << QJsonDocument(items).toJson().toStdString();
    EXPECT_TRUE(hasDocument(items, QStringLiteral("mailed-invoice.pdf"), QStringLiteral("4213.81")))
        << QJsonDocument(items).toJson().toStdString();

    const QString plistFile = session.home + QStringLiteral("/all.plist");
    const auto [plistCode, plistText] = session.run(
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("plist"), QStringLiteral("--file"), plistFile});
    ASSERT_EQ(plistCode, 0) << plistText.toStdString();
    QFile written(plistFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray plistBytes = written.readAll();
    plist_t plistRoot = nullptr;
    plist_from_memory(plistBytes.constData(), static_cast<uint32_t>(plistBytes.size()), &plistRoot);
    ASSERT_TRUE(plistRoot);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(plistRoot, "items")), 4u);
    plist_free(plistRoot);
    EXPECT_TRUE(plistBytes.contains("mailed-invoice.pdf"));

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_EQ(session.app.exitCode(), 0);

    // Started again, the library holds the same documents.
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const QJsonArray again = exportedItems(session);
    EXPECT_EQ(again.size(), 4);
    EXPECT_TRUE(hasDocument(again, QStringLiteral("Rechnung 4711.pdf"), QStringLiteral("4213.81")));
    EXPECT_TRUE(hasDocument(again, QStringLiteral("mailed-invoice.pdf"), QStringLiteral("4213.81")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This device's status file of the one library the session opened.
QString statusFileOf(const AppSession &session)
{
    QDirIterator it(session.home + QStringLiteral("/xdg_data_home"), {QStringLiteral("status-*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// A transaction file of the client that names one of its own assets.
bool transactionNamesOwnAsset(const QString &root, const QString &clientId)
{
    QDirIterator it(root + QStringLiteral("/transactions/") + clientId, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (fileBytes(it.next()).contains(("asset:///" + clientId + "/").toUtf8()))
            return true;
    return false;
}

QString importFile(AppSession &session, const QString &path)
{
    const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), path}, 120000);
    if (code != 0)
        return QString::fromUtf8(answer);
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("imported")).toInt() == 1 ? QString()
                                                                                                   : QString::fromUtf8(answer);
}

} // namespace

// Killed right after an import's asset and the transaction naming it were
// written, before the status file with the asset counter was: the state on
// disk is the old status beside the new files (put back here, so the moment
// is exact). The next start's import must get a file of its own; every
// document's file reads back and the library verifies.
TEST(AppUi, KilledAfterAnImportTheNextImportKeepsTheFirstDocumentsFile)
{
    AppSession session(QStringLiteral("appui-kill"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const QString root = libraryWithDocuments(QStringLiteral("appui-kill-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    QString statusPath;
    QJsonObject statusBefore;
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            statusPath = statusFileOf(session);
            statusBefore = QJsonDocument::fromJson(fileBytes(statusPath)).object();
            return statusBefore.value(QStringLiteral("initialSyncComplete")).toBool();
        },
        60000));
    const QByteArray statusBytes = fileBytes(statusPath);
    const QString clientId = statusBefore.value(QStringLiteral("localClientId")).toString();
    ASSERT_FALSE(clientId.isEmpty());

    const QString first = session.home + QStringLiteral("/first.pdf");
    const QString second = session.home + QStringLiteral("/second.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), first));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")), second));
    EXPECT_EQ(importFile(session, first), QString());
    ASSERT_TRUE(testsupport::spinUntil([&] { return transactionNamesOwnAsset(root, clientId); }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(session.app.processId()), SIGKILL), 0);
    ASSERT_TRUE(session.app.waitForFinished(60000));
    tavrel::storage::qzAtomicWriteFile(statusPath, statusBytes);

    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_EQ(importFile(session, second), QString());
    EXPECT_EQ(exportedItems(session).size(), 4);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    librarytest::Device checker(QStringLiteral("appui-kill-checker"));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(checker, root);
    ASSERT_TRUE(opened.library && opened.library->isReady());
    tavrel::storage::QzLibraryAssets reader(root);
    reader.setStorage(opened.library->storage());
    int withAsset = 0;
    for (tavrel::model::DocumentSchema *doc : opened.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted())) {
        if (doc->asset().isEmpty())
            continue;
        ++withAsset;
        EXPECT_TRUE(reader.qzAssetDataForUrl(doc->asset())) << doc->title().toStdString();
    }
    EXPECT_EQ(withAsset, 2);
    const auto result = librarytest::verifyLibrary(*opened.library);
    EXPECT_TRUE(result.conflictingReferences.isEmpty());
    EXPECT_EQ(result.assetChecksumMismatches, 0);
    opened.library->close();
}

// The device's data disk is full while the started program imports: the
// scripting answer carries the failed save and the user is told. The import
// left nothing unsaved behind, so Quit, still on the full disk, asks nothing
// and ends; the next start lists the documents that were saved.
TEST(AppUi, AFullDataDiskFailsTheImportVisiblyAndQuitEndsWithoutTheDocument)
{
    AppSession session(QStringLiteral("appui-full"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    testsupport::SmallDisk disk(session.home + QStringLiteral("/xdg_data_home"), 32 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString root = libraryWithDocuments(QStringLiteral("appui-full-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    // The opening's own change (the library's currency, first set here) goes
    // out in a transaction file whose versions the engine then saves into the
    // store: a disk filled before that save leaves it unsaved, which rightly
    // keeps the library open at Quit. The status file counts the file only
    // once that save is done.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            const QJsonObject status = QJsonDocument::fromJson(fileBytes(statusFileOf(session))).object();
            const QString client = status.value(QStringLiteral("localClientId")).toString();
            if (!status.value(QStringLiteral("initialSyncComplete")).toBool() || client.isEmpty())
                return false;
            int files = 0;
            for (QDirIterator it(root + QStringLiteral("/transactions/") + client, QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext(); it.next())
                ++files;
            return files > 0 && status.value(QStringLiteral("localIndex")).toInt() == files;
        },
        60000));
    ASSERT_TRUE(disk.fill());

    const QString pdf = session.home + QStringLiteral("/full.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), pdf));
    const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), pdf}, 120000);
    const QJsonObject outcome = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(outcome.value(QStringLiteral("imported")).toInt(), 0) << answer.toStdString();
    EXPECT_TRUE(answer.contains("could not be saved")) << answer.toStdString();
    EXPECT_TRUE(testsupport::spinUntil([&] { return session.logText().contains(QStringLiteral("alert (no screen): ")); }, 30000));

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000)) << session.logText().toStdString();
    EXPECT_EQ(session.app.exitCode(), 0);
    EXPECT_FALSE(session.logText().contains(QStringLiteral("question answered no (no screen): The latest changes")));

    disk.free();
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_EQ(exportedItems(session).size(), 2);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

namespace {

int filesUnder(const QString &folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

// The store refuses the imported document (the data disk is full) while the
// library's own folder has room: the answer says it was not saved, so the
// list must not show it, and the files the import had already written into
// the shared folder must go with it. Once the disk has room the program
// quits at once, and another installation finds only the saved documents
// and no file that none of them names.
TEST(AppUi, AFullDataDiskListsOnlyTheSavedDocumentsAndLeavesNoFilesBehind)
{
    AppSession session(QStringLiteral("appui-fullrest"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    testsupport::SmallDisk disk(session.home + QStringLiteral("/xdg_data_home"), 32 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString root = libraryWithDocuments(QStringLiteral("appui-fullrest-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    ASSERT_EQ(exportedItems(session).size(), 2);
    const QString assets = root + QStringLiteral("/assets");
    const int filesBefore = filesUnder(assets);
    ASSERT_TRUE(disk.fill());

    const QString pdf = session.home + QStringLiteral("/full.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), pdf));
    const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), pdf}, 120000);
    EXPECT_EQ(QJsonDocument::fromJson(answer).object().value(QStringLiteral("imported")).toInt(), 0) << answer.toStdString();
    EXPECT_TRUE(answer.contains("could not be saved")) << answer.toStdString();
    EXPECT_EQ(exportedItems(session).size(), 2);
    EXPECT_EQ(filesUnder(assets), filesBefore);

    disk.free();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_EQ(session.app.exitCode(), 0);
    EXPECT_FALSE(session.logText().contains(QStringLiteral("question answered no (no screen): The latest changes")));

    librarytest::Device peer(QStringLiteral("appui-fullrest-peer"));
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    EXPECT_EQ(other.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted()).size(), 2);
    const auto result = librarytest::verifyLibrary(*other.library);
    EXPECT_TRUE(result.orphanedAssets.isEmpty()) << result.orphanedAssets.values().join(QLatin1Char(' ')).toStdString();
    other.library->close();
}

// A change the store refuses (the data disk is full) keeps the library open
// when the program is asked to quit. Without a screen nobody sees the
// question, so the window itself says why the program goes on; once the
// disk has room the next Quit saves the change and ends.
TEST(AppUi, AQuitKeptOpenByAnUnsavedChangeSaysWhyInTheWindow)
{
    AppSession session(QStringLiteral("appui-keptopen"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    testsupport::SmallDisk disk(session.home + QStringLiteral("/xdg_data_home"), 32 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString root = libraryWithDocuments(QStringLiteral("appui-keptopen-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };
    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("settings:tab:general")); }, 20000));
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(press(QStringLiteral("switch-s.duplicateDetectionLabel")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return session.logText().contains(QStringLiteral("the store refused a save")); }, 30000));

    session.call(QStringLiteral("Quit"));
    const QString notice = QStringLiteral("Tavrel stays open: the latest changes to");
    EXPECT_TRUE(testsupport::spinUntil([&] { return session.windowTexts().join(u'|').contains(notice); }, 60000))
        << session.windowTexts().join(u'|').toStdString();
    EXPECT_EQ(session.app.state(), QProcess::Running);
    EXPECT_TRUE(session.grab(QStringLiteral("app-kept-open-notice.png")));

    disk.free();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_EQ(session.app.exitCode(), 0);
}

// A kill in the middle of an import batch: the next start removes the
// documents whose import never stored a file (everywhere, through the sync),
// imports their sources again, and leaves in the shared folder only files
// a document names, with no partial ones. A sealed library is unlocked at
// each start as its user does, typing the password into the prompt.
class AppUiImportKill : public ::testing::TestWithParam<bool>
{
};

TEST_P(AppUiImportKill, AKillDuringAnImportBatchLeavesNoHalfMadeDocumentsBehind)
{
    const bool sealed = GetParam();
    const QString name = QStringLiteral("appui-import-kill") + (sealed ? QStringLiteral("-sealed") : QString());
    const QString password = sealed ? QStringLiteral("correct horse") : QString();
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const QString root = libraryWithDocuments(name + QStringLiteral("-lib"), password);
    ASSERT_FALSE(root.isEmpty());
    if (sealed) {
        ASSERT_TRUE(session.useKeyboardScreen());
        // The prompt is waited for by its words.
        session.setLocale(QStringLiteral("en_US.UTF-8"));
        // On a screen the start after the kill would ask first whether crash
        // reports may be sent; this user said no before.
        tavrel::foundation::QzUserDefaults(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"))
            .setValue(QStringLiteral("CrashReportConsent"), false);
    }
    const auto startAndUnlock = [&] { return appuitest::startAndUnlock(session, root, password); };
    ASSERT_TRUE(startAndUnlock());

    QFile sample(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray pdf = sample.readAll();
    const QString folder = testsupport::freshDir(QStringLiteral("appui-import-kill-in"));
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        QFile file(folder + QStringLiteral("/copy-%1.pdf").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf + QByteArray::number(i)); // a file of its own each, not a duplicate
    }
    QProcess client;
    client.setProcessEnvironment(session.env);
    client.start(QString::fromUtf8(TAVREL_APP_BINARY), {QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), folder});
    const auto storedFiles = [&] {
        QStringList files;
        QDirIterator it(root + QStringLiteral("/assets"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    // Killed once the batch has stored its first file: the imports running
    // beside it have made their documents and not stored theirs yet.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !storedFiles().isEmpty(); }, 120000));
    ASSERT_EQ(::kill(static_cast<pid_t>(session.app.processId()), SIGKILL), 0);
    ASSERT_TRUE(session.app.waitForFinished(30000));
    client.kill();
    client.waitForFinished(10000);

    // The imports the run left unfinished, as its journal names them.
    const QStringList interrupted = appuitest::interruptedImports(session.home);
    ASSERT_FALSE(interrupted.isEmpty());

    // Another installation reading the shared folder now finds none of the
    // documents the killed run was still making: what it learns is never
    // taken back.
    librarytest::Device early(name + QStringLiteral("-early"));
    {
        librarytest::OpenedLibrary before = librarytest::openLibrary(early, root, sealed ? QStringList{password} : QStringList{});
        ASSERT_TRUE(before.library && before.library->isReady());
        ASSERT_TRUE(librarytest::syncUntil(*before.library, [] { return true; }));
        for (auto *doc : before.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted()))
            EXPECT_FALSE(doc->asset().isEmpty() && interrupted.contains(doc->title())) << doc->title().toStdString();
        before.library->close();
    }

    ASSERT_TRUE(startAndUnlock());
    // Their sources were handed to the import again, which stored their files.
    QJsonArray items;
    EXPECT_TRUE(testsupport::spinUntil([&] {
        items = exportedItems(session);
        return std::all_of(interrupted.begin(), interrupted.end(), [&](const QString &title) {
            return std::any_of(items.begin(), items.end(), [&](const QJsonValue &item) {
                const QJsonObject doc = item.toObject();
                return doc.value(QStringLiteral("title")).toString() == title && doc.value(QStringLiteral("assetUrl")).isString();
            });
        });
    }, 180000)) << interrupted.join(QLatin1Char(',')).toStdString() << "\n" << QJsonDocument(items).toJson().toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    // What another installation reads from the shared folder.
    librarytest::Device reader(name + QStringLiteral("-reader"));
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(reader, root, sealed ? QStringList{password} : QStringList{});
    ASSERT_TRUE(opened.library && opened.library->isReady());
    ASSERT_TRUE(librarytest::syncUntil(*opened.library, [] { return true; }));
    const auto storage = opened.library->storage();
    QSet<QString> named;
    QStringList titles;
    for (auto *doc : opened.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate::truePredicate())) {
        if (doc->qzIsDeleted())
            continue;
        titles << doc->title();
        if (!doc->title().startsWith(QLatin1String("copy-")))
            continue;
        EXPECT_FALSE(doc->asset().isEmpty()) << doc->title().toStdString();
        for (const QString &asset : {doc->asset(), doc->assetOriginal()})
            if (const auto info = tavrel::storage::assetInfoFromAssetUrl(asset))
                named << QFileInfo(storage->fileUrl(storage->numberedPath(QStringLiteral("assets"), info->clientId, info->index)))
                             .canonicalFilePath();
    }
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size()) << titles.join(QLatin1Char(',')).toStdString();
    QSet<QString> present;
    for (const QString &file : storedFiles())
        present << QFileInfo(file).canonicalFilePath();
    EXPECT_EQ(present, named);
    // Every line carries only keys the transaction format knows.
    for (const QString &client : storage->qzStorageClientIdList()) {
        const std::optional<qint64> last = storage->lastNumberedIndex(QStringLiteral("transactions"), client);
        for (qint64 index = 0; last && index <= *last; ++index) {
            const auto file = storage->readTransactionFile(client, index);
            if (!file)
                continue;
            for (const QJsonValue &line : tavrel::storage::parseTransactionFile(file->first, true).lines)
                EXPECT_FALSE(line.toObject().contains(QStringLiteral("_purged")))
                    << client.toStdString() << " " << index << ": " << QJsonDocument(line.toObject()).toJson().toStdString();
        }
    }
    opened.library->close();
}

INSTANTIATE_TEST_SUITE_P(Access, AppUiImportKill, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Sealed" : "Plain"); });

// Interchange files handed over by a second start that once ended the
// running instance: nested far deeper than any real one (in either format),
// holding a NUL in a text, or a few bytes that a reader copying what they
// share turns into more values than the memory holds. Each is refused with
// the reason in the log, and the instance goes on.
TEST(AppUi, HandedInterchangeFilesThatOnceCrashedAreRefused)
{
    AppSession session(QStringLiteral("appui-deep"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const QString root = libraryWithDocuments(QStringLiteral("appui-deep-lib"));
    ASSERT_FALSE(root.isEmpty());
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    QFile withNul(testsupport::dataPath(QStringLiteral("plist/text-with-nul.plist")));
    ASSERT_TRUE(withNul.open(QIODevice::ReadOnly));
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString logged; // %1 is the file's path
    };
    const QString tooDeep = QStringLiteral("Failed to import from GrandTotal via %1: nested deeper than 512 levels");
    const Row rows[] = {
        {"xml", testsupport::nestedXmlPlist(100000), tooDeep},
        {"binary", testsupport::nestedBinaryPlist(100000), tooDeep},
        {"nul", withNul.readAll(), QStringLiteral("Failed to import from GrandTotal via %1: not a property list")},
        {"doubling", testsupport::doublingBinaryPlist(40),
         QStringLiteral("Failed to import from GrandTotal via %1: repeats its contents more often than its size allows")},
    };
    QStringList expected;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = session.home + QStringLiteral("/handed-%1.grandtotalimport").arg(QLatin1String(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        EXPECT_EQ(session.run({path}, 30000).first, 0);
        EXPECT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
        expected << row.logged.arg(path);
    }

    EXPECT_EQ(exportedItems(session).size(), 2);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
    const QString log = session.logText();
    for (const QString &line : expected)
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

namespace {

struct PromptLanguage
{
    const char *name;
    const char *locale;
    const char *title;
    const char *submit;
};

} // namespace

class AppUiPrompt : public ::testing::TestWithParam<PromptLanguage> {};

// The password prompt of a sealed library speaks the user's language, and
// nothing modal stands in front of it.
TEST_P(AppUiPrompt, ShowsItsTextsInTheUsersLanguage)
{
    const PromptLanguage &language = GetParam();
    librarytest::LibrarySpec spec;
    spec.password = QStringLiteral("correct horse");
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("appui-prompt-") + QString::fromLatin1(language.name), spec);
    AppSession session(QStringLiteral("appui-prompt-") + QString::fromLatin1(language.name));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.setLocale(QString::fromLatin1(language.locale));
    session.start({root});
    const QString title = QString::fromUtf8(language.title);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session.windowTexts().contains(title); }, 60000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    const QStringList texts = session.windowTexts();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(language.submit))) << texts.join(QLatin1Char('|')).toStdString();
    for (const QString &text : texts)
        EXPECT_FALSE(text.startsWith(QLatin1String("unlock."))) << text.toStdString();
    EXPECT_FALSE(session.status().value(QStringLiteral("modal")).toBool());
    EXPECT_TRUE(session.grab(QStringLiteral("app-prompt-%1.png").arg(QString::fromLatin1(language.name))));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

INSTANTIATE_TEST_SUITE_P(Languages, AppUiPrompt,
                         ::testing::Values(PromptLanguage{"en_US", "en_US.UTF-8", "Library Locked", "Unlock"},
                                           PromptLanguage{"de_DE", "de_DE.UTF-8", "Bibliothek gesperrt", "Entsperren"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class BadInfo { foreign, damaged };

struct FailedOpening
{
    const char *name;
    BadInfo info;
    bool libraryOpenBefore;
    const char *reason; // the start of what the alert says
};

QString libraryWithBadInfo(const QString &name, BadInfo kind)
{
    librarytest::LibrarySpec spec;
    if (kind == BadInfo::foreign)
        spec.workspaceType = QStringLiteral("otherapp");
    const QString root = librarytest::makeLibraryFolder(name, spec);
    if (kind == BadInfo::damaged) {
        QFile info(root + QStringLiteral("/info.json"));
        if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        info.write("{\"apiVersion\": 5, \"workspaceId\": ");
    }
    return root;
}

} // namespace

// A foreign info file is named as such; one that cannot be read at all
// gives the general sentence, followed by its cause.
constexpr const char *kForeign = "This folder is no Tavrel library, or its info file is damaged.";
// (the log writes a line break as a backslash and n)
constexpr const char *kUnreadable =
    "The library could not be opened.\\n\\nThe library's info file (info.json) is damaged.\\nThe library folder keeps a copy";

class AppUiFailedOpening : public ::testing::TestWithParam<FailedOpening> {};

// A folder that is no readable library leaves the user where they were:
// with the library that was open, else the first-launch window, and a
// reason in words.
TEST_P(AppUiFailedOpening, BringsBackTheWindowBeforeWithAReadableReason)
{
    const FailedOpening &row = GetParam();
    const QString name = QStringLiteral("appui-bad-") + QString::fromLatin1(row.name);
    const QString bad = libraryWithBadInfo(name, row.info);
    ASSERT_FALSE(bad.isEmpty());
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    QString good;
    if (row.libraryOpenBefore) {
        good = libraryWithDocuments(name + QStringLiteral("-good"));
        ASSERT_FALSE(good.isEmpty());
        session.start({good});
        ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, good); }));
        EXPECT_EQ(session.run({bad}, 30000).first, 0);
    } else {
        session.start({bad});
    }
    const QString reason = QString::fromUtf8(row.reason);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session.logText().contains(QStringLiteral("alert (no screen): ") + reason); },
                                       60000))
        << session.logText().toStdString();
    EXPECT_FALSE(session.logText().contains(QStringLiteral("alert (no screen): library.error")));
    if (row.libraryOpenBefore) {
        EXPECT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, good); }))
            << QJsonDocument(session.status()).toJson().toStdString();
    } else {
        EXPECT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }))
            << QJsonDocument(session.status()).toJson().toStdString();
    }
    EXPECT_TRUE(session.grab(QStringLiteral("app-failed-open-%1.png").arg(QString::fromLatin1(row.name))));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    if (row.libraryOpenBefore)
        expectClosedInOrder(session);
    else
        expectEndedWithoutLibrary(session);
}

INSTANTIATE_TEST_SUITE_P(Folders, AppUiFailedOpening,
                         ::testing::Values(FailedOpening{"foreign_at_start", BadInfo::foreign, false, kForeign},
                                           FailedOpening{"damaged_at_start", BadInfo::damaged, false, kUnreadable},
                                           FailedOpening{"foreign_over_open_library", BadInfo::foreign, true, kForeign},
                                           FailedOpening{"damaged_over_open_library", BadInfo::damaged, true, kUnreadable}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Unreadable { damaged, unsealed, missing };

struct OpeningAlert
{
    const char *name;
    Unreadable kind;
    const char *locale;
    const char *reason;   // what happened
    const char *recovery; // and what to do
};

// The log writes a line break as a backslash and n.
QString inWords(const QString &logged)
{
    QString text = logged;
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// The first line of the log that starts with the marker, from the marker on.
QString loggedAfter(const QString &log, const QString &marker)
{
    const qsizetype at = log.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype end = log.indexOf(QLatin1Char('\n'), at);
    return log.mid(at + marker.size(), end < 0 ? -1 : end - at - marker.size());
}

} // namespace

class AppUiOpeningAlert : public ::testing::TestWithParam<OpeningAlert> {};

// A library that cannot be opened for a reason the user can mend is
// refused with that reason in words, in the user's language, and what to
// do about it: a damaged info file, a library this computer has opened
// sealed whose info file has lost its encryption block, and one whose info
// file is not there.
TEST_P(AppUiOpeningAlert, SaysWhatHappenedAndWhatToDo)
{
    const OpeningAlert &row = GetParam();
    const QString name = QStringLiteral("appui-alert-") + QString::fromLatin1(row.name);
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    QString root;
    if (row.kind == Unreadable::damaged) {
        root = libraryWithBadInfo(name, BadInfo::damaged);
    } else if (row.kind == Unreadable::missing) {
        // A library package whose info file is not there (yet): a
        // synchronised folder half down.
        const QString made = librarytest::makeLibraryFolder(name);
        root = made + QStringLiteral(".tavrelhub");
        ASSERT_TRUE(QDir().rename(made, root));
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/info.json")));
    } else {
        // Opened once with its password on this computer, then its info
        // file comes back without the encryption block.
        librarytest::LibrarySpec spec;
        spec.password = QStringLiteral("correct horse");
        root = librarytest::makeLibraryFolder(name, spec);
        ASSERT_TRUE(session.useKeyboardScreen());
        ASSERT_TRUE(appuitest::startAndUnlock(session, root, *spec.password));
        session.call(QStringLiteral("Quit"));
        ASSERT_TRUE(session.app.waitForFinished(60000));
        for (const QString &file : {QStringLiteral("/info.json"), QStringLiteral("/.info.json")}) {
            QFile info(root + file);
            ASSERT_TRUE(info.open(QIODevice::ReadOnly));
            QJsonObject fields = QJsonDocument::fromJson(info.readAll()).object();
            info.close();
            ASSERT_TRUE(fields.contains(QStringLiteral("encryption")));
            fields.remove(QStringLiteral("encryption"));
            ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
            info.write(QJsonDocument(fields).toJson());
        }
    }
    ASSERT_FALSE(root.isEmpty());

    appuitest::XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb and openbox are needed";
    screen.showOn(session);
    session.setLocale(QString::fromLatin1(row.locale));
    session.start({root});
    const QString marker = QStringLiteral("#library Error: ");
    QString shown;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        shown = inWords(loggedAfter(session.logText(), marker));
        return !shown.isEmpty();
    }, 60000)) << session.logText().toStdString();
    // What the alert says, after the domain and code kept for support.
    const QString message = shown.mid(shown.indexOf(QLatin1Char('\n')) + 1);
    EXPECT_TRUE(message.contains(QString::fromUtf8(row.reason))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(row.recovery))) << message.toStdString();
    for (const char *code : {"decodeFailed", "encryptionRemoved", "ioFailed", "unterminated", "library.error"})
        EXPECT_FALSE(message.contains(QString::fromLatin1(code))) << message.toStdString();

    // The alert as the screen shows it: the window that has the focus once
    // the alert is up, which the window manager gives it.
    QString alert;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        if (!session.status().value(QStringLiteral("modal")).toBool())
            return false;
        const appuitest::XScreen::Answer active = screen.xdotool({QStringLiteral("getactivewindow")});
        const appuitest::XScreen::Answer pid = screen.xdotool({QStringLiteral("getwindowpid"), active.out});
        const appuitest::XScreen::Answer named = screen.xdotool({QStringLiteral("getwindowname"), active.out});
        alert = active.out;
        return active.code == 0 && pid.out == QString::number(session.app.processId())
               && named.out == QLatin1String("Tavrel") && screen.geometryOf(alert).height() > 0
               && screen.windowsOf(session.app.processId()).size() > 1;
    }, 60000));
    EXPECT_TRUE(screen.grab(alert, QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/app-opening-alert-%1.png")
                                                                      .arg(QString::fromLatin1(row.name))));
    ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, AppUiOpeningAlert,
    ::testing::Values(OpeningAlert{"damaged_en", Unreadable::damaged, "en_US.UTF-8",
                                   "The library's info file (info.json) is damaged.", "named .info.json"},
                      OpeningAlert{"damaged_de", Unreadable::damaged, "de_DE.UTF-8",
                                   "Die Info-Datei der Bibliothek (info.json) ist beschädigt.", "mit dem Namen .info.json"},
                      OpeningAlert{"unsealed_en", Unreadable::unsealed, "en_US.UTF-8",
                                   "no longer holds the password protection", "Restore info.json from a backup"},
                      OpeningAlert{"unsealed_de", Unreadable::unsealed, "de_DE.UTF-8",
                                   "enthält den Passwortschutz nicht mehr",
                                   "Stellen Sie info.json aus einer Sicherung wieder her"},
                      OpeningAlert{"missing_en", Unreadable::missing, "en_US.UTF-8",
                                   "A file of the library could not be read or written", "Make sure the library folder is complete"},
                      OpeningAlert{"missing_de", Unreadable::missing, "de_DE.UTF-8",
                                   "Eine Datei der Bibliothek konnte nicht gelesen oder geschrieben werden",
                                   "ob der Ordner der Bibliothek vollständig ist"}),
    [](const auto &info) { return std::string(info.param.name); });

// Closing the first-launch window ends the program in order, as Quit does:
// nothing stays behind without a window.
TEST(AppUi, ClosingTheFirstLaunchWindowQuits)
{
    AppSession session(QStringLiteral("appui-first-close"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    EXPECT_TRUE(session.grab(QStringLiteral("app-first-launch-window.png")));
    session.call(QStringLiteral("CloseWindow"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectEndedWithoutLibrary(session);
}

namespace {

// The program as an install puts it: the executable in <prefix>/bin, its
// desktop entry and icon under <prefix>/share.
QString installedCopy(const QString &name)
{
    const QString prefix = testsupport::freshDir(name);
    for (const QString &folder : {QStringLiteral("/bin"), QStringLiteral("/share/applications"),
                                  QStringLiteral("/share/icons/hicolor/scalable/apps")})
        QDir().mkpath(prefix + folder);
    const QString source = QString::fromUtf8(TAVREL_SOURCE_DIR) + QStringLiteral("/resources/desktop/");
    if (!QFile::copy(QString::fromUtf8(TAVREL_APP_BINARY), prefix + QStringLiteral("/bin/tavrel"))
        || !QFile::copy(source + QStringLiteral("de.brannock.tavrel.desktop"),
                        prefix + QStringLiteral("/share/applications/de.brannock.tavrel.desktop"))
        || !QFile::copy(source + QStringLiteral("tavrel.svg"), prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/tavrel.svg")))
        return {};
    return prefix;
}

bool showsWindow(const QJsonObject &status, const QString &name)
{
    return status.value(QStringLiteral("windows")).toArray().contains(name);
}

} // namespace

// An installed program offers its desktop entry once, in a window of its
// own that blocks nothing, and not while a password prompt waits.
TEST(AppUi, AnInstalledProgramOffersItsDesktopEntryWithoutBlockingThePrompt)
{
    const QString prefix = installedCopy(QStringLiteral("appui-installed"));
    ASSERT_FALSE(prefix.isEmpty());
    librarytest::LibrarySpec spec;
    spec.password = QStringLiteral("correct horse");
    const QString sealed = librarytest::makeLibraryFolder(QStringLiteral("appui-installed-sealed"), spec);
    const QString plain = libraryWithDocuments(QStringLiteral("appui-installed-plain"));
    ASSERT_FALSE(plain.isEmpty());
    AppSession session(QStringLiteral("appui-installed"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.program = prefix + QStringLiteral("/bin/tavrel");
    session.setLocale(QStringLiteral("en_US.UTF-8"));

    session.start({sealed});
    ASSERT_TRUE(testsupport::spinUntil([&] { return session.windowTexts().contains(QStringLiteral("Library Locked")); }, 60000));
    // Time for the offer to come up, were it not waiting: the main loop has
    // answered a call after the start-up's own turn.
    const QJsonObject prompting = session.status();
    EXPECT_FALSE(prompting.value(QStringLiteral("modal")).toBool());
    EXPECT_FALSE(showsWindow(prompting, QStringLiteral("desktopEntryOffer")))
        << QJsonDocument(prompting).toJson().toStdString();

    // Once the library that is opened instead is ready, the offer comes.
    EXPECT_EQ(session.run({plain}, 30000).first, 0);
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, plain); }));
    EXPECT_TRUE(session.waitFor([](const QJsonObject &s) { return showsWindow(s, QStringLiteral("desktopEntryOffer")); }))
        << QJsonDocument(session.status()).toJson().toStdString();
    EXPECT_FALSE(session.status().value(QStringLiteral("modal")).toBool());
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// A program run from its build folder has no entry to offer.
TEST(AppUi, TheBuildFolderProgramOffersNoDesktopEntry)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-notinstalled"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-notinstalled"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_FALSE(showsWindow(session.status(), QStringLiteral("desktopEntryOffer")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(session.home + QStringLiteral("/xdg_data_home/applications/de.brannock.tavrel.desktop")));
}

class AppUiNoDisplay : public ::testing::TestWithParam<const char *> {};

// Help and version answer in a shell without any display.
TEST_P(AppUiNoDisplay, AnswersWithoutAWindowSystem)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(var));
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(TAVREL_APP_BINARY), {QString::fromLatin1(GetParam())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().contains("Tavrel"));
}

INSTANTIATE_TEST_SUITE_P(Options, AppUiNoDisplay, ::testing::Values("--version", "-v", "--help", "-h"),
                         [](const auto &info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// JSON records keep every digit of their amounts, and the answer counts
// the documents they became.
TEST(AppUi, ImportsJsonRecordsWithExactAmountsAndCountsThem)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-json"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-json"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const QString records = QStringLiteral(
        R"([{"title": "Large gross", "amountsOriginal": {"currency": "EUR", "gross": 12345678901234567.89}},)"
        R"( {"title": "Small gross", "amountsOriginal": {"currency": "EUR", "gross": 0.1}}])");
    const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("json"), records});
    EXPECT_EQ(code, 0) << answer.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(answer).object().value(QStringLiteral("imported")).toInt(), 2) << answer.toStdString();
    QHash<QString, QString> grossByTitle;
    for (const QJsonValue &item : exportedItems(session)) {
        const QJsonObject doc = item.toObject();
        grossByTitle.insert(doc.value(QStringLiteral("title")).toString(),
                            doc.value(QStringLiteral("amountsOriginal")).toObject().value(QStringLiteral("gross")).toString());
    }
    EXPECT_EQ(grossByTitle.value(QStringLiteral("Large gross")), QStringLiteral("12345678901234567.89"));
    EXPECT_EQ(grossByTitle.value(QStringLiteral("Small gross")), QStringLiteral("0.1"));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

// A record names the document it is for by "id". The user's own script
// updates that document (its "onDuplicate…" keys steering the update) or
// makes it with that uid; a JSON file handed to the program may come from
// anywhere, so its records only ever make new documents beside the others.
struct JsonRecordRow
{
    const char *name;
    bool handedAsFile;
    const char *record;    // %1 is the uid of "Office chairs"
    const char *namedUid;  // the document the record names; %1 as above
    int documentsAfter;
    const char *namedTitle; // that document's title afterwards
    bool chairsInTrash = false; // "Office chairs" was deleted before
};

// Moves the library's document of that title to the trash; its uid.
QString trashDocument(const QString &root, const QString &title)
{
    librarytest::Device device(QStringLiteral("trash-maker"));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    QString uid;
    for (auto *doc : opened.library->moc()->qzFetch(u"DocumentSchema"))
        if (auto *document = static_cast<tavrel::model::DocumentSchema *>(doc); document->title() == title) {
            uid = document->uid();
            document->setQzIsDeleted(true);
        }
    opened.library->saveDocument();
    opened.library->close();
    return uid;
}

class AppUiJsonRecords : public ::testing::TestWithParam<JsonRecordRow> {};

TEST_P(AppUiJsonRecords, TheScriptUpdatesTheNamedDocumentAHandedFileNever)
{
    const JsonRecordRow &row = GetParam();
    const QString name = QStringLiteral("appui-jsonid-") + QString::fromLatin1(row.name);
    const QString root = libraryWithDocuments(name);
    ASSERT_FALSE(root.isEmpty());
    const QString trashed = row.chairsInTrash ? trashDocument(root, QStringLiteral("Office chairs")) : QString();
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const auto byId = [&] {
        QHash<QString, QString> titles;
        for (const QJsonValue &item : exportedItems(session))
            titles.insert(item[QStringLiteral("id")].toString(), item[QStringLiteral("title")].toString());
        return titles;
    };
    const QString chairs = row.chairsInTrash ? trashed : byId().key(QStringLiteral("Office chairs"));
    ASSERT_FALSE(chairs.isEmpty());
    const QString record = QString::fromLatin1(row.record).arg(chairs);
    if (row.handedAsFile) {
        const QString path = session.home + QStringLiteral("/records.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(record.toUtf8());
        file.close();
        EXPECT_EQ(session.run({path}, 30000).first, 0);
        ASSERT_TRUE(testsupport::spinUntil([&] { return byId().size() == row.documentsAfter; }, 60000));
    } else {
        const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("json"), record});
        EXPECT_EQ(code, 0) << answer.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(answer).object().value(QStringLiteral("imported")).toInt(), 1) << answer.toStdString();
    }
    const QHash<QString, QString> titles = byId();
    EXPECT_EQ(titles.size(), row.documentsAfter);
    EXPECT_EQ(titles.value(QString::fromLatin1(row.namedUid).arg(chairs)), QString::fromLatin1(row.namedTitle));
    EXPECT_EQ(titles.values().count(QStringLiteral("Train tickets")), 1);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AppUiJsonRecords,
    ::testing::Values(
        JsonRecordRow{"scriptUpdates", false, R"({"id": "%1", "title": "Desk chairs"})", "%1", 2, "Desk chairs"},
        JsonRecordRow{"scriptSkipsWhenAsked", false, R"({"id": "%1", "title": "Desk chairs", "onDuplicateSkip": true})", "%1",
                      2, "Office chairs"},
        JsonRecordRow{"scriptMakesTheNamedUid", false, R"([{"id": "lamp-from-a-script", "title": "Lamp"}])",
                      "lamp-from-a-script", 3, "Lamp"},
        JsonRecordRow{"handedFileMakesANewOne", true, R"({"id": "%1", "title": "Desk chairs"})", "%1", 3, "Office chairs"},
        JsonRecordRow{"scriptBringsBackFromTheTrash", false, R"({"id": "%1", "title": "Desk chairs"})", "%1", 2, "Desk chairs",
                      true}),
    [](const auto &info) { return std::string(info.param.name); });

// A value above the cap of one scripting command is refused at once, by
// the client before the bus carries it and by the service for a caller of
// its own; the service keeps answering.
TEST(AppUi, RefusesAValueAboveTheCapAndKeepsAnswering)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-cap"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-cap"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    const QByteArray large(33 * 1024 * 1024, 'x');
    const QString file = session.home + QStringLiteral("/large.eml");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(large), large.size());
    }
    const AppSession::Finished client =
        session.runToEnd({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("mail"), file});
    EXPECT_GT(client.code, 0);
    EXPECT_TRUE(client.err.contains("larger than 32 MiB")) << client.err.toStdString();

    // Just below what the bus library reads in one message: such a call
    // once stopped the service from reading anything after it.
    const QByteArray huge(63 * 1024 * 1024, 'x');
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Import"));
    message.setArguments({QVariantMap{{QStringLiteral("type"), QStringLiteral("mail")}, {QString(), huge}}});
    const QDBusMessage reply = session.connection().call(message, QDBus::Block, 60000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("larger than 32 MiB"))) << reply.errorMessage().toStdString();

    const QDBusMessage ping = session.connection().call(
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, 10000);
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    EXPECT_TRUE(isReadyOn(session.status(), root));
    EXPECT_EQ(exportedItems(session).size(), 2);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// A caller that left before its call was read is refused for what it is:
// one the bus can no longer name, not a call from another user.
TEST(AppUi, ACallerThatLeftIsNotTakenForAnotherUser)
{
    const QString root = libraryWithDocuments(QStringLiteral("appui-left"));
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("appui-left"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    // The program is held while a caller sends its call and is ended, so
    // that the call reaches the program only after its sender has gone.
    const auto names = [&] { return session.connection().interface()->registeredServiceNames().value(); };
    // A monitor of the bus (which owns no name once it monitors) tells when
    // the bus has passed the call on: the caller is ended only then, not
    // while it has merely connected.
    QProcess monitor;
    monitor.setProcessEnvironment(session.env);
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"),
                   QStringLiteral("type='method_call',interface='%1',member='Status'").arg(kInterface)});
    QByteArray monitored;
    const auto monitorSays = [&](const QByteArray &text) {
        return testsupport::spinUntil(
            [&] {
                monitored += monitor.readAllStandardOutput();
                return monitored.contains(text);
            },
            20000);
    };
    ASSERT_TRUE(monitor.waitForStarted(30000)) << "dbus-monitor is needed (package dbus)";
    ASSERT_TRUE(monitorSays("member=NameLost")) << monitored.toStdString();
    const QStringList before = names();
    const auto pid = static_cast<pid_t>(session.app.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QProcess caller;
    caller.setProcessEnvironment(session.env);
    caller.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                               QStringLiteral("--dest=") + kService, kPath, kInterface + QStringLiteral(".Status")});
    const bool started = caller.waitForStarted(30000);
    const bool joined = started && testsupport::spinUntil([&] { return names().size() > before.size(); }, 20000);
    const bool passedOn = joined && monitorSays("member=Status");
    caller.kill();
    caller.waitForFinished(30000);
    const bool gone = testsupport::spinUntil([&] { return names() == before; }, 20000);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(started) << "dbus-send is needed (package dbus)";
    ASSERT_TRUE(joined);
    ASSERT_TRUE(passedOn) << monitored.toStdString();
    ASSERT_TRUE(gone);

    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return session.logText().contains(QStringLiteral("Scripting call refused: the bus could not name the user")); },
        20000))
        << session.logText().toStdString();
    EXPECT_FALSE(session.logText().contains(QStringLiteral("another user")));
    EXPECT_TRUE(isReadyOn(session.status(), root));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

namespace {

// The started program with its test controls, on a fresh home.
struct CreatingSession
{
    explicit CreatingSession(const QString &name, const char *locale) : session(name)
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.setLocale(QString::fromLatin1(locale));
    }
    bool press(const QString &name) { return session.call(QStringLiteral("Press"), {name}).toBool(); }
    bool type(const QString &field, const QString &text)
    {
        return session.call(QStringLiteral("SetText"), {field, text}).toBool();
    }
    bool windowShown(const QString &name)
    {
        return session.waitFor([&](const QJsonObject &s) { return s.value(QStringLiteral("windows")).toArray().contains(name); });
    }
    // Creates a library through the first-launch window's offer; the panel
    // is grabbed just before it is confirmed.
    bool createFromFirstLaunch(const QString &folder, const QString &name, const std::optional<QString> &password,
                               const QString &grab)
    {
        if (!press(QStringLiteral("createLibraryButton")) || !windowShown(QStringLiteral("libraryCreateDialog")))
            return false;
        if (!type(QStringLiteral("libraryFolder"), folder) || !type(QStringLiteral("libraryName"), name))
            return false;
        if (password) {
            if (!press(QStringLiteral("useEncryption")))
                return false;
            // The password fields appear with the switch.
            if (!testsupport::spinUntil([&] { return type(QStringLiteral("password"), *password); }, 10000)
                || !type(QStringLiteral("passwordConfirm"), *password))
                return false;
        }
        return settledGrab(grab) && press(QStringLiteral("createConfirm"));
    }
    // A grab once the window has stopped changing (the strength meter moves
    // to its value in a short animation).
    bool settledGrab(const QString &name)
    {
        const QString path = QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name;
        QImage previous;
        return testsupport::spinUntil(
            [&] {
                if (!session.grab(name))
                    return false;
                const QImage now(path);
                const bool settled = !now.isNull() && now == previous;
                previous = now;
                return settled;
            },
            10000);
    }
    bool unlock(const QString &password)
    {
        if (!testsupport::spinUntil([&] { return session.windowTexts().contains(QStringLiteral("Unlock")); }, 60000))
            return false;
        return type(QStringLiteral("Password"), password) && press(QStringLiteral("Unlock"));
    }
    AppSession session;
};

// The settings line of a library's first transaction (plain libraries only).
QJsonObject firstSettingsLine(const QString &root)
{
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(root));
    if (!info || !info->createClientId)
        return {};
    QFile file(root + QStringLiteral("/transactions/") + *info->createClientId + QStringLiteral("/1/0.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.size() > 1 ? QJsonDocument::fromJson(lines[1]).object() : QJsonObject();
}

} // namespace

// A new user's road under a German locale: the first-launch window offers
// a new library, the panel creates it with the locale's currency and rates,
// and it opens in its window.
TEST(AppUi, CreatesAPlainLibraryFromTheFirstLaunchWindow)
{
    CreatingSession creating(QStringLiteral("appui-create-plain"), "de_DE.UTF-8");
    AppSession &session = creating.session;
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    const QStringList offers = session.windowTexts();
    EXPECT_TRUE(offers.contains(QStringLiteral("Bibliothek anlegen…"))) << offers.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(offers.contains(QStringLiteral("Demo-Bibliothek anlegen…")));
    EXPECT_TRUE(session.grab(QStringLiteral("app-first-launch-create.png")));

    const QString folder = testsupport::freshDir(QStringLiteral("appui-create-plain-place"));
    ASSERT_TRUE(creating.createFromFirstLaunch(folder, QStringLiteral("Books.tavrelhub"), std::nullopt,
                                               QStringLiteral("app-create-panel-plain.png")));
    const QString root = folder + QStringLiteral("/Books.tavrelhub");
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_FALSE(session.status().value(QStringLiteral("firstLaunch")).toBool());
    EXPECT_TRUE(session.grab(QStringLiteral("app-created-plain.png")));
    const QJsonObject settings = firstSettingsLine(root);
    EXPECT_EQ(settings.value(QLatin1String("sCurrency")).toString(), QStringLiteral("EUR"));
    EXPECT_EQ(settings.value(QLatin1String("sTaxRates")).toObject().keys(), (QStringList{QStringLiteral("19"), QStringLiteral("7")}));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// A sealed library made in the panel opens at once, without asking again
// for the password just typed; after a restart it asks, and the password
// unlocks it.
TEST(AppUi, CreatesASealedLibraryThatItsPasswordUnlocksAfterARestart)
{
    const QString password = QStringLiteral("correct horse battery staple");
    CreatingSession creating(QStringLiteral("appui-create-sealed"), "en_US.UTF-8");
    AppSession &session = creating.session;
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    const QString folder = testsupport::freshDir(QStringLiteral("appui-create-sealed-place"));
    ASSERT_TRUE(creating.createFromFirstLaunch(folder, QStringLiteral("Sealed"), password,
                                               QStringLiteral("app-create-panel-sealed.png")));
    // The panel adds the package extension the name lacked.
    const QString root = folder + QStringLiteral("/Sealed.tavrelhub");
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }, 30000));
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(root));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->encryption);
    EXPECT_FALSE(session.logText().contains(QStringLiteral("Library is encrypted, requesting password")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);

    session.start({root});
    ASSERT_TRUE(creating.unlock(password));
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_TRUE(session.grab(QStringLiteral("app-created-sealed-unlocked.png")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

namespace {

struct XReturnRow
{
    const char *name;
    const char *locale;
    bool sealed;
    const char *typed;
    const char *title; // the panel's, in the language of the locale
    friend void PrintTo(const XReturnRow &row, std::ostream *os) { *os << row.name; }
};

class AppUiRateReturn : public ::testing::TestWithParam<XReturnRow>
{
};

} // namespace

// On an X screen, a rate typed into the panel's field of a new tax rate and
// Return make no library: the panel stays, and nothing is written.
TEST_P(AppUiRateReturn, ReturnTypedInTheRateFieldCreatesNothing)
{
    const XReturnRow &row = GetParam();
    CreatingSession creating(QStringLiteral("appui-rate-return-") + QString::fromLatin1(row.name), row.locale);
    AppSession &session = creating.session;
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    ASSERT_TRUE(session.useXScreen()) << "Xvfb is needed (package xvfb)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    ASSERT_TRUE(creating.press(QStringLiteral("createLibraryButton")));
    ASSERT_TRUE(creating.windowShown(QStringLiteral("libraryCreateDialog")));
    const QString folder = testsupport::freshDir(QStringLiteral("appui-rate-return-place-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryFolder"), folder));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryName"), QStringLiteral("Rates.tavrelhub")));
    const QString password = QStringLiteral("correct horse battery staple");
    if (row.sealed) {
        ASSERT_TRUE(creating.press(QStringLiteral("useEncryption")));
        ASSERT_TRUE(testsupport::spinUntil([&] { return creating.type(QStringLiteral("password"), password); }, 10000));
        ASSERT_TRUE(creating.type(QStringLiteral("passwordConfirm"), password));
    }
    // The cursor into the rate field; what follows is typed on the screen.
    ASSERT_TRUE(creating.type(QStringLiteral("taxRateInput"), QString()));
    ASSERT_TRUE(session.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QLatin1Char('^') + QString::fromUtf8(row.title) + QLatin1Char('$'),
                                 QStringLiteral("windowfocus"), QStringLiteral("--sync")}))
        << "xdotool is needed (package xdotool)";
    EXPECT_TRUE(creating.settledGrab(QStringLiteral("app-create-panel-x-return-%1.png").arg(QString::fromLatin1(row.name))));
    ASSERT_TRUE(session.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                 QString::fromUtf8(row.typed)}));
    // Return, then Escape, which closes the panel without creating: keys
    // reach the program in the order typed, so once the panel is gone the
    // Return before it has done all it did.
    ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("Escape")}));
    ASSERT_TRUE(session.waitFor(
        [](const QJsonObject &s) { return !s.value(QStringLiteral("windows")).toArray().contains(QStringLiteral("libraryCreateDialog")); },
        30000));
    EXPECT_TRUE(session.status().value(QStringLiteral("library")).toString().isEmpty());
    EXPECT_TRUE(session.status().value(QStringLiteral("firstLaunch")).toBool());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(session.logText().contains(QStringLiteral("#create isPackage")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectEndedWithoutLibrary(session);
}

INSTANTIATE_TEST_SUITE_P(Rows, AppUiRateReturn,
                         ::testing::Values(XReturnRow{"plain_english", "en_US.UTF-8", false, "7.5", "New Library"},
                                           XReturnRow{"sealed_english", "en_US.UTF-8", true, "7.5", "New Library"},
                                           XReturnRow{"plain_german", "de_DE.UTF-8", false, "19,5", "Neue Bibliothek"},
                                           XReturnRow{"sealed_german", "de_DE.UTF-8", true, "5,5", "Neue Bibliothek"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A desktop that prefers dark: the program follows it from its first window
// on, through the create panel with its strength meter, to the library that
// opens, a sealed one and a demo one.
TEST(AppUi, FollowsADesktopThatPrefersDark)
{
    const auto darkShot = [](const QString &name) {
        const QImage image(QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name);
        // The window's own background, away from any control.
        return !image.isNull() && image.pixelColor(2, image.height() - 3).lightness() < 100;
    };
    const auto darkGrab = [&](AppSession &session, const QString &name) { return session.grab(name) && darkShot(name); };
    const auto quit = [](AppSession &session) {
        session.call(QStringLiteral("Quit"));
        return session.app.waitForFinished(60000);
    };
    {
        const QString password = QStringLiteral("correct horse battery staple");
        CreatingSession creating(QStringLiteral("appui-dark"), "en_US.UTF-8");
        AppSession &session = creating.session;
        ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
        appuitest::AppearancePortal portal(session.connection(), 1);
        ASSERT_TRUE(portal.registered());
        session.start({});
        ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
        EXPECT_TRUE(darkGrab(session, QStringLiteral("app-first-launch-dark.png")));
        const QString folder = testsupport::freshDir(QStringLiteral("appui-dark-place"));
        ASSERT_TRUE(creating.createFromFirstLaunch(folder, QStringLiteral("Dark"), password,
                                                   QStringLiteral("app-create-panel-sealed-dark.png")));
        EXPECT_TRUE(darkShot(QStringLiteral("app-create-panel-sealed-dark.png")));
        const QString root = folder + QStringLiteral("/Dark.tavrelhub");
        ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
        EXPECT_TRUE(darkGrab(session, QStringLiteral("app-created-sealed-dark.png")));
        ASSERT_TRUE(quit(session));
        expectClosedInOrder(session);
    }
    CreatingSession creating(QStringLiteral("appui-dark-demo"), "en_US.UTF-8");
    AppSession &session = creating.session;
    appuitest::AppearancePortal portal(session.connection(), 1);
    ASSERT_TRUE(portal.registered());
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    ASSERT_TRUE(creating.press(QStringLiteral("createDemoLibraryButton")));
    ASSERT_TRUE(creating.windowShown(QStringLiteral("libraryCreateDialog")));
    const QString folder = testsupport::freshDir(QStringLiteral("appui-dark-demo-place"));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryFolder"), folder));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryName"), QStringLiteral("Demo.tavrelhub")));
    EXPECT_TRUE(darkGrab(session, QStringLiteral("app-create-panel-demo-dark.png")));
    ASSERT_TRUE(creating.press(QStringLiteral("createConfirm")));
    const QString root = folder + QStringLiteral("/Demo.tavrelhub");
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_TRUE(darkGrab(session, QStringLiteral("app-created-demo-dark.png")));
    ASSERT_TRUE(quit(session));
    expectClosedInOrder(session);
}

namespace {

// Documents of a plain library whose file the transactions name, by uid.
QSet<QString> documentsWithFiles(const QString &root)
{
    QSet<QString> uids;
    QDirIterator it(root + QStringLiteral("/transactions"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
            if (line.value(QLatin1String("_type")) == QLatin1String("doc")
                && line.value(QLatin1String("asset")).toString().startsWith(QLatin1String("asset:///")))
                uids.insert(line.value(QLatin1String("_id")).toString());
        }
    }
    return uids;
}

} // namespace

// The first-launch window's demo offer makes a demo library that opens in
// its window; its first opening draws every demo invoice as the file of its
// document, and the pending invoices file is gone.
TEST(AppUi, CreatesADemoLibraryWhoseDocumentsAreDrawnAtItsFirstOpening)
{
    CreatingSession creating(QStringLiteral("appui-create-demo"), "en_US.UTF-8");
    AppSession &session = creating.session;
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    ASSERT_TRUE(creating.press(QStringLiteral("createDemoLibraryButton")));
    ASSERT_TRUE(creating.windowShown(QStringLiteral("libraryCreateDialog")));
    const QString folder = testsupport::freshDir(QStringLiteral("appui-create-demo-place"));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryFolder"), folder));
    ASSERT_TRUE(creating.type(QStringLiteral("libraryName"), QStringLiteral("Demo.tavrelhub")));
    EXPECT_TRUE(session.grab(QStringLiteral("app-create-panel-demo.png")));
    ASSERT_TRUE(creating.press(QStringLiteral("createConfirm")));
    const QString root = folder + QStringLiteral("/Demo.tavrelhub");
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/fake.json")));
    // The default count of demo documents, each drawn on the import queue.
    EXPECT_TRUE(testsupport::spinUntil([&] { return documentsWithFiles(root).size() >= 250; }, 400000))
        << documentsWithFiles(root).size();
    EXPECT_TRUE(session.grab(QStringLiteral("app-created-demo.png")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    expectClosedInOrder(session);
}

// A user starting the program on a library of the previous generation: the
// program asks whether to migrate it (answered no here: the started
// program's questions cannot be answered without a screen) and never opens
// or changes the old library.
TEST(AppUi, AsksToMigrateAnOldLibraryOpenedAtStart)
{
    AppSession session(QStringLiteral("appui-migrate"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    const QString base = testsupport::freshDir(QStringLiteral("appui-migrate-place"));
    const QString oldPath = base + QStringLiteral("/Books 2019.tavrel");
    {
        previousgeneration::PreviousLibraryWriter old(oldPath);
        old.insert(QStringLiteral("CategoryEntity"), {{"uid", "cat-1"}, {"title", "Office"}, {"index", 0}});
        old.storedFile(QStringLiteral("store-1"), "%PDF-1.4\n%%EOF\n");
    }
    QFile store(oldPath + QStringLiteral("/Database.sqlite"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray storeBefore = store.readAll();
    store.close();
    session.start({oldPath});
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return session.logText().contains(QStringLiteral("Migrate old library?")); }, 60000))
        << session.logText().toStdString();
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    EXPECT_TRUE(session.status().value(QStringLiteral("library")).toString().isEmpty());
    // Neither opened as a library nor imported file by file.
    EXPECT_FALSE(QFileInfo::exists(oldPath + QStringLiteral("/info.json")));
    EXPECT_FALSE(session.logText().contains(QStringLiteral("store-1")));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), storeBefore);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

namespace {

struct StartSendRow
{
    const char *name;
    bool consent;
    bool https;
    bool attempted; // the program tried the address and kept the report
    friend void PrintTo(const StartSendRow &row, std::ostream *os) { *os << row.name; }
};

class AppCrashReports : public ::testing::TestWithParam<StartSendRow>
{
};

} // namespace

// The started program sends a waiting report only with consent and only to
// an https address whose certificate a system authority vouches for: to a
// plain http address, without consent, or to a server no system authority
// signed, nothing arrives and the report stays for the next start.
TEST_P(AppCrashReports, NothingLeavesWithoutConsentOrToAnAddressThatIsNotTrustedHttps)
{
    const StartSendRow &row = GetParam();
    AppSession session(QStringLiteral("appui-reports-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    ReportInbox https(true);
    ReportInbox plain(false);
    {
        tavrel::foundation::QzUserDefaults defaults(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"));
        if (row.consent)
            defaults.setValue(QStringLiteral("CrashReportConsent"), true);
        defaults.setValue(QStringLiteral("CrashReportAddress"), row.https ? https.address("https") : plain.address("http"));
    }
    const QString folder = session.home + QStringLiteral("/xdg_data_home/Tavrel/crashes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = folder + QStringLiteral("/20260101-120000-000.crash");
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Tavrel\nReason: uncaught exception\n");
    }
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    if (row.attempted) {
        EXPECT_TRUE(testsupport::spinUntil(
            [&] { return session.logText().contains(QStringLiteral("Crash report 20260101-120000-000.crash not sent")); }, 30000))
            << session.logText().toStdString();
    }
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_TRUE(https.bodies().isEmpty());
    EXPECT_TRUE(plain.bodies().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(report));
    EXPECT_EQ(session.logText().contains(QStringLiteral("not sent")), row.attempted);
}

INSTANTIATE_TEST_SUITE_P(Rows, AppCrashReports,
                         ::testing::Values(StartSendRow{"without_consent", false, true, false},
                                           StartSendRow{"to_plain_http", true, false, false},
                                           StartSendRow{"to_an_untrusted_server", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });
