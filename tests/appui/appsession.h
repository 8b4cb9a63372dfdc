// The real application, started headless under a session bus of its own,
// and driven the way a script drives it: its command-line clients and its
// scripting interface on that bus.
#pragma once

#include "common/testsupport.h"
#include "library/importjournal.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace appuitest {

inline const QString kService = QStringLiteral("de.brannock.tavrel");
inline const QString kPath = QStringLiteral("/de/brannock/tavrel");
inline const QString kInterface = QStringLiteral("de.brannock.tavrel.Scripting");

// The desktop's settings portal as a desktop that prefers a colour scheme
// offers it on the session bus (1 prefers dark, 2 light).
class AppearancePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    AppearancePortal(QDBusConnection connection, uint scheme) : m_connection(std::move(connection)), m_scheme(scheme)
    {
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                                   QDBusConnection::ExportAllSlots)
                       && m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~AppearancePortal() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    bool registered() const { return m_registered; }

public slots:
    // The portal answers a variant holding the value's variant.
    QDBusVariant Read(const QString &space, const QString &key)
    {
        if (space != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(0)))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(m_scheme))));
    }

private:
    QDBusConnection m_connection;
    uint m_scheme = 0;
    bool m_registered = false;
};

// The desktop's notification service as a desktop offers it on the session
// bus: it keeps what it was asked to show and sends the clicks a user makes.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        uint id;
        QString summary;
        QStringList actions;
    };

    explicit FakeNotifications(QDBusConnection connection) : m_connection(std::move(connection))
    {
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                                   QDBusConnection::ExportAllSlots)
                       && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotifications() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    bool registered() const { return m_registered; }
    const QList<Shown> &shown() const { return m_shown; }
    // A click on a notification (its default action) or one of its buttons,
    // as the service reports it; sent over another connection, it comes
    // from a program that only claims to be the service.
    static void click(QDBusConnection &from, uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        from.send(signal);
    }
    void click(uint id, const QString &action) { click(m_connection, id, action); }

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &, const QStringList &actions,
                const QVariantMap &, int)
    {
        m_shown.push_back({uint(m_shown.size() + 1), summary, actions});
        return m_shown.back().id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QDBusConnection m_connection;
    QList<Shown> m_shown;
    bool m_registered = false;
};

// The user's service manager as the session bus of a desktop offers it: it
// keeps the calls it was asked to make, by method and unit.
class FakeServiceManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    explicit FakeServiceManager(QDBusConnection connection) : m_connection(std::move(connection))
    {
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/systemd1"), this,
                                                   QDBusConnection::ExportAllSlots)
                       && m_connection.registerService(QStringLiteral("org.freedesktop.systemd1"));
    }
    ~FakeServiceManager() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
    }
    bool registered() const { return m_registered; }
    // "Reload", "RestartUnit tavrel-reminder.timer", … in the order asked.
    const QStringList &calls() const { return m_calls; }

public slots:
    void Reload() { m_calls << QStringLiteral("Reload"); }
    QDBusObjectPath RestartUnit(const QString &unit, const QString &) { return record(QStringLiteral("RestartUnit"), unit); }
    QDBusObjectPath StopUnit(const QString &unit, const QString &) { return record(QStringLiteral("StopUnit"), unit); }

private:
    QDBusObjectPath record(const QString &method, const QString &unit)
    {
        m_calls << method + QLatin1Char(' ') + unit;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }
    QDBusConnection m_connection;
    QStringList m_calls;
    bool m_registered = false;
};

