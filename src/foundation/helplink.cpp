/*
 * Turns the site address kept in the user defaults into links to sections of the online help.
 * qzHelpSite vets the address, qzHelpLinkAt appends the section, and the other forms pass an
 * absent site on as an absent link.
 */
#include "foundation/helplink.h"

#include "foundation/userdefaults.h"

#include <QUrl>

namespace tavrel::foundation {

std::optional<QString> qzHelpSite(const QzUserDefaults &defaults)
{
    const auto site = defaults.urlForKey(QLatin1String(kHelpSiteURLKey));
    if (!site || !site->isValid())
        return std::nullopt;
    // The desktop opens it, and would start programs for other schemes; a
    // query or fragment would swallow the section part of the link.
    if (site->scheme().toLower() != QLatin1String("https") || site->host().isEmpty() || !site->userInfo().isEmpty()
        || site->hasQuery() || site->hasFragment())
        return std::nullopt;
    QString base = site->toString(QUrl::FullyEncoded);
    // Loops because several slashes may follow each other: a base ending in "/docs//" is cut to
    // "/docs", so that appending "/help#" gives no doubled slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<QString> qzHelpSite()
{
    return qzHelpSite(QzUserDefaults::standard());
}

QString qzHelpLinkAt(const QString &site, const QString &anchor)
{
    return site + QStringLiteral("/help#") + anchor;
}

std::optional<QString> qzHelpLink(const QString &anchor, const QzUserDefaults &defaults)
{
    const auto site = qzHelpSite(defaults);
    if (!site)
        return std::nullopt;
    return qzHelpLinkAt(*site, anchor);
}

std::optional<QString> qzHelpLink(const QString &anchor)
{
    return qzHelpLink(anchor, QzUserDefaults::standard());
}

QVariant qzHelpLinkInfo(const QString &anchor)
{
    const auto link = qzHelpLink(anchor);
    return link ? QVariant(*link) : QVariant();
}

} // namespace tavrel::foundation
