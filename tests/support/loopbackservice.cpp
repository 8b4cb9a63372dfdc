/*
 * Listens on a loopback port that the system picks, counts each accepted connection and answers
 * from a table of canned responses keyed by request path. The handlers run in the event loop of
 * the thread that owns the server, so a test must keep that loop turning while it waits.
 */
#include "loopbackservice.h"

#include <QTcpSocket>

LoopbackService::LoopbackService()
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (m_answers.isEmpty()) {
                socket->close();
                socket->deleteLater();
                continue;
            }
            // readyRead can fire before the request line is complete. Nothing is consumed until a
            // newline has arrived, so a split line is parsed whole.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine())
                    return;
                // "GET /path HTTP/1.1"
                const QList<QByteArray> request = socket->readLine().split(' ');
                socket->readAll();
                const QByteArray path = request.size() >= 2 ? request[1] : QByteArray();
                const auto it = m_answers.constFind(path);
                if (it == m_answers.constEnd()) {
                    socket->close();
                    return;
                }
                if (it->isEmpty())
                    return;
                socket->write(*it);
                socket->disconnectFromHost();
            });
        }
    });
}

QByteArray LoopbackService::address(const QByteArray &path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
}