// A private session bus and the environment of the programs started on it.
class AppSession
{
public:
    explicit AppSession(const QString &name)
    {
        home = testsupport::freshDir(name + QStringLiteral("-home"));
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000) || !m_bus.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_bus.readLine()).trimmed();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        // The user's mail program, as xdg-email finds it, keeps the messages
        // it is handed in mail.log: no test opens a real one.
        env.insert(QStringLiteral("MAILER"), QStringLiteral(TAVREL_SOURCE_DIR "/tests/support/mail-recorder.sh"));
        env.insert(QStringLiteral("TAVREL_TEST_MAIL_LOG"), home + QStringLiteral("/mail.log"));
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home + QLatin1Char('/') + QString::fromLatin1(var).toLower());
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~AppSession()
    {
        closeScreen();
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
        if (m_connection)
            QDBusConnection::disconnectFromBus(m_connection->name());
        m_bus.terminate();
        m_bus.waitForFinished(10000);
        if (m_xserver.state() != QProcess::NotRunning) {
            m_xserver.terminate();
            m_xserver.waitForFinished(10000);
        }
    }
    bool busRunning() const { return !address.isEmpty() && m_connection && m_connection->isConnected(); }
    QDBusConnection &connection() { return *m_connection; }

    void start(const QStringList &arguments)
    {
        closeScreen();
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setWorkingDirectory(workingDirectory);
        app.start(program, arguments);
    }
    // The user's language, as the desktop session sets it.
    void setLocale(const QString &name)
    {
        for (const char *var : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(var));
        env.insert(QStringLiteral("LANG"), name);
    }

    struct Finished
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs a second start or a command-line client to its end.
    Finished runToEnd(const QStringList &arguments, int timeoutMs = 60000)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        if (!process.waitForFinished(timeoutMs))
            return {};
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
    std::pair<int, QByteArray> run(const QStringList &arguments, int timeoutMs = 60000)
    {
        const Finished finished = runToEnd(arguments, timeoutMs);
        return {finished.code, finished.out};
    }
    // A client whose call the running instance refused: the reason on
    // stderr, nothing on stdout, a nonzero exit.
    void expectRefused(const QStringList &arguments, const QByteArray &reason)
    {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Finished finished = runToEnd(arguments);
        EXPECT_GT(finished.code, 0);
        EXPECT_TRUE(finished.out.isEmpty()) << finished.out.toStdString();
        EXPECT_TRUE(finished.err.contains(reason)) << finished.err.toStdString();
    }

    QVariant call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_connection->call(message, QDBus::Block, 30000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().first()
                                                                                         : QVariant();
    }
    QJsonObject status() { return QJsonDocument::fromJson(call(QStringLiteral("Status")).toString().toUtf8()).object(); }
    QStringList windowTexts() { return call(QStringLiteral("WindowTexts")).toStringList(); }
    bool grab(const QString &name)
    {
        const QString png = QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name;
        QFile::remove(png);
        return call(QStringLiteral("Grab"), {png}).toBool() && !QImage(png).isNull();
    }

    // Polls the status until pred holds or the deadline passes.
    bool waitFor(const std::function<bool(const QJsonObject &)> &pred, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (pred(status()))
                return true;
            testsupport::spinUntil([] { return false; }, 100);
        }
        return false;
    }

    QString logText() const
    {
        QString text;
        const QDir logs(home + QStringLiteral("/xdg_state_home/Tavrel/logs"));
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // The programs started from here show their windows on a VNC screen
    // instead of none: keys reach them as a user types them, which is the
    // only road a sealed library's password takes.
    bool useKeyboardScreen()
    {
        // A free port, as the system hands one out.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        const bool bound = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                           && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        if (probe >= 0)
            ::close(probe);
        if (!bound)
            return false;
        m_screenPort = ntohs(address.sin_port);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=%1x%2:port=%3").arg(kScreenWidth).arg(kScreenHeight).arg(m_screenPort));
        return true;
    }
    // Clicks into the prompt's password field and types the text and Return
    // there, over the screen's own protocol (RFB): once connected, one
    // pointer event down and up, then one key event down and up per key.
    bool typeOnScreen(const QString &text, int timeoutMs = 60000)
    {
        closeScreen();
        QElapsedTimer timer;
        timer.start();
        while (m_screen < 0 && timer.elapsed() < timeoutMs) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(m_screenPort);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                m_screen = fd;
            } else {
                if (fd >= 0)
                    ::close(fd);
                testsupport::spinUntil([] { return false; }, 100);
            }
        }
        if (m_screen < 0)
            return false;
        const auto deadline = [&] { return int(std::max<qint64>(timeoutMs - timer.elapsed(), 1)); };
        const QByteArray version = receive(12, deadline());
        if (!version.startsWith("RFB ") || !send(version))
            return false;
        if (version == "RFB 003.003\n") {
            // The server names the security; only none is expected here.
            if (receive(4, deadline()) != QByteArray("\0\0\0\1", 4))
                return false;
        } else {
            const QByteArray count = receive(1, deadline());
            if (count.size() != 1 || !receive(uchar(count[0]), deadline()).contains('\1') || !send(QByteArray(1, '\1')))
                return false;
            if (version >= "RFB 003.008\n" && receive(4, deadline()) != QByteArray(4, '\0'))
                return false;
        }
        if (!send(QByteArray(1, '\1')))
            return false;
        const QByteArray init = receive(24, deadline());
        if (init.size() != 24)
            return false;
        const quint32 nameLength = (quint32(uchar(init[20])) << 24) | (quint32(uchar(init[21])) << 16)
                                   | (quint32(uchar(init[22])) << 8) | quint32(uchar(init[23]));
        if (receive(int(nameLength), deadline()).size() != int(nameLength))
            return false;
        const auto key = [&](quint32 symbol) {
            QByteArray event(8, '\0');
            event[0] = 4;
            for (const bool down : {true, false}) {
                event[1] = down ? 1 : 0;
                for (int i = 0; i < 4; ++i)
                    event[4 + i] = char((symbol >> (24 - 8 * i)) & 0xff);
                if (!send(event))
                    return false;
            }
            return true;
        };
        // A click into the password field, as a user's: the window becomes
        // the active one and the field takes the keys. The screen is the
        // size of the library window, which fills it, and the prompt sits
        // in its middle.
        QByteArray click(6, '\0');
        click[0] = 5;
        click[2] = char(kScreenWidth / 2 >> 8);
        click[3] = char(kScreenWidth / 2 & 0xff);
        click[4] = char(kPasswordFieldY >> 8);
        click[5] = char(kPasswordFieldY & 0xff);
        for (const char buttons : {'\1', '\0'}) {
            click[1] = buttons;
            if (!send(click))
                return false;
        }
        for (const QChar c : text)
            if (!key(c.unicode()))
                return false;
        return key(0xff0d); // Return
    }

    // The programs started from here show their windows on an X screen of
    // their own (Xvfb), where xdotool's keys reach the focused window as a
    // user's keys do. False when no X server could be started.
    bool useXScreen()
    {
        // The server picks a free display and names it on its output; two
        // started at once may reach for the same one, and the one that
        // loses ends, so it is tried again. Under the load of a whole test
        // run a server can take many seconds to come up.
        QString number;
        for (int attempt = 0; attempt < 3 && number.isEmpty(); ++attempt) {
            if (m_xserver.state() != QProcess::NotRunning) {
                m_xserver.kill();
                m_xserver.waitForFinished(10000);
            }
            m_xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                     QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp")});
            if (m_xserver.waitForStarted(30000) && m_xserver.waitForReadyRead(60000))
                number = QString::fromUtf8(m_xserver.readLine()).trimmed();
        }
        if (number.isEmpty())
            return false;
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No OpenGL: the driver it loads is unloaded again at the end and
        // leaves allocations the leak checker can no longer name.
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        // The X keyboard library copies the server's key names with strndup
        // from buffers that end without a NUL, which the sanitizer's strict
        // string checks take for an overflow; only those checks are relaxed.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        return true;
    }
    // Runs xdotool on the X screen; true when it succeeded.
    bool xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QString home;
    QString address;
    QProcessEnvironment env;
    QProcess app;
    QString program = QString::fromUtf8(TAVREL_APP_BINARY);
    // Where the programs start, as a shell's current folder; empty: this one.
    QString workingDirectory;

