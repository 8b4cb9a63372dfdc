#pragma once

#include "model/context/assetsource.h"

#include <QString>
#include <QUrl>

#include <optional>

class QHostAddress;

namespace tavrel::import {

// The check every download from outside input passes, the import's own and
// the web pages' alike.

// The host as the check reads it: without trailing dots ("localhost." names
// the same computer as "localhost"), lower case.
QString importAddressHost(const QUrl &url);
// Whether a web address from outside input may be fetched: http(s) only,
// loopback addresses only on the port of the system's own local server, and
// addresses of the networks around this computer (private and link-local)
// only when the user gave the address itself, not when a page, a mail, a
// record or a redirect leads there. Looks at the address as written.
bool isAllowedImportAddress(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven = false);
// The same for one address a host resolves to, reached on that port.
bool isAllowedImportConnection(const QHostAddress &address, int port, const std::optional<int> &ownServerPort,
                               bool userGiven = false);
// isAllowedImportAddress, and a host name only when every address it
// resolves to is allowed. Blocks while the name is resolved.
bool isAllowedImportHost(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven = false);
// Whether a page rendered from outside input may make a request: its own
// inline content, and the hosts an import from outside may reach.
bool isAllowedPageRequest(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven = false);
// How the import downloads from outside: within its time and size limits,
// asking the address check for the address and every redirect, connecting
// only to the resolved addresses the check allows. userGiven is the address
// the user named, which may lie in a private network.
tavrel::model::AssetSourcePolicy importFetchPolicy(const std::optional<int> &ownServerPort,
                                                   const std::optional<QUrl> &userGiven = std::nullopt);

} // namespace tavrel::import
