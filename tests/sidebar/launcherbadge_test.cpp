// The launcher count as it travels on a bus of its own: the signal the
// desktop's task bar reads.

#include "sidebar/launcherbadge.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "launcherbadgelistener.h"

using tavrel::sidebar::UnityLauncherBadge;

namespace {

// A private message bus for one test, gone with it.
struct PrivateBus
{
    // Leaves the address empty when the daemon is missing or does not start, which the test takes
    // as its sign to skip.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // Without forking, the daemon stays the direct child of this QProcess, so the destructor
        // can kill it. It prints its address to standard output, where the loop below waits for
        // it.
        process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!process.waitForStarted(5000))
            return;
        // Waits for a whole line, as output may arrive in pieces. The loop also ends when nothing
        // comes for five seconds or the process exits.
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name, and connectToBus returns an existing one of the same name.
        // Dropping both here lets the next case connect to its own bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-sender"));
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-listener"));
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    QString address;
};

} // namespace

struct LauncherSignalCase
{
    const char *name;
    std::optional<qint64> count;
    qint64 sentCount;
    bool visible;
};

class LauncherSignal : public ::testing::TestWithParam<LauncherSignalCase>
{
};

TEST_P(LauncherSignal, CarriesTheCountForTheDesktopEntry)
{
    // Declared first so that it is destroyed last, after the badge and both connections.
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    QDBusConnection sender = QDBusConnection::connectToBus(bus.address, QStringLiteral("launcher-sender"));
    QDBusConnection listener = QDBusConnection::connectToBus(bus.address, QStringLiteral("launcher-listener"));
    ASSERT_TRUE(sender.isConnected());
    ASSERT_TRUE(listener.isConnected());
    sidebartest::LauncherBadgeListener heard;
    // Empty service and path match any sender and any object. The subscription must stand before
    // setCount, as a bus does not keep signals for late listeners.
    ASSERT_TRUE(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &heard, SLOT(update(QDBusMessage))));
    QSignalSpy spy(&heard, &sidebartest::LauncherBadgeListener::heard);

    // The badge is handed the connection's name, which must match the one opened above.
    UnityLauncherBadge badge(QStringLiteral("de.brannock.tavrel.desktop"), QStringLiteral("launcher-sender"));
    badge.setCount(GetParam().count);
    ASSERT_TRUE(spy.wait(5000));
    const QList<QVariant> args = heard.last.arguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].toString(), QStringLiteral("application://de.brannock.tavrel.desktop"));
    // A map inside a D-Bus message arrives as a QDBusArgument, so it needs qdbus_cast to become a
    // QVariantMap.
    const QVariantMap properties = qdbus_cast<QVariantMap>(args[1]);
    EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), GetParam().sentCount);
    EXPECT_EQ(properties.value(QStringLiteral("count-visible")).toBool(), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(Counts, LauncherSignal,
                         ::testing::Values(LauncherSignalCase{"twelve", 12, 12, true},
                                           LauncherSignalCase{"removed", std::nullopt, 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });
