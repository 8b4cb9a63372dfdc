#include "web/qzwebserver.h"

#include "foundation/log.h"
#include "storage/assetinfo.h"
#include "web/gatedhttpserver.h"

#include <httplib.h>

#include <QMetaObject>
#include <QRandomGenerator>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <string_view>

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

struct ByteRange
{
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

enum class RangeAnswer { whole, part, unsatisfiable };

// A digit string; one too long for 64 bits stands for "past any file".
bool rangeNumber(std::string_view text, std::uint64_t &value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return false;
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<std::uint64_t>::max();
    else if (error != std::errc())
        return false;
    return true;
}

// What a Range header asks of a file of that size. A header this server
// does not take (several ranges, a malformed one) is answered with the
// whole file, as a server may.
RangeAnswer rangeOf(std::string_view header, std::uint64_t size, ByteRange &range)
{
    constexpr std::string_view unit = "bytes=";
    if (header.size() <= unit.size()
        || !std::equal(unit.begin(), unit.end(), header.begin(),
                       [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; }))
        return RangeAnswer::whole;
    std::string_view spec = header.substr(unit.size());
    while (!spec.empty() && (spec.front() == ' ' || spec.front() == '\t'))
        spec.remove_prefix(1);
    while (!spec.empty() && (spec.back() == ' ' || spec.back() == '\t'))
        spec.remove_suffix(1);
    const std::size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return RangeAnswer::whole;
    const std::string_view from = spec.substr(0, dash);
    const std::string_view to = spec.substr(dash + 1);
    std::uint64_t first = 0;
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    if (from.empty()) {
        // The file's last bytes.
        std::uint64_t suffix = 0;
        if (!rangeNumber(to, suffix))
            return RangeAnswer::whole;
        if (suffix == 0 || size == 0)
            return RangeAnswer::unsatisfiable;
        range = {size - std::min(suffix, size), size - 1};
        return RangeAnswer::part;
    }
    if (!rangeNumber(from, first) || (!to.empty() && !rangeNumber(to, last)) || last < first)
        return RangeAnswer::whole;
    if (first >= size)
        return RangeAnswer::unsatisfiable;
    range = {first, std::min(last, size - 1)};
    return RangeAnswer::part;
}

} // namespace

QzWebServer::QzWebServer(FindAsset findAsset, LoadAsset loadAsset)
    : m_findAsset(std::move(findAsset)), m_loadAsset(std::move(loadAsset)), m_token(newToken()),
      m_mainThread(std::make_unique<QObject>()), m_server(std::make_unique<GatedHttpServer>())
{
    const QByteArray token = m_token.toLatin1();
    // The file's answer cuts its range itself: the component's own cutting
    // checks no range against the file's length.
    m_server->setRequestSetup([](httplib::Request &request) { request.ranges.clear(); });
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
        // Handed out from the bytes as they were read and opened: a copy of
        // a document's file of many megabytes costs as much as sending it.
        auto bytes = std::make_shared<const QByteArray>(std::move(asset->bytes));
        const std::uint64_t size = std::uint64_t(bytes->size());
        response.set_header("Accept-Ranges", "bytes");
        ByteRange range{0, size == 0 ? 0 : size - 1};
        switch (rangeOf(request.get_header_value(GatedHttpServer::rangeHeader), size, range)) {
        case RangeAnswer::unsatisfiable:
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        case RangeAnswer::part:
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last)
                                                     + "/" + std::to_string(size));
            break;
        case RangeAnswer::whole:
            response.status = 200;
            break;
        }
        const std::string type = asset->type.toStdString();
        if (size == 0) {
            response.set_content(std::string(), type);
            return;
        }
        const std::size_t start = std::size_t(range.first);
        const std::size_t length = std::size_t(range.last - range.first + 1);
        response.set_content_provider(length, type, [bytes, start, length](std::size_t offset, std::size_t wanted,
                                                                           httplib::DataSink &sink) {
            if (offset >= length)
                return false;
            return sink.write(bytes->constData() + start + offset, std::min(wanted, length - offset));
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
    m_server->closeConnections();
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
