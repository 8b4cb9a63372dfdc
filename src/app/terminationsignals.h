#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace tavrel::app {

// SIGTERM (logout, shutdown, kill), SIGINT and SIGHUP end the application
// through its ordered termination instead of at once. The handler may do
// almost nothing: it writes the signal's number into a socket pair, whose
// other end the main thread reads through a notifier. One at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts the handlers back that were there before.
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up.
    bool install();

signals:
    // On the main thread. A second signal of the same kind, while the
    // termination runs, ends the process the way it would have without us.
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
    bool m_installed = false;
};

} // namespace tavrel::app
