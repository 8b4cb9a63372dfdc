#pragma once

#include "foundation/qzjsonvalue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QHostAddress;
QT_END_NAMESPACE

namespace tavrel::model {

// Where the file bytes of an asset object in outside JSON may come from.
// Such JSON arrives from the pasteboard, import files and scripting clients,
// so a path or URL in it is never trusted: embedded data is always fine, a
// local file only when it lies inside one of the allowed folders (symbolic
// links resolved), a remote file only over http(s) within the limits.
class LibraryContext;

struct AssetSourcePolicy
{
    QStringList allowedFolders; // the import package's folder, handed-out temporary folders
    int timeoutMs = 30000;
    qint64 maxBytes = 512LL * 1024 * 1024;
    // Asked for a remote address and for every redirect it leads to; empty
    // allows every http(s) address.
    std::function<bool(const QUrl &)> allowAddress;
    // Asked for every address the host of the address or of a redirect
    // names (the name resolved here, as the connection is made); the
    // connection goes only to an address every one of which it allowed, so a
    // name that resolves to this computer cannot pass as an outside host.
    // Empty connects wherever the name leads.
    std::function<bool(const QUrl &, const QHostAddress &)> allowConnection;
    // The library the read files are stored in; the current library when
    // null. Imports name theirs: the current one may be another window's.
    std::shared_ptr<LibraryContext> library;
};

struct AssetBytes
{
    QByteArray bytes;
    QString name;
    std::optional<QString> type; // MIME type
};

// The bytes of an asset object: "data" (bytes or base64 text), then
// "fileurl", "path" and "url", the first source that gives at least one
// byte. Nothing, after the warning "No asset data found for …", when none
// does. The name is "name" or "unnamed"; the type "mime", else the MIME type
// of "uti".
std::optional<AssetBytes> qzAssetBytesFromJSON(const tavrel::foundation::QzJSONValue::Object &asset,
                                               const AssetSourcePolicy &policy);

// A regular file's bytes when its real location lies inside an allowed
// folder and it is not larger than the cap; nothing otherwise.
std::optional<QByteArray> qzReadAllowedLocalFile(const QString &path, const AssetSourcePolicy &policy);
// Why a download gave nothing.
enum class RemoteFetchFailure { none, refusedAddress, refusedRedirect, tooLarge, timedOut, failed };

// An http(s) resource's bytes within the time-out and size cap; nothing for
// other schemes, errors, time-outs and oversized answers, with the reason
// in failure when one is asked for.
std::optional<QByteArray> qzFetchRemoteFile(const QUrl &url, const AssetSourcePolicy &policy,
                                            RemoteFetchFailure *failure = nullptr);
// Whether this build can download at all (it needs the Qt network module);
// without it remote sources are refused with a warning.
bool qzRemoteFetchAvailable();

} // namespace tavrel::model
