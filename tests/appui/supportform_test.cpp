/*
 * Runs the real program against a library folder on disk and checks which files end up in its
 * support package. One test hands the program a support link, the other presses controls through
 * the session until the package appears. Collecting goes on after the request returns, so both
 * poll for a late sign of it, the mail log or library.zip, before they list the folder. Each ends
 * by asking the program to quit and waiting for its process.
 */
#include "appsession.h"
#include "support/libraryfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting is what lets callers compare with a literal list:
    // "logs/Tavrel.log" comes before "settings.json".
    files.sort();
    return files;
}

// A support link handed to the running program (any web page can send one):
// the support folder holds the settings and the log, and nothing of the open
// library, its records or its documents' files.
TEST(AppSupportForm, TheSupportLinkCollectsTheSettingsAndTheLogOnly)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("appui-support"));
    {
        // The inner scope ends this device and its library before the program opens the same
        // folder. The document gives the library content that would show up if the package took it
        // in.
        librarytest::Device device(QStringLiteral("appui-support-maker"));
        librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        librarytest::addDocument(*opened.library, QStringLiteral("Office chairs"));
        opened.library->saveDocument();
        opened.library->close();
    }
    appuitest::AppSession session(QStringLiteral("appui-support"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    // The library has to be open when the link arrives, or the check that nothing of it is
    // collected would prove little.
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return appuitest::isReadyOn(s, root); }));

    const QString folder = session.home + QStringLiteral("/xdg_data_home/Tavrel/support");
    const auto [code, out] = session.run({QStringLiteral("tavrel://support")});
    EXPECT_EQ(code, 0) << out.toStdString();
    // The package goes to the user's mail program as one new message with
    // every file attached, named by its whole path.
    const QString mailLog = session.home + QStringLiteral("/mail.log");
    // A missing file has size 0, so this also waits for the log to be created. Listing the folder
    // earlier could catch a package still being collected.
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo(mailLog).size() > 0; }, 60000))
        << filesBelow(folder).join(QLatin1Char(' ')).toStdString();
    const QStringList files = filesBelow(folder);
    EXPECT_EQ(files, (QStringList{QStringLiteral("logs/Tavrel.log"), QStringLiteral("settings.json")}))
        << files.join(QLatin1Char(' ')).toStdString();

    QFile log(mailLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // One line is one message. Without trimming, a closing newline would add an empty second entry
    // and break the count.
    const QList<QByteArray> messages = log.readAll().trimmed().split('\n');
    ASSERT_EQ(messages.size(), 1);
    const QUrl mailto(QString::fromUtf8(messages.first()));
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    QStringList attached;
    QString subject;
    // The attach key repeats once per file, so all query items are walked instead of asking for a
    // single value.
    for (const auto &[key, value] : QUrlQuery(mailto).queryItems(QUrl::FullyDecoded)) {
        // An attachment may be named by a file URL or by a plain path; both are cut down to the
        // form filesBelow gives, such as "settings.json".
        if (key == QLatin1String("attach"))
            attached << QDir(folder).relativeFilePath(value.startsWith(QLatin1String("file://")) ? QUrl(value).toLocalFile() : value);
        else if (key == QLatin1String("subject"))
            subject = value;
    }
    attached.sort();
    EXPECT_EQ(attached, files);
    EXPECT_EQ(subject, QStringLiteral("Tavrel Support Request"));

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

// The log tab's Contact Support collects the same package as the support
// link, with the application's log files.
TEST(AppSupportForm, ContactSupportOnTheLogTabCollectsTheLogs)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("appui-support-tab"));
    appuitest::AppSession session(QStringLiteral("appui-support-tab"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    // Has to come before start, since a process receives its environment when it is launched.
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return appuitest::isReadyOn(s, root); }));
    // An unsuccessful press gives false, so it can be repeated under spinUntil until the control
    // is there.
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };
    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("settings:tab:log")); }, 20000));
    const QString folder = session.home + QStringLiteral("/xdg_data_home/Tavrel/support");
    // Shows that opening the tab collects nothing, so the files found later come from the button.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/settings.json")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("logSupport")); }, 20000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo::exists(folder + QStringLiteral("/library.zip")); }, 60000))
        << filesBelow(folder).join(QLatin1Char(' ')).toStdString();
    // This package also holds library.zip, so the test looks for single names where the link's
    // test compares the whole list.
    const QStringList files = filesBelow(folder);
    EXPECT_TRUE(files.contains(QStringLiteral("settings.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("logs/Tavrel.log"))) << files.join(QLatin1Char(' ')).toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

} // namespace
