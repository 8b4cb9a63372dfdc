// The browser engine refuses to start as root with its sandbox on, and the
// test registration's environment list does not reach it (only its first
// entry is applied), so the test binary switches the sandbox off itself,
// before the application object exists.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool sandboxOff = qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArray("1"));
} // namespace
