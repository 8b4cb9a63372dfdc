/*
 * Turns an asset object from JSON into file bytes, trying its sources one after another until one
 * gives something. Local sources end in qzReadAllowedLocalFile(), which compares resolved paths
 * with the policy's folders, and remote ones in qzFetchRemoteFile(), which checks each hop before
 * it connects. The policy travels through all of these calls and carries the folders, the size
 * cap, the time budget and the address callbacks. A download blocks its caller in a nested event
 * loop until it ends.
 */
#include "model/context/assetsource.h"

#include "foundation/qztypes.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <memory>

#ifdef QT_NETWORK_LIB
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#endif

namespace tavrel::model {

using tavrel::foundation::QzJSONValue;

namespace {

// Expects canonicalFile to be resolved already and resolves only the folder, so that both sides
// are compared without symbolic links. A folder that doesn't exist resolves to nothing and
// contains no file.
bool isInside(const QString &canonicalFile, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The closing slash keeps sibling folders apart: with root /tmp/in the prefix is /tmp/in/,
    // which /tmp/in/a.png matches and /tmp/in2/a.png does not. The root folder / already ends in
    // one and gets no second.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return canonicalFile.startsWith(prefix);
}

// Makes an empty result count as no result, so that the caller goes on to its next source.
std::optional<QByteArray> nonEmpty(std::optional<QByteArray> bytes)
{
    if (bytes && bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

// file: URLs and plain paths take the local rule, http(s) the remote one;
// every other scheme is refused.
std::optional<QByteArray> bytesFromUrlText(const QString &text, const AssetSourcePolicy &policy)
{
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    if (url.isLocalFile())
        return qzReadAllowedLocalFile(url.toLocalFile(), policy);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return qzFetchRemoteFile(url, policy);
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> qzReadAllowedLocalFile(const QString &path, const AssetSourcePolicy &policy)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath(); // resolves symbolic links; empty when missing
    if (canonical.isEmpty())
        return std::nullopt;
    // From here on the resolved path is examined and opened, not the one passed in, so the folder
    // check applies to the file a link leads to.
    const QFileInfo real(canonical);
    if (!real.isFile())
        return std::nullopt;
    bool allowed = false;
    for (const QString &folder : policy.allowedFolders) {
        if (isInside(canonical, folder)) {
            allowed = true;
            break;
        }
    }
    if (!allowed) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused to read an asset outside the allowed folders"));
        return std::nullopt;
    }
    if (real.size() > policy.maxBytes) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused to read an asset larger than %1 bytes").arg(policy.maxBytes));
        return std::nullopt;
    }
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size was asked before the file was opened, and the file may have grown since. Asking for
    // one byte more than the cap reveals that without reading the rest: with a cap of 10, an 11
    // byte result is refused.
    QByteArray bytes = file.read(policy.maxBytes + 1);
    if (bytes.size() > policy.maxBytes)
        return std::nullopt;
    return bytes;
}

#ifdef QT_NETWORK_LIB
namespace {

bool isDefaultPort(const QUrl &url)
{
    // QUrl::port() gives -1 when the URL names no port. Otherwise the port has to fit the scheme:
    // 443 is the default for https but not for http.
    return url.port() < 0 || url.port() == (url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

// The request for url, made to an address its host resolves to that the
// policy allows: the name is looked up here, each of its addresses is asked,
// and the request names the checked address, so the network layer cannot
// resolve the name again to another one. The host name still goes in the
// Host header and is what the server's certificate is checked against.
std::optional<QNetworkRequest> pinnedRequest(const QUrl &url, const AssetSourcePolicy &policy)
{
    // With no connection rule the URL stays as it is, and the network layer resolves the host
    // itself.
    if (!policy.allowConnection)
        return QNetworkRequest(url);
    const QString host = url.host();
    QList<QHostAddress> addresses;
    QHostAddress literal;
    // A host that is already a numeric address needs no lookup but is put to the policy like a
    // resolved one.
    if (literal.setAddress(host)) {
        addresses << literal;
    } else {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            QZ_LOG_WARNING(QStringLiteral("#import Could not resolve the host of an asset download"));
            return std::nullopt;
        }
        addresses = info.addresses();
    }
    // A single forbidden address refuses the host as a whole, even when the first one, which the
    // request would use, is allowed.
    for (const QHostAddress &address : addresses)
        if (!policy.allowConnection(url, address)) {
            QZ_LOG_WARNING(QStringLiteral("#import Refused an asset download from a host that resolves to a forbidden address"));
            return std::nullopt;
        }
    QUrl pinned = url;
    pinned.setHost(addresses.first().toString());
    QNetworkRequest request(pinned);
    // The header carries the encoded ASCII form of the host, and the port only when it differs
    // from the scheme's default, so port 8080 is appended and 443 on https is not.
    QByteArray hostHeader = url.host(QUrl::FullyEncoded).toUtf8();
    if (!isDefaultPort(url))
        hostHeader += ':' + QByteArray::number(url.port());
    request.setRawHeader("Host", hostHeader);
    request.setPeerVerifyName(host);
    return request;
}

} // namespace
#endif

// Runs on the calling thread and returns only when the download has ended. The time-out covers the
// whole chain of redirects, not each request, and the first address is checked before the loop
// while later ones are checked where the redirect is read.
std::optional<QByteArray> qzFetchRemoteFile(const QUrl &url, const AssetSourcePolicy &policy, RemoteFetchFailure *failure)
{
    const auto fail = [failure](RemoteFetchFailure why) -> std::optional<QByteArray> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    // Clears a reason left in the caller's variable by an earlier call; after a success it stays
    // at none.
    if (failure)
        *failure = RemoteFetchFailure::none;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return fail(RemoteFetchFailure::refusedAddress);
    if (policy.allowAddress && !policy.allowAddress(url)) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused an asset download from a forbidden address"));
        return fail(RemoteFetchFailure::refusedAddress);
    }
#ifdef QT_NETWORK_LIB
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QUrl current = url;
    // Redirects are followed here, each like the first address: they may
    // only stay on http(s), never step down from https, and are asked and
    // resolved as well.
    for (int hop = 0;; ++hop) {
        auto request = pinnedRequest(current, policy);
        if (!request)
            return fail(hop == 0 ? RemoteFetchFailure::refusedAddress : RemoteFetchFailure::refusedRedirect);
        // Measured after the name lookup, so a slow lookup uses up the same budget. With 30000 ms
        // allowed and 12000 ms gone, this hop gets 18000 ms.
        const qint64 left = policy.timeoutMs - clock.elapsed();
        if (left <= 0)
            return fail(RemoteFetchFailure::timedOut);
        // Automatic redirects would connect to the next address before the checks below have seen
        // it.
        request->setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request->setTransferTimeout(int(left));
        QNetworkReply *reply = manager.get(*request);
        QEventLoop loop;
        bool tooLarge = false;
        bool timedOut = false;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The total is -1 while the length is unknown, so then only the received count can exceed
        // the cap. An announced length above it stops the download early. abort() makes the reply
        // finish, which ends the loop.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
            if (received > policy.maxBytes || total > policy.maxBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
        // The transfer time-out restarts whenever bytes flow, so a slow but steady answer could
        // outlast it; this timer limits the total.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
            timedOut = true;
            reply->abort();
        });
        deadline.start(int(left));
        // A reply that has already finished would not signal again to end the loop. While it runs,
        // user input is held back but other events of this thread are still delivered, so callers
        // must expect their own timers and slots to run during a download.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Owned after the flags, loop and timer are declared, so the reply goes first at the end
        // of the hop, along with the connections that refer to them.
        const std::unique_ptr<QNetworkReply> owned(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested before the time-out, because abort() for size also leaves OperationCanceledError
        // on the reply.
        if (tooLarge) {
            QZ_LOG_WARNING(QStringLiteral("#import Refused an asset download larger than %1 bytes").arg(policy.maxBytes));
            return fail(RemoteFetchFailure::tooLarge);
        }
        if (timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            QZ_LOG_WARNING(QStringLiteral("#import Asset download timed out"));
            return fail(RemoteFetchFailure::timedOut);
        }
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (status >= 300 && status < 400 && location.isValid()) {
            // Resolved against the URL with the host name, not the pinned address, so a relative
            // target such as /b keeps the name for its next lookup.
            const QUrl target = current.resolved(location.toUrl());
            const QString to = target.scheme().toLower();
            // Hops 0 to 4 may redirect, which allows five redirects and six requests. http may go
            // to http or https, https only to https. The addresses the target resolves to are
            // checked at the start of the next round.
            const bool safe = hop < 5 &&
                              (to == QLatin1String("https") ||
                               (to == QLatin1String("http") && current.scheme().toLower() == QLatin1String("http"))) &&
                              (!policy.allowAddress || policy.allowAddress(target));
            if (!safe) {
                QZ_LOG_WARNING(QStringLiteral("#import Refused a redirect of an asset download"));
                return fail(RemoteFetchFailure::refusedRedirect);
            }
            current = target;
            continue;
        }
        // An answer without a status code reads as 0 and fails here, as does a 3xx answer without
        // a location.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            QZ_LOG_WARNING(QStringLiteral("#import Asset download failed: ") + reply->errorString());
            return fail(RemoteFetchFailure::failed);
        }
        QByteArray bytes = reply->readAll();
        if (bytes.size() > policy.maxBytes)
            return fail(RemoteFetchFailure::tooLarge);
        return bytes;
    }
#else
    // The scheme and address checks above have already run, so a forbidden address is still
    // reported as refusedAddress in a build without networking.
    Q_UNUSED(policy);
    QZ_LOG_WARNING(QStringLiteral("#import Asset downloads are not available in this build"));
    return fail(RemoteFetchFailure::failed);
#endif
}

bool qzRemoteFetchAvailable()
{
#ifdef QT_NETWORK_LIB
    return true;
#else
    return false;
#endif
}

std::optional<AssetBytes> qzAssetBytesFromJSON(const QzJSONValue::Object &asset, const AssetSourcePolicy &policy)
{
    // A value that isn't a string counts as missing, so a numeric "mime" lets "uti" decide the
    // type.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = asset.find(QString::fromLatin1(key));
        if (it == asset.end() || it->second.kind() != QzJSONValue::Kind::string)
            return std::nullopt;
        return it->second.toString();
    };
    AssetBytes result;
    result.name = text("name").value_or(QStringLiteral("unnamed"));
    if (const auto mime = text("mime"))
        result.type = *mime;
    else if (const auto uti = text("uti"))
        result.type = tavrel::foundation::qzMIMEForUTI(*uti);

