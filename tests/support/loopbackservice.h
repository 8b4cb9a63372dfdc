#pragma once

#include <QByteArray>
#include <QTcpServer>

// A service on this computer that counts who reaches it: tests of what
// outside content may fetch point pages and addresses at it.
class LoopbackService
{
public:
    LoopbackService();
    bool isListening() const { return m_server.isListening(); }
    // An address on this service ("http://127.0.0.1:<port>" + path).
    QByteArray address(const QByteArray &path) const;
    // Connections accepted so far; the main thread's event loop accepts them.
    int connections() const { return m_connections; }
    void reset() { m_connections = 0; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};
