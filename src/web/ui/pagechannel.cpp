/*
 * Carries messages both ways between a web page and the C++ side of its screen. A script injected
 * before the page loads gives it window.qzTransport, which calls QzPageHost over a QWebChannel.
 * Commands go on to the bridge, while requests go to the route handler and come back through the
 * answered signal, matched by the id the page chose. Bridge events take another way, run as script
 * in the page. One token, made for each channel, is shared by the script and the host, which
 * checks it on every call.
 */
#include "web/ui/pagechannel.h"

#include "web/ui/appschemes.h"

#include "web/appresthandler.h"
#include "web/qzmessagebridge.h"

#include "foundation/log.h"

#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace tavrel::web::ui {

namespace {

// Gives 48 hex digits from 24 random bytes. fillRange writes whole quint32 words, here 24 / 4 = 6,
// so the byte count must stay a multiple of 4 or the tail is left uninitialized. Hex digits need
// no escaping inside the script's quoted literal.
QString newToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString pageOrigin(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(8080));
}

// Does nothing outside app-http, in a sub frame or where a transport already exists. Calls made
// before the channel has connected wait in a queue and then run in order, so an abort cannot
// overtake its request. Each fetch is kept in pending under its id until it is answered or
// aborted; whichever comes first removes the entry, and the other then finds nothing to do. atob
// yields one character per byte, hence the copy into a byte array before the Response is built.
const char *hostScriptBody = R"JS(
(function () {
  'use strict';
  if (location.protocol !== 'app-http:' || window.top !== window || window.qzTransport) return;
  const token = '%TOKEN%';
  const pending = new Map();
  const waiting = [];
  let host = null;
  let next = 1;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.qzHost;
    host.answered.connect(function (id, status, type, body64) {
      const entry = pending.get(id);
      if (!entry) return;
      pending.delete(id);
      const text = atob(body64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      entry.resolve(new Response(bytes, { status: status, headers: { 'Content-Type': type } }));
    });
    waiting.splice(0).forEach(function (call) { call(); });
  });
  function whenConnected(call) { if (host) call(); else waiting.push(call); }
  window.qzTransport = Object.freeze({
    post: function (message) {
      const envelope = { name: String(message && message.name) };
      if (message && typeof message.value === 'string') envelope.value = message.value;
      whenConnected(function () { host.post(token, envelope); });
    },
    fetch: function (url, init) {
      init = init || {};
      return new Promise(function (resolve, reject) {
        const id = next++;
        pending.set(id, { resolve: resolve, reject: reject });
        const hasBody = init.body !== undefined && init.body !== null;
        whenConnected(function () {
          host.request(token, id, String(init.method || 'GET'), String(url), hasBody ? String(init.body) : '', hasBody);
        });
        if (init.signal) {
          init.signal.addEventListener('abort', function () {
            if (!pending.delete(id)) return;
            whenConnected(function () { host.abort(token, id); });
            reject(new DOMException('The request was stopped.', 'AbortError'));
          });
        }
      });
    },
  });
})();
)JS";

} // namespace

QzPageHost::QzPageHost(QWebEnginePage *page, QString token, tavrel::web::QzMessageBridge *bridge,
                       tavrel::web::AppRESTHandler *rest, QObject *parent)
    : QObject(parent), m_page(page), m_token(std::move(token)), m_bridge(bridge), m_rest(rest)
{
}

// The page's address is read anew on each call, so a page that has navigated away is refused even
// with the right token. The argument what only words the warning; the token itself is not logged.
bool QzPageHost::admits(const QString &token, const char *what) const
{
    const QUrl shown = m_page ? m_page->url() : QUrl();
    if (token != m_token || !isAppOrigin(shown)) {
        QZ_LOG_WARNING(QStringLiteral("#bridge #server Refused %1 of %2").arg(QLatin1String(what), shown.toDisplayString()));
        return false;
    }
    return true;
}

void QzPageHost::post(const QString &token, const QVariantMap &message)
{
    // After detach, or once the bridge is destroyed, the call is dropped before admits runs, so no
    // warning is logged.
    if (!m_bridge || !admits(token, "a command"))
        return;
    m_bridge->receive(QJsonObject::fromVariantMap(message));
}

