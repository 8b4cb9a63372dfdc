#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}
class QSslConfiguration;

// A server on this computer that takes reports: https with a certificate of
// an authority the test makes (no system authority signed it), or plain
// http. Keeps the body of every request it was sent; a GET is answered with
// an update feed naming version 99.0 (or the one set) that caches may keep
// for an hour.
class ReportInbox
{
public:
    explicit ReportInbox(bool https);
    ~ReportInbox();
    ReportInbox(const ReportInbox &) = delete;
    ReportInbox &operator=(const ReportInbox &) = delete;

    // "<scheme>://127.0.0.1:<port>/reports".
    QString address(const char *scheme) const;
    // The system's authorities and the test's.
    QSslConfiguration trusting() const;
    void answerWith(int status);
    // What a GET of the feed is answered with from now on.
    void answerFeedWith(int status, const QByteArray &version);
    QList<QByteArray> bodies() const;
    int getCount() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QSslCertificate m_authority;
    mutable std::mutex m_lock;
    QList<QByteArray> m_bodies;
    int m_gets = 0;
    int m_status = 200;
    int m_feedStatus = 200;
    QByteArray m_feedVersion = "99.0";
};
