// The real application, started headless under a session bus of its own,
// and driven the way a script drives it: its command-line clients and its
// scripting interface on that bus.
#pragma once

#include "common/testsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace appuitest {

inline const QString kService = QStringLiteral("de.brannock.tavrel");
inline const QString kPath = QStringLiteral("/de/brannock/tavrel");
inline const QString kInterface = QStringLiteral("de.brannock.tavrel.Scripting");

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
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home + QLatin1Char('/') + QString::fromLatin1(var).toLower());
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~AppSession()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
        if (m_connection)
            QDBusConnection::disconnectFromBus(m_connection->name());
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }
    bool busRunning() const { return !address.isEmpty() && m_connection && m_connection->isConnected(); }
    QDBusConnection &connection() { return *m_connection; }

    void start(const QStringList &arguments)
    {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

    QString home;
    QString address;
    QProcessEnvironment env;
    QProcess app;
    QString program = QString::fromUtf8(TAVREL_APP_BINARY);

private:
    QProcess m_bus;
    std::unique_ptr<QDBusConnection> m_connection;
};

inline bool isReadyOn(const QJsonObject &status, const QString &root)
{
    return status.value(QStringLiteral("ready")).toBool()
           && QDir::cleanPath(status.value(QStringLiteral("library")).toString()) == QDir::cleanPath(root);
}

} // namespace appuitest
