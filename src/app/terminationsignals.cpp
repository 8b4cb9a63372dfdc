/*
 * Turns a caught termination signal into a Qt signal on the main thread. install() opens the
 * socket pair and puts a notifier on its reading end before it sets the handlers, so a handler has
 * somewhere to write from its first call. readPending() then takes the bytes out and emits
 * received(). The pair is global because a C handler gets no object to work with.
 */
#include "app/terminationsignals.h"

#include "foundation/log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace tavrel::app {

namespace {

// m_previous keeps the old handlers under the same indexes and has three entries, so a signal
// added here needs room there too.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the main thread.
int g_pair[2] = {-1, -1};

extern "C" void onTerminationSignal(int number)
{
    // The handler may interrupt code that is about to look at errno, and write() can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a signal waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

QString signalName(int number)
{
    const char *abbreviation = sigabbrev_np(number);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QString::number(number);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals()
{
    // The old handlers return before the pair is closed; otherwise a late signal would write to a
    // closed descriptor.
    if (m_installed) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    delete m_notifier;
    for (int &fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool TerminationSignals::install()
{
    if (m_installed || g_pair[0] >= 0)
        return m_installed;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
        QZ_LOG_WARNING(QStringLiteral("No socket pair for the termination signals: %1").arg(errno));
        g_pair[0] = g_pair[1] = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Reset to the default once caught: a second signal ends a termination
    // that hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], &action, &m_previous[i]) != 0) {
            QZ_LOG_WARNING(QStringLiteral("The handler of %1 could not be set").arg(signalName(kSignals[i])));
            // If SIGHUP at index 2 fails, SIGTERM and SIGINT get their old handlers back.
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &m_previous[j], nullptr);
            return false;
        }
    }
    m_installed = true;
    return true;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // The socket does not block, so the loop ends once it is empty. One wake can report several
    // signals: byte 15 is logged as SIGTERM.
    while (::read(g_pair[1], &byte, 1) == 1) {
        QZ_LOG_INFO(QStringLiteral("%1 received: terminating").arg(signalName(byte)));
        emit received(byte);
    }
}

} // namespace tavrel::app