void QzPageHost::request(const QString &token, int id, const QString &method, const QString &url, const QString &body,
                         bool hasBody)
{
    if (!m_rest || !admits(token, "a request"))
        return;
    // Keeps "no body" apart from "empty body": a fetch with body '' arrives with hasBody true and
    // passes on empty bytes, one without a body passes nullopt.
    std::optional<QByteArray> bytes;
    if (hasBody)
        bytes = body.toUtf8();
    auto request = tavrel::web::AppRESTRequest::fromUrl(method, QUrl(url), pageOrigin(m_page->url()), std::move(bytes));
    // The answer may come after this host was destroyed or detached; the callback checks for both
    // and drops it then.
    const QPointer<QzPageHost> self(this);
    m_requests.insert(id, m_rest->handle(std::move(request), [self, id](const tavrel::web::AppRESTReply &reply) {
        if (!self || !self->m_rest)
            return;
        self->m_requests.remove(id);
        emit self->answered(id, reply.status, QString::fromUtf8(reply.contentType), QString::fromLatin1(reply.body.toBase64()));
    }));
}

void QzPageHost::abort(const QString &token, int id)
{
    if (!m_rest || !admits(token, "a stop"))
        return;
    // m_requests maps the page's id to the handler's own number, which is what cancel needs. An id
    // that was already answered is no longer found, and the stop is ignored.
    if (const auto found = m_requests.constFind(id); found != m_requests.cend()) {
        m_rest->cancel(*found);
        m_requests.erase(found);
    }
}

void QzPageHost::detach()
{
    m_bridge = nullptr;
    m_rest = nullptr;
    // The entries are forgotten here without being cancelled; an answer still under way is dropped
    // because m_rest is null.
    m_requests.clear();
}

QzPageChannel::QzPageChannel(QWebEnginePage *page, tavrel::web::QzMessageBridge *bridge,
                             tavrel::web::AppRESTHandler *rest, QObject *parent)
    : QObject(parent), m_page(page)
{
    const QString token = newToken();
    m_channel = new QWebChannel(this);
    m_host = new QzPageHost(page, token, bridge, rest, this);
    m_channel->registerObject(QStringLiteral("qzHost"), m_host);
    // The channel must be in the same script world as the injected script, which reaches it
    // through qt.webChannelTransport.
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("qzTransport"));
    // Runs ahead of the page's own scripts, so they find window.qzTransport from their first line.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(hostScript(token));
    page->scripts().insert(script);

    if (bridge) {
        connect(bridge, &tavrel::web::QzMessageBridge::eventForPage, this, [this](const QString &name, const QString &value) {
            // Events reach only the application's own page.
            if (!m_page || !isAppOrigin(m_page->url()))
                return;
            // Only the exact text null becomes "no payload"; an empty value is still passed on as
            // a payload.
            const std::optional<QString> payload = value == QLatin1String("null") ? std::nullopt : std::optional<QString>(value);
            m_page->runJavaScript(tavrel::web::QzMessageBridge::eventScript(name, payload), QWebEngineScript::MainWorld);
        });
    }
}

QzPageChannel::~QzPageChannel() { detach(); }

// Can run twice, once by the owner and again from the destructor: the second run finds no script
// left to remove. m_page empties itself when the page is destroyed first.
void QzPageChannel::detach()
{
    if (m_host)
        m_host->detach();
    if (m_page) {
        m_page->setWebChannel(nullptr);
        // find returns a list of copies, so removing from the collection does not disturb the
        // loop.
        for (const QWebEngineScript &script : m_page->scripts().find(QStringLiteral("qzTransport")))
            m_page->scripts().remove(script);
    }
    disconnect();
}

// Qt's qwebchannel.js has to come first because it defines the QWebChannel class that the body
// constructs. If the resource cannot be opened, the body stops at that constructor and the page
// gets no qzTransport.
QString QzPageChannel::hostScript(const QString &token)
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    else
        QZ_LOG_ERROR(QStringLiteral("#web qwebchannel.js not found"));
    return source + QString::fromLatin1(hostScriptBody).replace(QLatin1String("%TOKEN%"), token);
}

} // namespace tavrel::web::ui
