#include "web/qzwebserver.h"

#include "foundation/log.h"
#include "storage/assetinfo.h"

#include <httplib.h>

#include <QMetaObject>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace tavrel::web {

namespace {

constexpr const char *kLoopback = "127.0.0.1";

QString newToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The token decides whether a request is answered: its comparison takes as
// long for a near miss as for a wild guess.
bool sameToken(const std::string &given, const QByteArray &token)
{
    if (given.size() != std::size_t(token.size()))
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[qsizetype(i)]);
    return difference == 0;
}

} // namespace

QzWebServer::QzWebServer(FindAsset findAsset, LoadAsset loadAsset)
    : m_findAsset(std::move(findAsset)), m_loadAsset(std::move(loadAsset)), m_token(newToken()),
      m_mainThread(std::make_unique<QObject>()), m_server(std::make_unique<httplib::Server>())
{
    const QByteArray token = m_token.toLatin1();
    m_server->new_task_queue = [] { return new httplib::ThreadPool(4); };
    // Closing the library waits for the connections in flight: an idle or
    // slow one holds it up no longer than this.
    m_server->set_keep_alive_timeout(1);
    m_server->set_read_timeout(2, 0);
    // The component's own options let a second socket of the same user share
    // the port (SO_REUSEPORT) and take some of the connections, with the
    // token in their paths; a port the system picks needs no option at all.
    m_server->set_socket_options([](int) {});
    m_server->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            response.set_header("Allow", "GET, HEAD");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page whose own name was pointed at 127.0.0.1 names itself here.
        if (!hostAllowed(request.get_header_value("Host"))) {
            response.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Get(R"(/([A-Za-z0-9_-]+)/?)", [token](const httplib::Request &request, httplib::Response &response) {
        if (!sameToken(request.matches[1].str(), token)) {
            response.status = 404;
            return;
        }
        response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavrel</title></head>"
                             "<body>Welcome to Tavrel web server.</body></html>",
                             "text/html; charset=utf-8");
    });
    m_server->Get(R"(/([A-Za-z0-9_-]+)/asset/([^/]+))", [this, token](const httplib::Request &request,
                                                                      httplib::Response &response) {
        response.status = 404;
        if (!sameToken(request.matches[1].str(), token))
            return;
        const QString uid = QString::fromStdString(request.matches[2].str());
        const std::optional<ServedAsset> asset = serve(uid, request.has_param("original"));
        if (!asset)
            return;
        response.status = 200;
        // Handed out from the bytes as they were read and opened: a copy of
        // a document's file of many megabytes costs as much as sending it.
        auto bytes = std::make_shared<const QByteArray>(std::move(asset->bytes));
        response.set_content_provider(std::size_t(bytes->size()), asset->type.toStdString(),
                                      [bytes](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                          const std::size_t size = std::size_t(bytes->size());
                                          if (offset > size)
                                              return false;
                                          return sink.write(bytes->constData() + offset, std::min(length, size - offset));
                                      });
    });

    const int port = m_server->bind_to_any_port(kLoopback);
    if (port <= 0) {
        m_failure = QStringLiteral("The local web server could not listen on %1: %2")
                        .arg(QString::fromLatin1(kLoopback), QString::fromLocal8Bit(std::strerror(errno)));
        QZ_LOG_ERROR(QStringLiteral("Failed to start web server: ") + m_failure);
        return;
    }
    m_port = port;
    m_listener = std::thread([this] {
        m_server->listen_after_bind();
        m_listenerEnded = true;
    });
    QZ_LOG_INFO(QStringLiteral("Server has started on %1:%2").arg(QString::fromLatin1(kLoopback)).arg(m_port));
}

QzWebServer::~QzWebServer()
{
    stop();
}

std::optional<int> QzWebServer::port() const
{
    return m_port > 0 ? std::optional(m_port) : std::nullopt;
}

QString QzWebServer::address() const
{
    return QStringLiteral("http://%1:%2/%3").arg(QString::fromLatin1(kLoopback)).arg(m_port).arg(m_token);
}

void QzWebServer::stop()
{
    m_stopping = true;
    if (m_listener.joinable()) {
        // The component's stop does nothing until its listener runs: one
        // stopped at once after its start would wait in accept for ever.
        while (!m_server->is_running() && !m_listenerEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server->stop();
        m_listener.join();
    }
}

bool QzWebServer::hostAllowed(const std::string &host) const
{
    const std::string port = ":" + std::to_string(m_port);
    return host == kLoopback + port || host == "localhost" + port;
}

std::optional<ServedAsset> QzWebServer::serve(const QString &uid, bool original)
{
    // The document is looked up where its context lives; the worker waits,
    // but gives up once the server stops, as the main thread then waits on it.
    auto found = std::make_shared<std::promise<std::optional<QString>>>();
    std::future<std::optional<QString>> answer = found->get_future();
    QMetaObject::invokeMethod(
        m_mainThread.get(), [found, find = m_findAsset, uid, original] { found->set_value(find(uid, original)); },
        Qt::QueuedConnection);
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (m_stopping)
            return std::nullopt;
    }
    const std::optional<QString> assetUrl = answer.get();
    if (!assetUrl) {
        QZ_LOG_ERROR(QStringLiteral("Document not found for UID: ") + uid);
        return std::nullopt;
    }
    const std::optional<tavrel::storage::AssetInfo> info = tavrel::storage::assetInfoFromAssetUrl(*assetUrl);
    std::optional<QByteArray> bytes = info ? m_loadAsset(*assetUrl) : std::nullopt;
    if (!bytes) {
        QZ_LOG_ERROR(QStringLiteral("Asset data not found for document UID: ") + uid);
        return std::nullopt;
    }
    return ServedAsset{std::move(*bytes), info->type.isEmpty() ? QStringLiteral("application/octet-stream") : info->type};
}

} // namespace tavrel::web
