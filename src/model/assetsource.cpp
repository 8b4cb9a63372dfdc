/*
 * Turns the JSON description of an asset into its bytes, name and type. qzAssetBytesFromJSON()
 * tries inline data, then "fileurl", "path" and "url", and keeps the first source that gives a
 * non-empty result. Local files go through qzReadAllowedLocalFile() and downloads through
 * qzFetchRemoteFile(); both apply the folder, address, size and time limits of the
 * AssetSourcePolicy they are given. A refusal or failure comes back as an empty optional, so the
 * next source can be tried.
 */
#include "model/assetsource.h"

#include "foundation/qztypes.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef QT_NETWORK_LIB
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#endif

namespace tavrel::model {

using tavrel::foundation::QzJSONValue;

namespace {

// Expects canonicalFile to be canonical already. The folder is made canonical here too, so links
// and ".." cannot make the text comparison disagree. A folder that does not exist contains
// nothing.
bool isInside(const QString &canonicalFile, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The closing slash keeps "/data/in" from matching "/data/inbox/a.png". A root of "/" already
    // ends in one, and doubling it would match no file.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return canonicalFile.startsWith(prefix);
}

// Treats zero bytes like a missing source, so that qzAssetBytesFromJSON() moves on to its next
// key.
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

// Resolves the path first and checks only the result, so a link inside an allowed folder is judged
// by the place it points to. Returns nothing for an empty path, a missing file or a directory. An
// empty file is still a success here.
std::optional<QByteArray> qzReadAllowedLocalFile(const QString &path, const AssetSourcePolicy &policy)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath(); // resolves symbolic links; empty when missing
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo real(canonical);
    if (!real.isFile())
        return std::nullopt;
    // With no folders in the policy this stays false and no local file can be read.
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
    // Asks for one byte more than the limit to notice a file that grew after the size check: with
    // a limit of 1000, getting 1001 bytes means it is too large now.
    QByteArray bytes = file.read(policy.maxBytes + 1);
    if (bytes.size() > policy.maxBytes)
        return std::nullopt;
    return bytes;
}

// Blocks the caller in a local event loop until the reply finishes, is aborted or runs out of
// time. Only a 2xx status without a network error, and with a body inside the size limit, yields
// bytes.
std::optional<QByteArray> qzFetchRemoteFile(const QUrl &url, const AssetSourcePolicy &policy)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // A policy without an address check lets every http(s) address through at this point.
    if (policy.allowAddress && !policy.allowAddress(url)) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused an asset download from a forbidden address"));
        return std::nullopt;
    }
#ifdef QT_NETWORK_LIB
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Redirects may only stay on http(s) and never step down from https;
    // with an address check every target is asked as well.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy.allowAddress
                                                                        ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // This limit concerns a stalled transfer and starts over as data arrives. The deadline timer
    // below bounds the whole download: with 10000 ms, a server sending a little every 5 seconds
    // never stalls long enough, but is still cut off after 10 seconds.
    request.setTransferTimeout(policy.timeoutMs);
    QNetworkReply *reply = manager.get(request);
    // Under the user-verified policy the reply waits at each redirect until redirectAllowed() is
    // emitted or the request is aborted.
    if (policy.allowAddress)
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &policy, from = url](const QUrl &target) {
            const QString to = target.scheme().toLower();
            const bool safe = (to == QLatin1String("https") ||
                               (to == QLatin1String("http") && from.scheme().toLower() == QLatin1String("http"))) &&
                              policy.allowAddress(target);
            if (safe) {
                emit reply->redirectAllowed();
            } else {
                QZ_LOG_WARNING(QStringLiteral("#import Refused a redirect of an asset download"));
                reply->abort();
            }
        });
    QEventLoop loop;
    // Remembers why the reply was aborted, since abort() alone would look like any other network
    // error below.
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        // The total is -1 while the server has not announced a length, so the received count has
        // to be checked as well. An announced length over the limit ends the download early.
        if (received > policy.maxBytes || total > policy.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(policy.timeoutMs);
    // A reply that is already finished would not emit finished() again to end the loop. User input
    // is held back while waiting, so a click cannot start other work in the middle of this call.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::optional<QByteArray> result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused an asset download larger than %1 bytes").arg(policy.maxBytes));
    } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        QByteArray bytes = reply->readAll();
        if (bytes.size() <= policy.maxBytes)
            result = std::move(bytes);
    } else {
        QZ_LOG_WARNING(QStringLiteral("#import Asset download failed: ") + reply->errorString());
    }
    // The body and the error text have been read by now, and the loop has ended, so the reply can
    // be deleted directly.
    delete reply;
    return result;
#else
    Q_UNUSED(policy);
    QZ_LOG_WARNING(QStringLiteral("#import Asset downloads are not available in this build"));
    return std::nullopt;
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
    // Gives a value only for a key that is present and holds a string; a missing key and one of
    // another kind are treated alike.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = asset.find(QString::fromLatin1(key));
        if (it == asset.end() || it->second.kind() != QzJSONValue::Kind::string)
            return std::nullopt;
        return it->second.toString();
    };
    AssetBytes result;
    result.name = text("name").value_or(QStringLiteral("unnamed"));
    // An explicit "mime" wins over "uti", which is only translated when there is none. With
    // neither, the type keeps its initial value.
    if (const auto mime = text("mime"))
        result.type = *mime;
    else if (const auto uti = text("uti"))
        result.type = tavrel::foundation::qzMIMEForUTI(*uti);

    std::optional<QByteArray> bytes;
    // Inline data is either raw bytes or Base64 text. Text that decodes to nothing counts as
    // absent, and the sources below are tried.
    if (const auto it = asset.find(QStringLiteral("data")); it != asset.end()) {
        if (it->second.kind() == QzJSONValue::Kind::data)
            bytes = nonEmpty(it->second.toData());
        else if (it->second.kind() == QzJSONValue::Kind::string)
            bytes = nonEmpty(QByteArray::fromBase64(it->second.toString().toLatin1()));
    }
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
