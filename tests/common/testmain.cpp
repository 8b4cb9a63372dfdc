// Test entry: a Qt application object (so main-thread hops and timers work),
// a fixed time zone, and XDG folders inside a scratch folder so that no test
// ever reads or writes the user's real settings, logs or data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <cstdlib>

#ifdef TAVREL_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    QTemporaryDir scratch(QDir::tempPath() + "/tavrel-test-XXXXXX");
    if (!scratch.isValid())
        return 2;
    const QByteArray root = scratch.path().toUtf8();
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray dir = root + "/" + QByteArray(var).toLower();
        QDir().mkpath(QString::fromUtf8(dir));
        qputenv(var, dir);
    }
    // The runtime folder is the user's own alone, as the system makes it.
    {
        QFile runtime(QString::fromUtf8(root + "/xdg_runtime_dir"));
        runtime.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("TAVREL_TEST_SCRATCH", root);
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Europe/Berlin");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests run as root in CI, where the browser engine's sandbox cannot start.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    TestApp app(argc, argv);
    TestApp::setApplicationName(QStringLiteral("Tavrel"));
    TestApp::setOrganizationName(QStringLiteral("Tavrel"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
