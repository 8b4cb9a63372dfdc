/*
 * Serves recorded exchange rates over HTTPS on the local machine and plays a broken service on
 * certain days. The constructor registers one handler that chooses its answer by the requested
 * day, then binds a port, starts the listening thread and waits until it runs, so a test can
 * connect as soon as the object exists. The handler notes each request under a lock, and the
 * counting methods read those notes from the test's thread. The destructor stops the server and
 * joins the thread.
 */
#include "ratesserver.h"

#include "common/testsupport.h"

#include <httplib.h>

#include <QFile>

#include <chrono>

namespace inspectortest {

RatesServer::RatesServer()
{
    const QByteArray cert = testsupport::dataPath(QStringLiteral("inspector/rates-server-cert.pem")).toLocal8Bit();
    const QByteArray key = testsupport::dataPath(QStringLiteral("inspector/rates-server-key.pem")).toLocal8Bit();
    m_server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    m_server->Get("/api/exchangerate", [this](const httplib::Request &request, httplib::Response &response) {
        const QString day = QString::fromStdString(request.get_param_value("date"));
        {
            // The handler runs on the server's threads while the test reads the counters. The lock
            // ends with this block, so a slow answer further down does not hold up a test that
            // asks for the counts.
            std::lock_guard guard(m_lock);
            // Counted before the answer is chosen, so requests that end in a 404 or that the
            // client gives up on count too.
            ++m_counts[day];
            m_targets << QString::fromStdString(request.target);
        }
        QByteArray body;
        if (day == QLatin1String("2026-11-01")) {
            response.status = 404;
            response.set_content("not here", "text/plain");
            return;
        } else if (day == QLatin1String("2026-11-02")) {
            body = "<html><body>Service temporarily unavailable</body></html>";
        } else if (day == QLatin1String("2026-11-03")) {
            // The length is the eight bytes of the valid rate line plus three bytes that cannot
            // occur in UTF-8.
            body = QByteArray("USD\t1.1\n\xff\xfe\xfd", 11);
        } else if (day == QLatin1String("2026-11-04")) {
            body = QByteArray();
        } else if (day == QLatin1String("2026-11-06")) {
            // Rate lines without end, as a broken service might send them.
            body = QByteArray("USD\t1.1\n").repeated(512 * 1024);
        } else if (day == QLatin1String("2026-11-07")) {
            response.status = 200;
            response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink &sink) {
                // One chunk is 8 bytes times 8192, or 64 KiB, built once and reused. The offset
                // reaches 64 chunks after 4 MiB, and then the answer is ended.
                static const std::string chunk = QByteArray("USD\t1.1\n").repeated(8 * 1024).toStdString();
                if (offset >= 64 * chunk.size()) {
                    sink.done();
                    return true;
                }
                // A client that hangs up makes the write fail, and passing that on ends the answer
                // early.
                return sink.write(chunk.data(), chunk.size());
            });
            return;
        } else {
            const QString file = day == QLatin1String("2026-11-05") ? QStringLiteral("2026-12-01") : day;
            if (day == QLatin1String("2026-11-05"))
                std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
            body = testsupport::fileBytes(testsupport::dataPath(QStringLiteral("inspector/rates/") + file));
            // A day without a recorded file is answered like a day the service does not know.
            if (body.isNull()) {
                response.status = 404;
                return;
            }
        }
        response.status = 200;
        response.set_content(body.toStdString(), "text/plain");
    });
    // The system picks a free port, so several test programs can run side by side. It has to be
    // known before the thread starts, because baseAddress() is built from it.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Without the wait a quick test could connect, or destroy the server, before the loop is
    // listening. The deadline keeps a server that fails to start from hanging the test.
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

RatesServer::~RatesServer()
{
    // stop() makes the listening call return, and only then can the join end. The thread uses
    // members of this object, so it must be finished before they go.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QUrl RatesServer::baseAddress() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(m_port));
}

QList<QSslCertificate> RatesServer::certificates()
{
    // The very file the server presents, so a client that trusts it accepts the connection.
    return QSslCertificate::fromPath(testsupport::dataPath(QStringLiteral("inspector/rates-server-cert.pem")));
}

int RatesServer::requestsFor(const QString &day) const
{
    std::lock_guard guard(m_lock);
    // A day that was never asked for gives 0 and is not added to the table.
    return m_counts.value(day);
}

int RatesServer::requests() const
{
    std::lock_guard guard(m_lock);
    int total = 0;
    for (const int count : m_counts)
        total += count;
    return total;
}

QStringList RatesServer::targets() const
{
    std::lock_guard guard(m_lock);
    return m_targets;
}

} // namespace inspectortest
