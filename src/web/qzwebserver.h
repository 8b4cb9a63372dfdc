#pragma once

#include "library/librarywebserver.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace tavrel::web {

class GatedHttpServer;

// A file the server hands out: its bytes and their MIME type.
struct ServedAsset
{
    QByteArray bytes;
    QString type;
};

// The local HTTP server that hands documents' files to scripting clients.
//
// It listens on 127.0.0.1 alone, on a port the system picks, and answers
// only requests that carry the token made for this start in their path and
// name this server in their Host header (so that a page in a browser, which
// can reach loopback addresses, neither reads the files nor rebinds a name
// of its own to us). GET and HEAD only; no answer repeats request text, and
// none carries a cross-origin header. A document in the trash is not
// handed out. A single byte range is answered as asked (206, or 416 past
// the file's end); several ranges get the whole file.
//
// Made and stopped on the main thread. Requests run on worker threads;
// findAsset runs on the thread the server was made on (the record store's
// main context lives there), loadAsset on the worker.
class QzWebServer final : public tavrel::library::LibraryWebServer
{
public:
    // The stored asset URL of the live document with that uid, or of its
    // original; nothing when there is no such document or file.
    using FindAsset = std::function<std::optional<QString>(const QString &uid, bool original)>;
    // The plain bytes behind a stored asset URL (decrypted where sealed).
    using LoadAsset = std::function<std::optional<QByteArray>(const QString &assetUrl)>;

    QzWebServer(FindAsset findAsset, LoadAsset loadAsset);
    ~QzWebServer() override;

    std::optional<int> port() const override;
    QString failure() const override { return m_failure; }
    QString address() const override;
    void stop() override;

    const QString &token() const { return m_token; }

private:
    std::optional<ServedAsset> serve(const QString &uid, bool original);
    bool hostAllowed(const std::string &host) const;

    FindAsset m_findAsset;
    LoadAsset m_loadAsset;
    QString m_token;
    QString m_failure;
    int m_port = -1;
    std::unique_ptr<QObject> m_mainThread;
    std::unique_ptr<GatedHttpServer> m_server;
    std::thread m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_listenerEnded{false};
};

} // namespace tavrel::web
