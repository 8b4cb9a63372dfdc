#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

// A service on this computer that counts who reaches it: tests of what
// outside content may fetch point pages and addresses at it. Without
// answers it closes every connection at once; with them it answers each
// request for a path it knows.
class LoopbackService
{
public:
    LoopbackService();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // An address on this service ("http://127.0.0.1:<port>" + path).
    QByteArray address(const QByteArray &path) const;
    // The raw HTTP response a request for path gets; an empty one leaves the
    // request unanswered and the connection open. Unknown paths are closed.
    void answer(const QByteArray &path, const QByteArray &response) { m_answers.insert(path, response); }
    // Connections accepted so far; the main thread's event loop accepts them.
    int connections() const { return m_connections; }
    void reset() { m_connections = 0; }

private:
    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_answers;
    int m_connections = 0;
};
