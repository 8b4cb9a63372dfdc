#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace inspectortest {

// A rates service on 127.0.0.1 over HTTPS with a certificate of its own. It
// answers /exchangerate?date=DAY with the recorded day file of that day from
// tests/data/inspector/rates, and a few days with what a real service may
// send on a bad day: 2026-11-01 status 404, 2026-11-02 an HTML page,
// 2026-11-03 bytes that are no UTF-8, 2026-11-04 an empty body,
// 2026-11-05 the rates of 2026-12-01 after slowMs, and 4 MiB of rate lines
// on 2026-11-06 with their length said and on 2026-11-07 in chunks.
class RatesServer
{
public:
    RatesServer();
    ~RatesServer();

    QUrl baseAddress() const;
    static QList<QSslCertificate> certificates();

    int requestsFor(const QString &day) const;
    int requests() const;
    // Every request line's target (path and query), in order.
    QStringList targets() const;

    std::atomic<int> slowMs{1500};

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    QHash<QString, int> m_counts;
    QStringList m_targets;
};

} // namespace inspectortest
