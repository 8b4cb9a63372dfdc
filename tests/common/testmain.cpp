// Test entry: a Qt application object (so main-thread hops and timers work),
// a fixed time zone, and XDG folders inside a scratch folder so that no test
// ever reads or writes the user's real settings, logs or data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include <execinfo.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#ifdef TAVREL_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {

// A test process that ends in std::terminate (a pure virtual call, an
// exception leaving a thread) says on which thread and from where: the
// runtime's own message names neither.
[[noreturn]] void terminateWithStack()
{
    if (const std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "terminate called after an exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "terminate called after an exception of an unknown type\n");
        }
    }
    static const char head[] = "terminate called; the terminating thread's stack:\n";
    (void)!::write(STDERR_FILENO, head, sizeof head - 1);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#else
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    std::set_terminate(terminateWithStack);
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