private:
    // The library window's own size, and where its prompt's field lies.
    static constexpr int kScreenWidth = 1100;
    static constexpr int kScreenHeight = 720;
    static constexpr int kPasswordFieldY = 440;

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    void closeScreen()
    {
        if (m_screen >= 0)
            ::close(m_screen);
        m_screen = -1;
    }
    bool send(const QByteArray &bytes)
    {
        return ::send(m_screen, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    QByteArray receive(int count, int timeoutMs)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < count && timer.elapsed() < timeoutMs) {
            pollfd ready{m_screen, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::recv(m_screen, buffer, std::min<size_t>(sizeof buffer, size_t(count - bytes.size())), 0);
            if (got <= 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }

    int m_screen = -1;
    quint16 m_screenPort = 0;

    QProcess m_bus;
    QProcess m_xserver;
    std::unique_ptr<QDBusConnection> m_connection;
};

inline bool isReadyOn(const QJsonObject &status, const QString &root)
{
    return status.value(QStringLiteral("ready")).toBool()
           && QDir::cleanPath(status.value(QStringLiteral("library")).toString()) == QDir::cleanPath(root);
}

// Starts the application on the library and, when it is sealed, unlocks it
// as its user does, typing the password into the prompt (on the session's
// keyboard screen); true once the library is ready.
// The file names of the imports a killed run left unfinished, as the import
// journals under the session's home name them.
inline QStringList interruptedImports(const QString &home)
{
    QStringList names;
    QDirIterator journals(home, {QStringLiteral("importsInProgress.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (journals.hasNext())
        for (const tavrel::library::ImportJournal::Entry &entry : tavrel::library::ImportJournal(journals.next()).entries())
            names << entry.source.value_or(QUrl()).fileName();
    return names;
}

inline bool startAndUnlock(AppSession &session, const QString &root, const QString &password)
{
    session.start({root});
    if (!password.isEmpty()) {
        if (!testsupport::spinUntil([&] { return session.windowTexts().contains(QStringLiteral("Unlock")); }, 60000))
            return false;
        // Typed again while the prompt stays: keys that came before the
        // field took the focus are lost, as a user's would be.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!session.typeOnScreen(password))
                return false;
            if (session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }, 10000))
                return true;
        }
    }
    return session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); });
}

} // namespace appuitest