    std::optional<QByteArray> bytes;
    if (const auto it = asset.find(QStringLiteral("data")); it != asset.end()) {
        if (it->second.kind() == QzJSONValue::Kind::data)
            bytes = nonEmpty(it->second.toData());
        else if (it->second.kind() == QzJSONValue::Kind::string)
            bytes = nonEmpty(QByteArray::fromBase64(it->second.toString().toLatin1()));
    }
    // Each further source is read only while there are no bytes yet, so embedded data spares the
    // file access and the download. "fileurl" and "url" take the same route and may each name a
    // local or a remote file, while "path" is only ever local.
    if (!bytes) {
        if (const auto fileUrl = text("fileurl"))
            bytes = nonEmpty(bytesFromUrlText(*fileUrl, policy));
    }
    if (!bytes) {
        if (const auto path = text("path"))
            bytes = nonEmpty(qzReadAllowedLocalFile(*path, policy));
    }
    if (!bytes) {
        if (const auto url = text("url"))
            bytes = nonEmpty(bytesFromUrlText(*url, policy));
    }
    if (!bytes) {
        QZ_LOG_WARNING(QStringLiteral("No asset data found for ") + result.name + QStringLiteral(" in ")
                       + tavrel::foundation::qzJSONStringify(QzJSONValue(asset)));
        return std::nullopt;
    }
    result.bytes = std::move(*bytes);
    return result;
}

} // namespace tavrel::model
