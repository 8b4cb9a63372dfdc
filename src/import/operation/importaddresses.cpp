/*
 * Decides whether an import may contact an address, first from the URL as written, then from the
 * IP addresses its host resolves to. Page requests that need a host go through
 * isAllowedImportHost, which does both and blocks on the lookup; downloads get the two checks as
 * callbacks of a policy. IP addresses are judged in isAllowedImportConnection, so the refused
 * ranges are kept in one place.
 */
#include "import/operation/importaddresses.h"

#include "import/operation/importload.h"

#include <QHostAddress>
#include <QHostInfo>

namespace tavrel::import {

namespace {

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An explicit port wins over the scheme's default: https with :8443 gives 8443, without a port
// 443.
int portOf(const QUrl &url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); }

bool namesThisComputer(const QString &host)
{
    // Expects the host from importAddressHost; the leading dot in the suffix keeps a name such as
    // mylocalhost out.
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"));
}

} // namespace

QString importAddressHost(const QUrl &url)
{
    QString host = url.host().toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

bool isAllowedImportConnection(const QHostAddress &address, int port, const std::optional<int> &ownServerPort, bool userGiven)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    // Tested before userGiven, so naming the address does not open loopback; without an
    // ownServerPort it is refused on every port.
    if (plain.isLoopback() || plain == QHostAddress(QHostAddress::AnyIPv4) || plain == QHostAddress(QHostAddress::AnyIPv6))
        return ownServerPort && port == *ownServerPort;
    if (userGiven)
        return true;
    // What a page, a mail or a record loads by itself stays out of the
    // networks around this computer: its router, printers, NAS and the
    // cloud metadata service answer there.
    static const std::pair<QHostAddress, int> kNearby[] = {
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},    {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16}, {QHostAddress(QStringLiteral("169.254.0.0")), 16},
        {QHostAddress(QStringLiteral("fc00::")), 7},       {QHostAddress(QStringLiteral("fe80::")), 10},
    };
    for (const auto &[subnet, length] : kNearby)
        if (plain.isInSubnet(subnet, length))
            return false;
    return true;
}

bool isAllowedImportAddress(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven)
{
    if (!isWebScheme(url))
        return false;
    const QString host = importAddressHost(url);
    if (host.isEmpty())
        return false;
    if (namesThisComputer(host))
        return ownServerPort && portOf(url) == *ownServerPort;
    QHostAddress address;
    if (address.setAddress(host))
        return isAllowedImportConnection(address, portOf(url), ownServerPort, userGiven);
    // Only a name gets here, and it is not resolved yet: its addresses still have to be checked
    // before connecting.
    return true;
}

bool isAllowedImportHost(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven)
{
    if (!isAllowedImportAddress(url, ownServerPort, userGiven))
        return false;
    const QString host = importAddressHost(url);
    QHostAddress literal;
    if (literal.setAddress(host))
        return true;
    // A name in the hosts file or this computer's own name leads here as
    // well as "localhost" does: its addresses decide.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    // One refused address is enough, since a connection may use any of them.
    for (const QHostAddress &address : info.addresses())
        if (!isAllowedImportConnection(address, portOf(url), ownServerPort, userGiven))
            return false;
    return true;
}

bool isAllowedPageRequest(const QUrl &url, const std::optional<int> &ownServerPort, bool userGiven)
{
    const QString scheme = url.scheme().toLower();
    // Neither http nor https, so the host check below would refuse them.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("blob"))
        return true;
    return isAllowedImportHost(url, ownServerPort, userGiven);
}

tavrel::model::AssetSourcePolicy importFetchPolicy(const std::optional<int> &ownServerPort, const std::optional<QUrl> &userGiven)
{
    tavrel::model::AssetSourcePolicy policy;
    policy.timeoutMs = 30000;
    policy.maxBytes = kMaxImportBytes;
    // Compares the whole URL: a redirect to another one loses the user's exemption, even on the
    // same host.
    policy.allowAddress = [ownServerPort, userGiven](const QUrl &address) {
        return isAllowedImportAddress(address, ownServerPort, userGiven && address == *userGiven);
    };
    policy.allowConnection = [ownServerPort, userGiven](const QUrl &address, const QHostAddress &resolved) {
        return isAllowedImportConnection(resolved, portOf(address), ownServerPort, userGiven && address == *userGiven);
    };
    return policy;
}

} // namespace tavrel::import
